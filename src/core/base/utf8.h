#pragma once

#include <cstddef>
#include <string_view>

namespace quivel {

/// Returned by decode_utf8 for a byte that does not start a well-formed sequence.
inline constexpr char32_t kInvalidUtf8 = 0x110000;

/// Decodes the code point at `pos` and advances `pos` past it. A malformed, overlong or truncated
/// sequence, or an encoded surrogate, yields kInvalidUtf8 and advances by one byte.
char32_t decode_utf8(std::string_view text, std::size_t& pos);

}  // namespace quivel
