#pragma once

// Texts of the display code: one formatter for the value of any Arrow array cell, shared by
// every preview, glimpse and statistic; character counting, cutting and padding in Unicode scalar
// values (a malformed byte counts as one character and is never split further).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <arrow/type_fwd.h>

namespace quivel::display {

/// The horizontal ellipsis U+2026 that ends every text cut short; one character.
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

/// The text of the non-null value at `row`, line feeds kept: integers in decimal, floats as the
/// shortest text that reads back (`1.5`, `2.0`, `1e+20`, `NaN`, `inf`), booleans `true`/`false`,
/// strings as they are, binaries in lower-case hex, dates `2024-01-31`, times `12:30:05.250`,
/// timestamps `2024-01-31T12:30:05` (with `Z` when the type has a time zone, the instant shown in
/// UTC), durations `90s`, decimals with their scale, lists `[1, 2]`, structs `{a: 1, b: x}`, maps
/// `{k: v}`, dictionaries as their value; a null nested item shows `null`. "<invalid>" for a value
/// that cannot be shown. The cell must not be null. O(size of the value).
std::string value_text(const arrow::Array& array, std::int64_t row);

/// The cell text of previews and glimpses: nothing for a null, else `value_text` with every line
/// feed written as backslash and n.
std::optional<std::string> format_cell_value(const arrow::Array& array, std::int64_t row);

/// `text` with every line feed replaced by backslash and n.
std::string escape_line_feeds(std::string text);

/// Number of characters (Unicode scalar values) of `text`.
std::uint64_t char_count(std::string_view text);

/// The first `count` characters of `text` (all of it when shorter).
std::string_view first_chars(std::string_view text, std::uint64_t count);

/// The last `count` characters of `text` (all of it when shorter).
std::string_view last_chars(std::string_view text, std::uint64_t count);

/// `text` cut to `width` characters: unchanged when it fits, empty at width 0, else the first
/// width - 1 characters and the ellipsis.
std::string ellipsis_right(std::string_view text, std::uint64_t width);

/// Appends `text` followed by spaces up to `width` characters; a longer text is written whole.
/// Any width works: nothing limits the padding.
void append_padded(std::string& out, std::string_view text, std::uint64_t width);

/// `value` in fixed notation with `decimals` digits after the point, rounded to the nearest such
/// value from its exact binary value, exact ties to even (0.125 -> "0.12"), as Python's
/// `format(value, ".2f")` does.
std::string fixed_decimals(double value, int decimals);

/// Names joined by ", ", or "(none)" for an empty list.
template <class Names>
std::string name_list(const Names& names) {
  if (std::empty(names)) return "(none)";
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

/// Cell values joined by " | ", or "-" for an empty list.
template <class Values>
std::string value_list(const Values& values) {
  if (std::empty(values)) return "-";
  std::string out;
  bool first = true;
  for (const auto& value : values) {
    if (!first) out += " | ";
    first = false;
    out += value;
  }
  return out;
}

}  // namespace quivel::display
