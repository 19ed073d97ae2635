#pragma once

// Encoding of the node, edge and index blocks: `None` keeps the bytes, `Zstd` is one zstd frame
// at level 3 without a content size, `Lz4` is the payload's length as a 32-bit integer followed
// by one LZ4 block.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <arrow/type_fwd.h>

#include "core/base/result.h"
#include "io/wnb/wnb_format.h"

namespace quivel::io {

/// The most a zstd-encoded block decodes to, per byte of it: decoding stops there, so a small
/// file cannot claim gigabytes. No zstd frame reaches it, so it refuses nothing zstd writes: a
/// frame is a 4-byte magic number, a header of at least 2 bytes, then blocks of its own. None of
/// those regenerates more than 128 KiB, and the cheapest, an RLE block (a 3-byte header and the
/// byte to repeat), takes 4 bytes for them: 2^17 / 4 = 2^15 bytes per byte. A raw block gives
/// one byte per byte; a compressed one needs a literals header and a sequence count besides its
/// header, 5 bytes at least for at most 128 KiB. Frames of n bytes in all thus decode to at most
/// 2^15 * (n - 6) bytes. libzstd decodes longer RLE blocks, which the format forbids, when it has
/// room for a frame's declared size: those are what the limit stops.
inline constexpr std::uint64_t kMaxZstdExpansion = std::uint64_t{1} << 15;

/// The encoded block of `payload`. `IoError` with the library's text when zstd fails or when an
/// LZ4 payload exceeds what one LZ4 block holds (about 2 GiB).
Result<std::string> compress_block(std::span<const std::uint8_t> payload, WnbCompression mode);

/// The payload of an encoded block, in a 64-byte aligned buffer. `IoError` with the decoder's
/// text: any zstd fault, a zstd block that decodes past the limit above or ends early, memory
/// that cannot be had, and the LZ4 faults of `decode_lz4_block`. A zstd block's buffer grows as
/// it decodes. LZ4 output is allocated at the declared length, but never
/// beyond what the block can decode to (255 bytes per byte); a block that decodes to fewer bytes
/// than declared gives the shorter payload.
Result<std::shared_ptr<arrow::Buffer>> decompress_block(std::span<const std::uint8_t> block, WnbCompression mode);

/// Decodes one raw LZ4 block into `output`, which holds `declared` bytes of room (it may be
/// shorter when the block cannot reach `declared`). Returns the decoded length, or the fault:
/// "expected another byte, found none"; "provided output is too small for the decompressed data,
/// actual {declared}, expected {needed}"; "literal is out of bounds of the input"; "0 is not a
/// valid match offset"; "the offset to copy is not contained in the decompressed buffer".
Result<std::uint64_t> decode_lz4_block(std::span<const std::uint8_t> block, std::span<std::uint8_t> output,
                                       std::uint64_t declared);

}  // namespace quivel::io
