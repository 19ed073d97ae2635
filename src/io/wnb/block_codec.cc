/*
 * Encodes and decodes the blocks of the binary format in one of three modes: a plain copy, one
 * zstd frame, or a 4-byte little-endian length followed by a raw LZ4 block. Compression uses
 * libzstd and liblz4. Decompression bounds its output for both codecs: zstd by a limit per input
 * byte that is checked as the buffer grows, and LZ4 by the smaller of the declared length and 255
 * output bytes per input byte. LZ4 blocks are decoded by decode_lz4_block, which reports each
 * malformed sequence as a library_error with its own message.
 */
#include "io/wnb/block_codec.h"

#include <lz4.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <arrow/buffer.h>

#include "io/file_io.h"

namespace quivel::io {
namespace {

constexpr int kZstdLevel = 3;
/// An LZ4 sequence turns at most 255 output bytes into one input byte (a length byte of 255).
constexpr std::uint64_t kMaxLz4Expansion = 255;
// The little-endian uint32 payload length written ahead of each LZ4 block.
constexpr std::size_t kLz4LengthBytes = 4;

// Lets unique_ptr free either kind of zstd context through one deleter.
struct ZstdContextFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

WNError zstd_error(std::size_t code) { return library_error(ZSTD_getErrorName(code)); }

Result<std::string> compress_zstd(std::span<const std::uint8_t> payload) {
  std::unique_ptr<ZSTD_CCtx, ZstdContextFree> context(ZSTD_createCCtx());
  if (!context) return library_error("zstd could not allocate a compression context");
  // The whole payload is handed over at once, so zstd would record its size; the format's
  // frames carry none.
  for (auto [parameter, value] : {std::pair{ZSTD_c_compressionLevel, kZstdLevel}, std::pair{ZSTD_c_contentSizeFlag, 0}}) {
    const std::size_t code = ZSTD_CCtx_setParameter(context.get(), parameter, value);
    if (ZSTD_isError(code)) return zstd_error(code);
  }
  // ZSTD_compressBound is the worst-case size of the frame, so the output has room from the start;
  // the loop repeats until compressStream2 reports nothing left to flush.
  std::string out(ZSTD_compressBound(payload.size()), '\0');
  ZSTD_inBuffer input{payload.data(), payload.size(), 0};
  ZSTD_outBuffer output{out.data(), out.size(), 0};
  std::size_t remaining = 0;
  do {
    remaining = ZSTD_compressStream2(context.get(), &output, &input, ZSTD_e_end);
    if (ZSTD_isError(remaining)) return zstd_error(remaining);
  } while (remaining != 0);
  // Trims the string to the bytes actually written.
  out.resize(output.pos);
  return out;
}

Result<std::string> compress_lz4(std::span<const std::uint8_t> payload) {
  // LZ4 takes int sizes, so a larger payload is refused before the casts below.
  if (payload.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
    return library_error("lz4 payload of " + std::to_string(payload.size()) + " bytes exceeds the block limit of " +
                         std::to_string(LZ4_MAX_INPUT_SIZE) + " bytes");
  }
  const int size = static_cast<int>(payload.size());
  std::string out(kLz4LengthBytes + static_cast<std::size_t>(LZ4_compressBound(size)), '\0');
  const auto length = static_cast<std::uint32_t>(size);
  // Writes the length least significant byte first: a 300-byte payload gives 2C 01 00 00.
  for (std::size_t byte = 0; byte < kLz4LengthBytes; ++byte) out[byte] = static_cast<char>(length >> (8 * byte));
  const int written = LZ4_compress_default(reinterpret_cast<const char*>(payload.data()), out.data() + kLz4LengthBytes,
                                           size, static_cast<int>(out.size() - kLz4LengthBytes));
  // A result of zero is accepted only for an empty payload.
  QV_CHECK(written > 0 || size == 0, "LZ4 compression into its bound failed");
  out.resize(kLz4LengthBytes + static_cast<std::size_t>(written));
  return out;
}

Result<std::shared_ptr<arrow::Buffer>> decompress_zstd(std::span<const std::uint8_t> block) {
  std::unique_ptr<ZSTD_DCtx, ZstdContextFree> context(ZSTD_createDCtx());
  if (!context) return library_error("zstd could not allocate a decompression context");
  // Blocks live in memory, so the product cannot overflow. One byte of room past the limit tells
  // a block that ends at the limit from one that goes on; the buffer doubles as output arrives.
  const std::uint64_t limit = kMaxZstdExpansion * block.size();
  const auto past_limit = [&] {
    return library_error("zstd block of " + std::to_string(block.size()) + " bytes decodes to more than " +
                         std::to_string(limit) + " bytes");
  };
  // Starts at four times the block or 64 KiB, whichever is larger, but no more than limit + 1. A
  // 100-byte block has a limit of 3,276,800, starts at 65,536 bytes and doubles from there, with
  // the last step capped at 3,276,801.
  std::uint64_t capacity = std::min<std::uint64_t>(limit + 1, std::max<std::uint64_t>(4 * block.size(), 1 << 16));
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::ResizableBuffer> buffer,
                      arrow::AllocateResizableBuffer(static_cast<std::int64_t>(capacity)));
  ZSTD_inBuffer input{block.data(), block.size(), 0};
  std::size_t produced = 0;
  std::size_t pending = 0;  // nonzero while a frame is unfinished
  while (input.pos < input.size || pending != 0) {
    // The buffer grows only when full. Once it already holds limit + 1 bytes, any further output
    // means the block exceeds the limit.
    if (produced == capacity) {
      if (capacity > limit) return past_limit();
      capacity = std::min<std::uint64_t>(limit + 1, 2 * capacity);
      QV_TRY(buffer->Resize(static_cast<std::int64_t>(capacity), false));
    }
    ZSTD_outBuffer output{buffer->mutable_data(), capacity, produced};
    const std::size_t consumed_before = input.pos;
    pending = ZSTD_decompressStream(context.get(), &output, &input);
    if (ZSTD_isError(pending)) return zstd_error(pending);
    // If a call moves neither buffer after all input is consumed, the frame needs bytes the block
    // does not have.
    const bool progressed = output.pos > produced || input.pos > consumed_before;
    produced = output.pos;
    if (!progressed && input.pos == input.size) return library_error("zstd frame is incomplete");
  }
  // The last call may fill the extra byte and end the frame, which also exceeds the limit.
  if (produced > limit) return past_limit();
  // Shrinks the buffer to the decoded size without zeroing it.
  QV_TRY(buffer->Resize(static_cast<std::int64_t>(produced), false));
  return std::shared_ptr<arrow::Buffer>(std::move(buffer));
}

Result<std::shared_ptr<arrow::Buffer>> decompress_lz4(std::span<const std::uint8_t> block) {
  // A block shorter than its length prefix gets the same message the decoder gives for truncation.
  if (block.size() < kLz4LengthBytes) return library_error("expected another byte, found none");
  std::uint64_t declared = 0;
  for (std::size_t byte = 0; byte < kLz4LengthBytes; ++byte) declared |= std::uint64_t{block[byte]} << (8 * byte);
  const std::span<const std::uint8_t> sequences = block.subspan(kLz4LengthBytes);
  // The declared length is only a claim: room beyond what the block can produce is never used.
  const std::uint64_t room = std::min(declared, kMaxLz4Expansion * sequences.size());
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::ResizableBuffer> buffer,
                      arrow::AllocateResizableBuffer(static_cast<std::int64_t>(room)));
  QV_ASSIGN_OR_RETURN(const std::uint64_t decoded,
                      decode_lz4_block(sequences, {buffer->mutable_data(), room}, declared));
  QV_TRY(buffer->Resize(static_cast<std::int64_t>(decoded), false));
  return std::shared_ptr<arrow::Buffer>(std::move(buffer));
}

}  // namespace

