/*
 * Tests compress_block and decompress_block for each WnbCompression mode. The checks are round
 * trips, 64-byte alignment of the decoded buffer, and exact fault messages. LZ4 blocks carry a
 * four-byte little-endian declared length before the sequences, and the hand-built cases exercise
 * each LZ4 decoding fault. Zstd blocks are built by hand as RLE frames, and the tests show that
 * decoding is bounded by kMaxZstdExpansion times the block size even where libzstd alone would
 * decode further.
 */
#include "io/wnb/block_codec.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <optional>

#include <arrow/buffer.h>

namespace quivel::io {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Makes buffer contents comparable as std::string, including zero bytes.
std::string text_of(const arrow::Buffer& buffer) { return buffer.ToString(); }

// Writes declared low byte first, then appends the raw LZ4 sequences. For example, 3 becomes bytes
// 3, 0, 0, 0.
Bytes with_length(std::uint32_t declared, Bytes sequences) {
  Bytes block = {static_cast<std::uint8_t>(declared), static_cast<std::uint8_t>(declared >> 8),
                 static_cast<std::uint8_t>(declared >> 16), static_cast<std::uint8_t>(declared >> 24)};
  block.insert(block.end(), sequences.begin(), sequences.end());
  return block;
}

TEST(BlockCodec, RoundTripsInEveryMode) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "edge " + std::to_string(i % 97) + ";";
  // The payloads are empty, highly repetitive text, and a single zero byte. Each is round-tripped
  // through every mode.
  const Bytes payloads[] = {{}, Bytes(text.begin(), text.end()), {0}};
  for (const Bytes& payload : payloads) {
    for (WnbCompression mode : {WnbCompression::None, WnbCompression::Zstd, WnbCompression::Lz4}) {
      const std::string block = compress_block(payload, mode).expect("compressed");
      const auto decoded =
          decompress_block({reinterpret_cast<const std::uint8_t*>(block.data()), block.size()}, mode).expect("decoded");
      EXPECT_EQ(text_of(*decoded), std::string(payload.begin(), payload.end())) << compression_name(mode);
      // Arrow buffers read from the decoded block rely on a 64-byte-aligned start.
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
    // Every LZ4 fault must also carry the IoError kind, not just the message.
    EXPECT_EQ(decoded.error().kind(), WNError(WNError::IoError{}).kind());
  }
}

// In each LZ4 token, the high nibble counts literals and the low nibble is the match length minus
// 4, followed by a two-byte little-endian offset. For example, 0x22 means literals "ab", then
// offset 2 and length 6, copied from output still being written, which gives "abababab". A nibble
// of 15 means extra length bytes follow: 0xF0 then 0 gives 15 literals, and 255 asks for another
// byte. A declared length larger than the output is accepted, while a smaller one is refused, as
// with 5 declared against 1 + 5 bytes.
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
  // The capacity bound shows the output buffer grows with what the sequences produce, not with the
  // 0xFFFFFFFF prefix.
  EXPECT_LE(decoded->capacity(), 1024);
}

/// A zstd frame of RLE blocks of zeros, `sizes` bytes each: without `content_size`, a frame with a
/// 128 KiB window; with it, a single-segment frame declaring that size.
std::string zstd_rle_frame(const std::vector<std::uint32_t>& sizes, std::optional<std::uint64_t> content_size) {
  // These are the frame's leading four bytes. Both frame forms below are followed by one four-byte
  // RLE block per entry of sizes.
  std::string frame = "\x28\xB5\x2F\xFD";
  if (content_size) {
    // Descriptor for a single-segment frame with an eight-byte content size, which the loop writes
    // low byte first.
    frame += '\xE0';
    for (int byte = 0; byte < 8; ++byte) frame += static_cast<char>(*content_size >> (8 * byte));
  } else {
    // A descriptor of zero and a window byte whose exponent is 17 minus 10, giving the 128 KiB
    // window.
    frame += std::string{'\x00', static_cast<char>((17 - 10) << 3)};
  }
  for (std::size_t index = 0; index < sizes.size(); ++index) {
    // Block size in the high bits, block type 1 (RLE) at bit 1, and the last-block flag at bit 0
    // on the final entry. The header takes three bytes, and the fourth byte is the zero that is
    // repeated.
    const std::uint32_t header = sizes[index] << 3 | 1 << 1 | (index + 1 == sizes.size() ? 1 : 0);
    frame += std::string{static_cast<char>(header), static_cast<char>(header >> 8), static_cast<char>(header >> 16), 0};
  }
  return frame;
}

