/*
 * Turns the value nodes of a parse tree into WNValues. parse_value dispatches on the node's rule,
 * lists and objects recurse back into it, and parse_string decodes escapes into UTF-8. Numbers go
 * through std::from_chars: an integer that does not fit in 64 bits is an error, while a float
 * beyond double range is saturated by overflows to an infinity or a signed zero. The helpers rely
 * on the grammar having already checked the text's shape, so only faults in the values themselves
 * become a ParseError.
 */
#include "io/wn/values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/base/result.h"

namespace quivel::io {
namespace {

// Every failure in this file is this error kind, and it carries only a message.
WNError parse_error(std::string message) { return WNError(WNError::ParseError{std::move(message)}); }

// Encodes one code point as 1 to 4 UTF-8 bytes chosen by its range; e.g. U+00E9 gives 0xC3 0xA9
// (0xC0|3, 0x80|0x29). Callers pass at most U+10FFFF, the largest value a surrogate pair can make.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Any character that is not a digit or a lowercase letter is read as an uppercase hex letter; only
// hex digits reach here.
unsigned hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

/// The four hex digits at `pos`, which the grammar guarantees.
char32_t hex4(std::string_view text, std::size_t pos) {
  char32_t code = 0;
  // Accumulates most significant digit first: "00e9" gives ((0*16+0)*16+14)*16+9 = 233.
  for (std::size_t i = 0; i < 4; ++i) code = code * 16 + hex_value(text[pos + i]);
  return code;
}

WNError string_error(std::string_view literal, std::string_view reason, std::size_t position) {
  // Counts line feeds before position to give a 1-based line. The column is the offset from just
  // after the last line feed, so it is 0-based and measured within the literal, quotes included.
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t pos = 0; pos < position; ++pos) {
    if (literal[pos] == '\n') {
      ++line;
      line_start = pos + 1;
    }
  }
  return parse_error("invalid string literal " + std::string(literal) + ": " + std::string(reason) + " at line " +
                     std::to_string(line) + " column " + std::to_string(position - line_start));
}

Result<WNValue> parse_integer(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a value beyond int64 as out of range; the sign of the text picks "small" or
  // "large".
  if (ec == std::errc::result_out_of_range) {
    return parse_error("invalid integer " + std::string(text) + ": number too " +
                       (text.front() == '-' ? "small" : "large") + " to fit in target type");
  }
  QV_CHECK(ec == std::errc() && end == text.data() + text.size(), "integer text the grammar admitted");
  return WNValue(value);
}

/// Whether a decimal text whose double is out of range is too large (rather than too small):
/// the power of ten of its first significant digit decides, far from either limit.
bool overflows(std::string_view text) {
  // The exponent saturates at 2^40, so a long run of exponent digits cannot overflow; any
  // magnitude past a few hundred already decides the answer.
  std::int64_t exponent = 0;
  const std::size_t e = text.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    std::int64_t magnitude = 0;
    for (const char c : digits) {
      magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), std::int64_t{1} << 40);
    }
    exponent = negative ? -magnitude : magnitude;
  }
  const std::string_view mantissa = text.substr(0, e);
  // int_end is the decimal point or the end. For "-12.5e400", int_start is 1 and int_end is 3, so
  // the first digit 1 sits at power 1; 1 + 400 >= 0 means too large. For "0.0001e-400", the first
  // nonzero digit is at power -4; -404 < 0 means too small.
  const std::size_t int_start = mantissa.front() == '-' ? 1 : 0;
  const std::size_t int_end = std::min(mantissa.find('.'), mantissa.size());
  // The power of ten of the digit being read.
  std::int64_t position = static_cast<std::int64_t>(int_end - int_start) - 1;
  for (std::size_t i = int_start; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.') continue;
    if (mantissa[i] != '0') return position + exponent >= 0;
    --position;
  }
  // A mantissa of only zeros is zero, which never overflows.
  return false;
}

Result<WNValue> parse_float(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range means the magnitude is beyond a double. overflows chooses an infinity or a zero,
  // and the text's sign is kept: "-1e999" gives negative infinity.
  if (ec == std::errc::result_out_of_range) {
    const double sign = text.front() == '-' ? -1.0 : 1.0;
    value = overflows(text) ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
  } else {
    QV_CHECK(ec == std::errc() && end == text.data() + text.size(), "float text the grammar admitted");
  }
  return WNValue(value);
}

