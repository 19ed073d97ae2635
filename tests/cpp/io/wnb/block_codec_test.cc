#include "io/wnb/block_codec.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <arrow/buffer.h>

namespace quivel::io {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string text_of(const arrow::Buffer& buffer) { return buffer.ToString(); }

Bytes with_length(std::uint32_t declared, Bytes sequences) {
  Bytes block = {static_cast<std::uint8_t>(declared), static_cast<std::uint8_t>(declared >> 8),
                 static_cast<std::uint8_t>(declared >> 16), static_cast<std::uint8_t>(declared >> 24)};
  block.insert(block.end(), sequences.begin(), sequences.end());
  return block;
}

TEST(BlockCodec, RoundTripsInEveryMode) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "edge " + std::to_string(i % 97) + ";";
  const Bytes payloads[] = {{}, Bytes(text.begin(), text.end()), {0}};
  for (const Bytes& payload : payloads) {
    for (WnbCompression mode : {WnbCompression::None, WnbCompression::Zstd, WnbCompression::Lz4}) {
      const std::string block = compress_block(payload, mode).expect("compressed");
      const auto decoded =
          decompress_block({reinterpret_cast<const std::uint8_t*>(block.data()), block.size()}, mode).expect("decoded");
      EXPECT_EQ(text_of(*decoded), std::string(payload.begin(), payload.end())) << compression_name(mode);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(decoded->data()) % 64, 0u) << "aligned for Arrow";
    }
  }
}

struct Lz4Case {
  std::string name;
  Bytes block;  // with its length prefix
  std::string result;  // decoded text, or the error text
  bool ok;
};

class Lz4Decoding : public ::testing::TestWithParam<Lz4Case> {};

TEST_P(Lz4Decoding, GivesPayloadOrFault) {
  const Lz4Case& c = GetParam();
  const Result<std::shared_ptr<arrow::Buffer>> decoded = decompress_block(c.block, WnbCompression::Lz4);
  ASSERT_EQ(decoded.ok(), c.ok);
  if (c.ok) {
    EXPECT_EQ(text_of(**decoded), c.result);
  } else {
    EXPECT_EQ(decoded.error().message(), c.result);
    EXPECT_EQ(decoded.error().kind(), WNError(WNError::IoError{}).kind());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Io, Lz4Decoding,
    ::testing::Values(
        Lz4Case{"Literals", with_length(3, {0x30, 'a', 'b', 'c'}), "abc", true},
        Lz4Case{"OverlappingMatch", with_length(8, {0x22, 'a', 'b', 2, 0, 0x00}), "abababab", true},
        Lz4Case{"MatchThenLiterals", with_length(9, {0x22, 'a', 'b', 2, 0, 0x10, 'z'}), "ababababz", true},
        Lz4Case{"LongLiteralRun", with_length(15, Bytes{0xF0, 0, 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a',
                                                        'a', 'a', 'a', 'a'}),
                std::string(15, 'a'), true},
        Lz4Case{"ShorterThanDeclared", with_length(100, {0x10, 'x'}), "x", true},
        Lz4Case{"NoPrefix", {1, 0}, "expected another byte, found none", false},
        Lz4Case{"NothingAfterPrefix", with_length(1, {}), "expected another byte, found none", false},
        Lz4Case{"EndsInOffset", with_length(9, {0x14, 'a', 1}), "expected another byte, found none", false},
        Lz4Case{"EndsInLengthBytes", with_length(300, {0xF0, 255}), "expected another byte, found none", false},
        Lz4Case{"OutputTooSmall", with_length(2, {0x30, 'a', 'b', 'c'}),
                "provided output is too small for the decompressed data, actual 2, expected 3", false},
        Lz4Case{"MatchPastOutput", with_length(5, {0x11, 'a', 1, 0, 0x00}),
                "provided output is too small for the decompressed data, actual 5, expected 6", false},
        Lz4Case{"LiteralPastInput", with_length(9, {0x50, 'a', 'b'}), "literal is out of bounds of the input", false},
        Lz4Case{"ZeroOffset", with_length(9, {0x10, 'a', 0, 0, 0x00}), "0 is not a valid match offset", false},
        Lz4Case{"OffsetBeforeStart", with_length(9, {0x10, 'a', 2, 0, 0x00}),
                "the offset to copy is not contained in the decompressed buffer", false}),
    [](const auto& info) { return info.param.name; });

TEST(BlockCodec, DeclaredLz4LengthDoesNotAllocate) {
  // Eight bytes that claim 4 GiB: the buffer is sized by what the block can produce.
  const auto decoded = decompress_block(with_length(0xFFFFFFFF, {0x10, 'x'}), WnbCompression::Lz4).expect("decoded");
  EXPECT_EQ(text_of(*decoded), "x");
  EXPECT_LE(decoded->capacity(), 1024);
}

TEST(BlockCodec, ZstdBombFailsInsteadOfExhaustingMemory) {
  const Bytes zeros(64 << 20, 0);
  std::string frame(ZSTD_compressBound(zeros.size()), '\0');
  frame.resize(ZSTD_compress(frame.data(), frame.size(), zeros.data(), zeros.size(), 19));
  ASSERT_LT(frame.size() * kMaxZstdExpansion + kDecodeAllowance, zeros.size()) << "a bomb for this test";
  const Result<std::shared_ptr<arrow::Buffer>> decoded =
      decompress_block({reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()}, WnbCompression::Zstd);
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error().message(), "zstd block of " + std::to_string(frame.size()) + " bytes decodes to more than " +
                                           std::to_string(frame.size() * kMaxZstdExpansion + kDecodeAllowance) +
                                           " bytes");
  // The writer refuses to make such a block, so every file it writes reads back.
  const Result<std::string> refused = compress_block(zeros, WnbCompression::Zstd);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message().find("more than a .wnb reader accepts"), std::string::npos);
}

TEST(BlockCodec, ZstdFaults) {
  const std::string good = compress_block(Bytes(1000, 7), WnbCompression::Zstd).expect("compressed");
  const auto decode = [](const std::string& block) {
    return decompress_block({reinterpret_cast<const std::uint8_t*>(block.data()), block.size()}, WnbCompression::Zstd);
  };
  EXPECT_EQ(decode(good.substr(0, good.size() - 2)).error().message(), "zstd frame is incomplete");
  EXPECT_EQ(decode("junk" + good).error().message(), "Unknown frame descriptor");
  EXPECT_EQ(text_of(*decode(good + good).expect("two frames")), std::string(2000, 7));
}

}  // namespace
}  // namespace quivel::io
