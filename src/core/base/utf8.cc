/*
 * Decodes one UTF-8 code point at a byte position and rejects malformed input one byte at a time.
 */
#include "core/base/utf8.h"

namespace quivel {

// pos must be below text.size(), because the lead byte is read without a bounds check.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte_at(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length;
  char32_t cp;
  char32_t min_value;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min_value = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min_value = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min_value = 0x10000;
  } else {
    ++pos;
    return kInvalidUtf8;
  }
  // A truncated sequence fails before any continuation byte past the end is read.
  if (pos + static_cast<std::size_t>(length) > text.size()) {
    ++pos;
    return kInvalidUtf8;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte_at(pos + static_cast<std::size_t>(i));
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kInvalidUtf8;
    }
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms fail here (C0 80 decodes to 0, below 0x80), as do values past U+10FFFF and
  // surrogates.
  if (cp < min_value || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kInvalidUtf8;
  }
  pos += static_cast<std::size_t>(length);
  return cp;
}

}  // namespace quivel