// A list with no value_list child gives an empty list. The first item that fails ends the parse
// with its error.
Result<WNValue> parse_list(const TreeNode& node) {
  WNValue::List items;
  if (const auto value_list = node.child(Rule::value_list)) {
    for (const TreeNode item : *value_list) {
      QV_ASSIGN_OR_RETURN(WNValue value, parse_value(item));
      items.push_back(std::move(value));
    }
  }
  return WNValue(std::move(items));
}

}  // namespace

// Dates and date-times keep their text without checks here. A boolean is true only for the exact
// text "true".
Result<WNValue> parse_value(const TreeNode& node) {
  switch (node.rule()) {
    case Rule::null: return WNValue();
    case Rule::boolean: return WNValue(node.text() == "true");
    case Rule::integer: return parse_integer(node.text());
    case Rule::float_: return parse_float(node.text());
    case Rule::string: {
      QV_ASSIGN_OR_RETURN(std::string text, parse_string(node));
      return WNValue(std::move(text));
    }
    case Rule::date: return WNValue(WNValue::Date{std::string(node.text())});
    case Rule::datetime: return WNValue(WNValue::DateTime{std::string(node.text())});
    case Rule::list: return parse_list(node);
    case Rule::object: {
      QV_ASSIGN_OR_RETURN(WNValue::Object entries, parse_object(node));
      return WNValue(std::move(entries));
    }
    default: return parse_error("unexpected value rule: " + std::string(rule_name(node.rule())));
  }
}

// Each pair's first child is the key, taken as raw text, and its next child is the value.
// insert_or_assign lets a later duplicate key replace the earlier value.
Result<WNValue::Object> parse_object(const TreeNode& node) {
  WNValue::Object entries;
  if (const auto pair_list = node.child(Rule::pair_list)) {
    for (const TreeNode pair : *pair_list) {
      auto parts = pair.begin();
      const std::string_view key = (*parts).text();
      ++parts;
      QV_ASSIGN_OR_RETURN(WNValue value, parse_value(*parts));
      entries.insert_or_assign(std::string(key), std::move(value));
    }
  }
  return entries;
}

// A props node wraps one object node as its first child.
Result<WNValue::Object> parse_props(const TreeNode& node) { return parse_object(node.first_child()); }

// Decodes between the quotes: pos starts after the opening quote and stops before the closing one.
// Decoding never lengthens the text, so reserving the literal's size suffices.
Result<std::string> parse_string(const TreeNode& node) {
  const std::string_view literal = node.text();
  std::string out;
  out.reserve(literal.size());
  // The grammar admitted the literal: it is quoted and every backslash starts a known escape.
  const std::size_t last = literal.size() - 1;
  for (std::size_t pos = 1; pos < last;) {
    const char c = literal[pos];
    // Raw bytes 0x00-0x1F are refused; bytes of 0x80 and above are copied unchanged as part of
    // UTF-8 text.
    if (static_cast<unsigned char>(c) < 0x20) {
      return string_error(literal, "control character (\\u0000-\\u001F) found while parsing a string", pos + 1);
    }
    if (c != '\\') {
      out += c;
      ++pos;
      continue;
    }
    const char escaped = literal[pos + 1];
    pos += 2;
    switch (escaped) {
      case '"': out += '"'; continue;
      case '\\': out += '\\'; continue;
      case 'n': out += '\n'; continue;
      case 'r': out += '\r'; continue;
      case 't': out += '\t'; continue;
      default: break;
    }
    char32_t code = hex4(literal, pos);
    pos += 4;
    // A trailing surrogate with no leading one before it is refused.
    if (code >= 0xDC00 && code <= 0xDFFF) {
      return string_error(literal, "lone leading surrogate in hex escape", pos);
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (literal[pos] != '\\') return string_error(literal, "unexpected end of hex escape", pos + 1);
      if (literal[pos + 1] != 'u') return string_error(literal, "unexpected end of hex escape", pos + 2);
      const char32_t low = hex4(literal, pos + 2);
      pos += 6;
      if (low < 0xDC00 || low > 0xDFFF) return string_error(literal, "lone leading surrogate in hex escape", pos);
      code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00);
    }
    append_utf8(out, code);
  }
  return out;
}

}  // namespace quivel::io
