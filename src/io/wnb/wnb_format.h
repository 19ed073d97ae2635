#pragma once

// The .wnb container: a fixed envelope, a JSON header, a raw schema JSON block, the node and edge
// tables as Arrow IPC files and a JSON index (those three encoded by the compression mode), a
// JSON footer with the offset of every block, and the footer's length as the last eight bytes.
// Integers are unsigned little-endian; the header length is 32 bits, every other length 64.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace quivel::io {

/// "WFTNET" 0x01 0x00: the first eight bytes, compared as one unit.
inline constexpr std::array<char, 8> kWnbMagic = {'W', 'F', 'T', 'N', 'E', 'T', '\x01', '\x00'};
inline constexpr std::uint16_t kWnbVersionMajor = 1;
inline constexpr std::uint16_t kWnbVersionMinor = 0;
/// Magic, two versions, header length prefix, footer length: the smallest possible image.
inline constexpr std::uint64_t kWnbMinimumSize = 20;
inline constexpr std::uint64_t kWnbHeaderOffset = 12;

/// How the node, edge and index blocks are encoded.
enum class WnbCompression : std::uint8_t { None = 0, Zstd = 1, Lz4 = 2 };

/// "none", "zstd" or "lz4".
std::string_view compression_name(WnbCompression mode);
/// Exactly "none", "zstd" or "lz4"; anything else is `UnsupportedOperation` "unsupported wnb
/// compression mode {}".
Result<WnbCompression> parse_compression(std::string_view name);

/// The header record, as written and as read back.
struct WnbHeader {
  std::uint16_t wnb_version_major = kWnbVersionMajor;
  std::uint16_t wnb_version_minor = kWnbVersionMinor;
  std::string created_at;
  std::uint64_t node_count = 0;
  std::uint64_t edge_count = 0;
  bool has_schema = false;
  std::string compression;
  std::vector<std::string> node_columns;
  std::vector<std::string> edge_columns;
  std::vector<std::string> node_labels;
  std::vector<std::string> edge_types;
  std::string metadata = "{}";  // compact JSON text of an object
};

/// The footer record: the absolute position of every block's length prefix, and of the footer.
struct WnbFooter {
  std::uint64_t header_offset = 0;
  std::uint64_t schema_offset = 0;
  std::uint64_t node_offset = 0;
  std::uint64_t edge_offset = 0;
  std::uint64_t index_offset = 0;
  std::uint64_t footer_offset = 0;
};

/// The index record as the reader keeps it: only the number of distinct ids of "node_id_to_row"
/// is checked, the rest is informational.
struct WnbIndex {
  std::uint64_t node_id_to_row_size = 0;
  std::vector<std::string> node_labels;
  std::vector<std::string> edge_types;
};

}  // namespace quivel::io