Result<std::shared_ptr<arrow::Buffer>> decode_zstd(const std::string& block) {
  return decompress_block({reinterpret_cast<const std::uint8_t*>(block.data()), block.size()}, WnbCompression::Zstd);
}

TEST(BlockCodec, ZstdDecodesHoweverMuchABlockShrinks) {
  // Zeros as the writer encodes them, and the densest frame there is: 128 KiB RLE blocks only.
  const Bytes zeros(64 << 20, 0);
  const std::string written = compress_block(zeros, WnbCompression::Zstd).expect("compressed");
  // 64 blocks of 128 KiB decode to 8 MiB from a 262-byte frame (6 header bytes plus 64 × 4), about
  // 32,000 to 1, past the 20,000 the next check asks for.
  const std::string densest = zstd_rle_frame(std::vector<std::uint32_t>(64, 1 << 17), std::nullopt);
  for (const auto& [block, size] : {std::pair{written, zeros.size()}, std::pair{densest, std::size_t{64} << 17}}) {
    EXPECT_GT(size, 20000 * block.size()) << "shrunk thousands of times";
    const std::shared_ptr<arrow::Buffer> decoded = decode_zstd(block).expect("decoded");
    EXPECT_EQ(decoded->size(), static_cast<std::int64_t>(size));
    EXPECT_EQ(std::count(decoded->data(), decoded->data() + decoded->size(), 0), decoded->size());
  }
}

TEST(BlockCodec, ZstdBlockInflatedPastTheLimitIsRefused) {
  // libzstd decodes RLE blocks longer than the format's 128 KiB in one pass when the room left
  // holds the size a frame declares. The first frame fills the buffer as it doubles up to 4 MiB;
  // the second declares the room left up to the limit and one byte more, in one block.
  const std::string filler = zstd_rle_frame(std::vector<std::uint32_t>(32, 1 << 17), std::nullopt);
  // With 32 filler blocks the filler is 6 + 128 = 134 bytes, and a one-block single-segment frame
  // is 17 bytes, so size is 151. The block size does not change the frame's length.
  const std::uint64_t size = filler.size() + zstd_rle_frame({0}, 0).size();
  const std::uint64_t limit = kMaxZstdExpansion * size;
  // The filler already decodes to 32 × 128 KiB = 4 MiB, so this block brings the total to exactly
  // limit + 1.
  const std::uint64_t inflated = limit + 1 - (32 << 17);
  ASSERT_GT(inflated, 1u << 17) << "longer than a block may be";
  ASSERT_LT(inflated, 1u << 21) << "within a block header's size field";
  const std::string block = filler + zstd_rle_frame({static_cast<std::uint32_t>(inflated)}, inflated);
  ASSERT_EQ(block.size(), size);

  // Given a buffer large enough, libzstd decodes all limit + 1 bytes, so the refusal below must
  // come from decompress_block's own bound.
  std::string unbounded(limit + 1, '\0');
  EXPECT_EQ(ZSTD_decompress(unbounded.data(), unbounded.size(), block.data(), block.size()), limit + 1)
      << "libzstd alone decodes it past the limit";
  const Result<std::shared_ptr<arrow::Buffer>> decoded = decode_zstd(block);
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error().message(),
            "zstd block of " + std::to_string(size) + " bytes decodes to more than " + std::to_string(limit) + " bytes");
}

// The first case cuts two bytes off a good frame. The second puts junk in front of one. The third
// shows that two concatenated frames decode into one buffer of 2000 bytes.
TEST(BlockCodec, ZstdFaults) {
  const std::string good = compress_block(Bytes(1000, 7), WnbCompression::Zstd).expect("compressed");
  EXPECT_EQ(decode_zstd(good.substr(0, good.size() - 2)).error().message(), "zstd frame is incomplete");
  EXPECT_EQ(decode_zstd("junk" + good).error().message(), "Unknown frame descriptor");
  EXPECT_EQ(text_of(*decode_zstd(good + good).expect("two frames")), std::string(2000, 7));
}

}  // namespace
}  // namespace quivel::io
