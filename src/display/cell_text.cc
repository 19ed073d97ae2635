/*
 * Turns one Arrow array cell into display text, and measures, cuts and pads text by character.
 * append_value switches on the array's type id and hands each kind of value to a small appender.
 * Lists, maps, structs and dictionaries recurse through append_item, which writes null for a null
 * nested value and otherwise calls back into append_value. Every appender writes into one shared
 * output string and reports failure by returning false; value_text then drops the partial text and
 * returns "<invalid>" instead. The character helpers step through text with decode_utf8, so a cut
 * point always falls between whole characters.
 */
#include "display/cell_text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <arrow/array.h>
#include <arrow/scalar.h>
#include <arrow/type.h>
#include <arrow/util/float16.h>

#include "core/base/utf8.h"

namespace quivel::display {
namespace {

// Returned whole by value_text whenever any appender fails, so a half-written nested value never
// reaches a cell.
constexpr std::string_view kInvalid = "<invalid>";

// std::to_chars without a precision writes the shortest text that reads back to the same value.
// NaN and the infinities are caught first, so their spelling is fixed here rather than left to
// to_chars.
template <class Float>
void append_float(std::string& out, Float value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  out += text;
  // Whole values keep a fractional digit so that a float column never reads as integers.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Writes two digits, tens first: 7 gives "07" and 45 gives "45". The value is expected to be in
// 0..99.
void append_two(std::string& out, long value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

// days counts from 1970-01-01 and is negative before it. std::chrono turns it into a civil date,
// so 0 gives 1970-01-01 and -1 gives 1969-12-31.
void append_date(std::string& out, std::int64_t days) {
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  out += buffer;
}

// Gives the number of units in one second, used as the divisor from a count of units to seconds.
// The return after the switch covers a value outside the four enumerators.
std::int64_t units_per_second(arrow::TimeUnit::type unit) {
  switch (unit) {
    case arrow::TimeUnit::SECOND: return 1;
    case arrow::TimeUnit::MILLI: return 1'000;
    case arrow::TimeUnit::MICRO: return 1'000'000;
    case arrow::TimeUnit::NANO: return 1'000'000'000;
  }
  return 1;
}

// Gives the number of fraction digits for each unit, used as the zero-padded width of the fraction
// in append_time_of_day.
int unit_digits(arrow::TimeUnit::type unit) {
  switch (unit) {
    case arrow::TimeUnit::SECOND: return 0;
    case arrow::TimeUnit::MILLI: return 3;
    case arrow::TimeUnit::MICRO: return 6;
    case arrow::TimeUnit::NANO: return 9;
  }
  return 0;
}

/// `value` units past midnight as HH:MM:SS, the fraction written only when it is not zero.
void append_time_of_day(std::string& out, std::int64_t value, arrow::TimeUnit::type unit) {
  // With unit MILLI and value 45005250, per_second is 1000, seconds is 45005 and fraction is 250.
  // The steps below then give 12, 30 and 5, so the text is 12:30:05.250.
  const std::int64_t per_second = units_per_second(unit);
  const std::int64_t seconds = value / per_second;
  const std::int64_t fraction = value % per_second;
  append_two(out, static_cast<long>(seconds / 3600));
  out += ':';
  append_two(out, static_cast<long>(seconds / 60 % 60));
  out += ':';
  append_two(out, static_cast<long>(seconds % 60));
  if (fraction != 0) {
    char buffer[16];
    // The fraction is zero-padded to the unit's digit count, so 5 at MILLI prints .005 rather than
    // .5.
    std::snprintf(buffer, sizeof buffer, ".%0*lld", unit_digits(unit), static_cast<long long>(fraction));
    out += buffer;
  }
}

/// Floor division, so instants before the epoch land on the right day.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  // C++ division truncates toward zero, so a nonzero remainder whose sign differs from the divisor
  // means the true quotient is one lower. For example, -1 / 86400000 truncates to 0, the remainder
  // -1 is nonzero and the signs differ, so the result is -1.
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

void append_timestamp(std::string& out, std::int64_t value, const arrow::TimestampType& type) {
  constexpr std::int64_t kSecondsPerDay = 86'400;
  // One day in the column's unit; the timestamp splits into whole days and the units past
  // midnight.
  const std::int64_t units_per_day = units_per_second(type.unit()) * kSecondsPerDay;
  const std::int64_t days = floor_div(value, units_per_day);
  append_date(out, days);
  out += 'T';
  // The remainder is never negative because days was floored. For -1 at unit SECOND, days is -1
  // and 86399 seconds remain, which gives 1969-12-31T23:59:59.
  append_time_of_day(out, value - days * units_per_day, type.unit());
  // Only a Z is added; the zone name itself is never printed, and the stored value is shown as the
  // UTC instant.
  if (!type.timezone().empty()) out += 'Z';
}

// The unit written after a duration's integer count, as in 90s or 250ms; empty for a value outside
// the four enumerators.
std::string_view unit_suffix(arrow::TimeUnit::type unit) {
  switch (unit) {
    case arrow::TimeUnit::SECOND: return "s";
    case arrow::TimeUnit::MILLI: return "ms";
    case arrow::TimeUnit::MICRO: return "us";
    case arrow::TimeUnit::NANO: return "ns";
  }
  return "";
}

// Writes the high nibble first, in lower case, so a byte of 171 becomes "ab". Every byte becomes
// exactly two characters.
void append_hex(std::string& out, std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
}

// Declared ahead because the nested appenders below call it and it calls them back.
bool append_value(std::string& out, const arrow::Array& array, std::int64_t row);

/// A nested item: `null` for a null, else its value text.
bool append_item(std::string& out, const arrow::Array& array, std::int64_t row) {
  if (array.IsNull(row)) {
    out += "null";
    return true;
  }
  return append_value(out, array, row);
}

// Writes items [begin, end) of the child array, comma-separated inside brackets; an empty range
// gives "[]". The first failing item stops the walk and leaves the text half-written.
bool append_items(std::string& out, const arrow::Array& values, std::int64_t begin, std::int64_t end) {
  out += '[';
  for (std::int64_t item = begin; item < end; ++item) {
    if (item != begin) out += ", ";
    if (!append_item(out, values, item)) return false;
  }
  out += ']';
  return true;
}

bool append_map(std::string& out, const arrow::MapArray& map, std::int64_t row) {
  // Keys and items are parallel child arrays, read at the same entry positions that this row's
  // offsets select.
  const arrow::Array& keys = *map.keys();
  const arrow::Array& items = *map.items();
  out += '{';
  for (std::int64_t entry = map.value_offset(row); entry < map.value_offset(row) + map.value_length(row); ++entry) {
    if (entry != map.value_offset(row)) out += ", ";
    if (!append_item(out, keys, entry)) return false;
    out += ": ";
    if (!append_item(out, items, entry)) return false;
  }
  out += '}';
  return true;
}

bool append_struct(std::string& out, const arrow::StructArray& array, std::int64_t row) {
  // Field names come from the struct type and are written unquoted, and every child is read at the
  // same row. A struct with no fields prints {}.
  const auto& type = static_cast<const arrow::StructType&>(*array.type());
  out += '{';
  for (int child = 0; child < type.num_fields(); ++child) {
    if (child != 0) out += ", ";
    out += type.field(child)->name();
    out += ": ";
    if (!append_item(out, *array.field(child), row)) return false;
  }
  out += '}';
  return true;
}

/// Appends the value at `row` (not null); false when the type has no text of ours and Arrow's
/// own scalar text cannot be had either.
bool append_value(std::string& out, const arrow::Array& array, std::int64_t row) {
  using arrow::Type;
  // Each case casts to the array class that matches the type id; the cast holds only because the
  // switch has already checked that id.
  switch (array.type_id()) {
    case Type::BOOL:
      out += static_cast<const arrow::BooleanArray&>(array).Value(row) ? "true" : "false";
      return true;
    case Type::INT8: out += std::to_string(static_cast<const arrow::Int8Array&>(array).Value(row)); return true;
    case Type::INT16: out += std::to_string(static_cast<const arrow::Int16Array&>(array).Value(row)); return true;
    case Type::INT32: out += std::to_string(static_cast<const arrow::Int32Array&>(array).Value(row)); return true;
    case Type::INT64: out += std::to_string(static_cast<const arrow::Int64Array&>(array).Value(row)); return true;
    case Type::UINT8: out += std::to_string(static_cast<const arrow::UInt8Array&>(array).Value(row)); return true;
    case Type::UINT16: out += std::to_string(static_cast<const arrow::UInt16Array&>(array).Value(row)); return true;
    case Type::UINT32: out += std::to_string(static_cast<const arrow::UInt32Array&>(array).Value(row)); return true;
    case Type::UINT64: out += std::to_string(static_cast<const arrow::UInt64Array&>(array).Value(row)); return true;
    case Type::HALF_FLOAT:
      // The half float is widened to float first, so its text is the shortest one that reads back
      // as that float.
      append_float(out, arrow::util::Float16::FromBits(static_cast<const arrow::HalfFloatArray&>(array).Value(row))
                            .ToFloat());
      return true;
    case Type::FLOAT: append_float(out, static_cast<const arrow::FloatArray&>(array).Value(row)); return true;
    case Type::DOUBLE: append_float(out, static_cast<const arrow::DoubleArray&>(array).Value(row)); return true;
    case Type::STRING: out += static_cast<const arrow::StringArray&>(array).GetView(row); return true;
    case Type::LARGE_STRING: out += static_cast<const arrow::LargeStringArray&>(array).GetView(row); return true;
    case Type::STRING_VIEW: out += static_cast<const arrow::StringViewArray&>(array).GetView(row); return true;
    case Type::BINARY: append_hex(out, static_cast<const arrow::BinaryArray&>(array).GetView(row)); return true;
    case Type::LARGE_BINARY: append_hex(out, static_cast<const arrow::LargeBinaryArray&>(array).GetView(row)); return true;
    case Type::BINARY_VIEW: append_hex(out, static_cast<const arrow::BinaryViewArray&>(array).GetView(row)); return true;
    case Type::FIXED_SIZE_BINARY:
      append_hex(out, static_cast<const arrow::FixedSizeBinaryArray&>(array).GetView(row));
      return true;
    case Type::DATE32: append_date(out, static_cast<const arrow::Date32Array&>(array).Value(row)); return true;
    case Type::DATE64:
      // Date64 stores milliseconds since the epoch. Floor division by a day's 86,400,000 ms keeps
      // instants before 1970 on the earlier day.
      append_date(out, floor_div(static_cast<const arrow::Date64Array&>(array).Value(row), 86'400'000));
      return true;
    case Type::TIMESTAMP:
      append_timestamp(out, static_cast<const arrow::TimestampArray&>(array).Value(row),
                       static_cast<const arrow::TimestampType&>(*array.type()));
      return true;
    case Type::TIME32:
      append_time_of_day(out, static_cast<const arrow::Time32Array&>(array).Value(row),
                         static_cast<const arrow::Time32Type&>(*array.type()).unit());
      return true;
    case Type::TIME64:
      append_time_of_day(out, static_cast<const arrow::Time64Array&>(array).Value(row),
                         static_cast<const arrow::Time64Type&>(*array.type()).unit());
      return true;
    case Type::DURATION:
      // A duration prints its raw count in its own unit, never converted: 90 seconds stored at
      // MILLI shows 90000ms.
      out += std::to_string(static_cast<const arrow::DurationArray&>(array).Value(row));
      out += unit_suffix(static_cast<const arrow::DurationType&>(*array.type()).unit());
      return true;
    // FormatValue places the decimal point according to the type's scale.
    case Type::DECIMAL128: out += static_cast<const arrow::Decimal128Array&>(array).FormatValue(row); return true;
    case Type::DECIMAL256: out += static_cast<const arrow::Decimal256Array&>(array).FormatValue(row); return true;
    case Type::LIST: {
      const auto& list = static_cast<const arrow::ListArray&>(array);
      // value_offset and value_length select this row's slice of the values child that all rows
      // share.
      return append_items(out, *list.values(), list.value_offset(row), list.value_offset(row) + list.value_length(row));
    }
    case Type::LARGE_LIST: {
      const auto& list = static_cast<const arrow::LargeListArray&>(array);
      return append_items(out, *list.values(), list.value_offset(row), list.value_offset(row) + list.value_length(row));
    }
    case Type::FIXED_SIZE_LIST: {
      const auto& list = static_cast<const arrow::FixedSizeListArray&>(array);
      return append_items(out, *list.values(), list.value_offset(row), list.value_offset(row) + list.value_length(row));
    }
    case Type::MAP: return append_map(out, static_cast<const arrow::MapArray&>(array), row);
    case Type::STRUCT: return append_struct(out, static_cast<const arrow::StructArray&>(array), row);
    case Type::DICTIONARY: {
      const auto& dictionary = static_cast<const arrow::DictionaryArray&>(array);
      // A dictionary cell stores an index into the dictionary array. An index outside that array
      // makes the cell unshowable rather than being read out of range.
      const std::int64_t index = dictionary.GetValueIndex(row);
      if (index < 0 || index >= dictionary.dictionary()->length()) return false;
      // Goes through append_item rather than append_value, because a dictionary entry may itself
      // be null.
      return append_item(out, *dictionary.dictionary(), index);
    }
    default: {
      // Types no graph column is expected to hold (unions, intervals, extensions) show Arrow's
      // own scalar text.
      auto scalar = array.GetScalar(row);
      // A failed scalar conversion counts as an unshowable value, like any other failure here.
      if (!scalar.ok()) return false;
      out += (*scalar)->ToString();
      return true;
    }
  }
}

}  // namespace

std::string value_text(const arrow::Array& array, std::int64_t row) {
  // out starts empty, so on failure everything append_value wrote can be dropped at once.
  std::string out;
  if (!append_value(out, array, row)) return std::string(kInvalid);
  return out;
}

std::string escape_line_feeds(std::string text) {
  std::size_t pos = text.find('\n');
  // Text without a line feed is returned as passed in, and no second string is built.
  if (pos == std::string::npos) return text;
  std::string out;
  // The eight spare bytes cover up to eight line feeds before the string has to grow, since each
  // escape adds one byte.
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> format_cell_value(const arrow::Array& array, std::int64_t row) {
  // A null gives no text at all and leaves the placeholder to the caller. Only non-null cells
  // reach value_text, which requires that.
  if (array.IsNull(row)) return std::nullopt;
  return escape_line_feeds(value_text(array, row));
}

std::uint64_t char_count(std::string_view text) {
  std::uint64_t count = 0;
  // count rises once per character decoded. The loop ends only because decode_utf8 moves pos
  // forward on every call.
  for (std::size_t pos = 0; pos < text.size(); ++count) decode_utf8(text, pos);
  return count;
}

std::string_view first_chars(std::string_view text, std::uint64_t count) {
  std::size_t pos = 0;
  // Stops after count characters or at the end of the text. The byte position reached is the cut,
  // so a multi-byte character is never split.
  for (std::uint64_t taken = 0; taken < count && pos < text.size(); ++taken) decode_utf8(text, pos);
  return text.substr(0, pos);
}

std::string_view last_chars(std::string_view text, std::uint64_t count) {
  // Counts all the characters first, then skips total - count of them from the front. For "héllo",
  // total is 5, so asking for 2 skips 3 and gives "lo".
  const std::uint64_t total = char_count(text);
  if (count >= total) return text;
  return text.substr(first_chars(text, total - count).size());
}

std::string ellipsis_right(std::string_view text, std::uint64_t width) {
  // Width 0 has no room even for the ellipsis.
  if (width == 0) return {};
  if (char_count(text) <= width) return std::string(text);
  // width - 1 characters plus the one-character ellipsis fill width exactly: "abcdef" at width 3
  // gives "ab" followed by the ellipsis.
  std::string out(first_chars(text, width - 1));
  out += kEllipsis;
  return out;
}

void append_padded(std::string& out, std::string_view text, std::uint64_t width) {
  out += text;
  // Padding counts characters, not bytes, so text with multi-byte characters lines up with ASCII
  // text.
  const std::uint64_t length = char_count(text);
  if (length < width) out.append(width - length, ' ');
}

std::string fixed_decimals(double value, int decimals) {
  // to_chars with a precision rounds the exact binary value, ties to even, like printf and Python.
  char buffer[400];
  // The buffer is sized for fixed notation, in which the largest finite double has 309 integer
  // digits.
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
  // Builds the string from the written range only, because to_chars writes no terminating null.
  return std::string(buffer, end);
}

}  // namespace quivel::display
