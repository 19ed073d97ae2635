/*
 * Converts compression modes to their names and back through one table indexed by the enum's
 * value, so Zstd (1) maps to "zstd".
 */
#include "io/wnb/wnb_format.h"

namespace quivel::io {
namespace {

constexpr std::string_view kCompressionNames[] = {"none", "zstd", "lz4"};

}  // namespace

std::string_view compression_name(WnbCompression mode) { return kCompressionNames[static_cast<int>(mode)]; }

Result<WnbCompression> parse_compression(std::string_view name) {
  for (int mode = 0; mode < 3; ++mode) {
    // Matching is exact and case-sensitive: "zstd" yields mode 1, while "ZSTD" falls through to
    // the error.
    if (kCompressionNames[mode] == name) return static_cast<WnbCompression>(mode);
  }
  return WNError(WNError::UnsupportedOperation{"unsupported wnb compression mode " + std::string(name)});
}

}  // namespace quivel::io
