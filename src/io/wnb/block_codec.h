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

/// The most a zstd block may decode to, per byte of the block. Nothing in a block can be trusted
/// to say how large it decodes, so decoding stops there: a small file cannot claim gigabytes.
/// The writer refuses to write a block that would exceed it, so every written file reads back.
inline constexpr std::uint64_t kMaxZstdExpansion = 1024;
/// Decoded bytes every block may have on top of its share by expansion.
inline constexpr std::uint64_t kDecodeAllowance = 1 << 20;

/// The encoded block of `payload`. `IoError` with the library's text when zstd fails, when a zstd
/// block would decode past the limit above, or when an LZ4 payload exceeds what one LZ4 block
/// holds (about 2 GiB).
Result<std::string> compress_block(std::span<const std::uint8_t> payload, WnbCompression mode);

/// The payload of an encoded block, in a 64-byte aligned buffer. `IoError` with the decoder's
/// text: any zstd fault, a zstd frame that decodes past the limit above or ends early, and the
/// LZ4 faults of `decode_lz4_block`. LZ4 output is allocated at the declared length, but never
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