Result<std::string> compress_block(std::span<const std::uint8_t> payload, WnbCompression mode) {
  switch (mode) {
    // None copies the payload bytes into the string.
    case WnbCompression::None: return std::string(payload.begin(), payload.end());
    case WnbCompression::Zstd: return compress_zstd(payload);
    case WnbCompression::Lz4: return compress_lz4(payload);
  }
  // Reached only for a mode value outside the three enumerators.
  QV_CHECK(false, "unknown compression mode");
}

Result<std::shared_ptr<arrow::Buffer>> decompress_block(std::span<const std::uint8_t> block, WnbCompression mode) {
  switch (mode) {
    case WnbCompression::None: {
      QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::Buffer> copy,
                          arrow::AllocateBuffer(static_cast<std::int64_t>(block.size())));
      // memcpy is skipped for an empty block, whose data pointer may be null.
      if (!block.empty()) std::memcpy(copy->mutable_data(), block.data(), block.size());
      return copy;
    }
    case WnbCompression::Zstd: return decompress_zstd(block);
    case WnbCompression::Lz4: return decompress_lz4(block);
  }
  QV_CHECK(false, "unknown compression mode");
}

Result<std::uint64_t> decode_lz4_block(std::span<const std::uint8_t> block, std::span<std::uint8_t> output,
                                       std::uint64_t declared) {
  // in and out are the read and write offsets. The block is a run of sequences, each a token, its
  // literals, then a 2-byte offset and a match; the last sequence ends the input right after its
  // literals.
  const std::size_t end = block.size();
  std::size_t in = 0;
  std::uint64_t out = 0;
  const auto truncated = [] { return library_error("expected another byte, found none"); };
  const auto too_small = [&](std::uint64_t needed) {
    return library_error("provided output is too small for the decompressed data, actual " + std::to_string(declared) +
                         ", expected " + std::to_string(needed));
  };
  // A length nibble of 15 continues in the following bytes, each added, until one below 255.
  const auto extend = [&](std::uint64_t& length) -> bool {
    // For example, nibble 15 followed by bytes 255 and 3 gives 15 + 255 + 3 = 273. Running out of
    // input before a byte below 255 returns false.
    if (length != 15) return true;
    while (in < end) {
      const std::uint8_t more = block[in++];
      length += more;
      if (more != 255) return true;
    }
    return false;
  };

  while (true) {
    if (in == end) return truncated();
    const std::uint8_t token = block[in++];
    // The token's high nibble counts literals, and its low nibble is the match length minus 4.
    std::uint64_t literals = token >> 4;
    if (!extend(literals)) return truncated();
    // Literals must fit in the remaining input and within declared before anything is copied.
    if (literals > end - in) return library_error("literal is out of bounds of the input");
    if (out + literals > declared) return too_small(out + literals);
    // The output span can be shorter than declared when decompress_lz4 capped the room; this check
    // keeps the copy inside the span.
    QV_CHECK(out + literals <= output.size(), "LZ4 output past its bound");
    if (literals != 0) std::memcpy(output.data() + out, block.data() + in, literals);
    in += literals;
    out += literals;
    // Ending right after literals is the normal end of a block; the returned length may be less
    // than declared.
    if (in == end) return out;  // the last sequence has literals only

    if (end - in < 2) return truncated();
    // The offset is little-endian and counts back from the write position. It must be nonzero and
    // no larger than what has been written.
    const std::uint64_t offset = block[in] | (std::uint64_t{block[in + 1]} << 8);
    in += 2;
    if (offset == 0) return library_error("0 is not a valid match offset");
    if (offset > out) return library_error("the offset to copy is not contained in the decompressed buffer");
    std::uint64_t match = token & 15;
    if (!extend(match)) return truncated();
    // Match lengths start at 4, so a low nibble of 0 copies 4 bytes.
    match += 4;
    if (out + match > declared) return too_small(out + match);
    QV_CHECK(out + match <= output.size(), "LZ4 output past its bound");
    // Byte by byte when the match overlaps the bytes it produces (a repeating pattern).
    std::uint8_t* target = output.data() + out;
    const std::uint8_t* source = target - offset;
    if (offset >= match) {
      std::memcpy(target, source, match);
    } else {
      // memcpy cannot be used when the source and target overlap. With offset 1 and match 5 after
      // "a", each byte reads the one just written, giving "aaaaa".
      for (std::uint64_t i = 0; i < match; ++i) target[i] = source[i];
    }
    out += match;
  }
}

}  // namespace quivel::io
