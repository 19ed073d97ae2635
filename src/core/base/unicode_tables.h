#pragma once

namespace quivel {

struct CodePointRange {
  char32_t lo, hi;
};

/// Whether a code point prints as itself: false for control, format, private-use, unassigned
/// and separator characters other than the ASCII space.
bool is_printable(char32_t cp);

/// Whether a code point extends the grapheme before it (combining marks and the like).
bool is_grapheme_extend(char32_t cp);

}  // namespace quivel
