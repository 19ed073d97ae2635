#include "core/base/debug_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/base/unicode_tables.h"
#include "core/base/utf8.h"

namespace quivel {
namespace {

/// The shortest round-trip digits of a finite, non-zero magnitude: `digits` without a point and
/// the decimal exponent of the first digit, so the value is 0.d1d2... * 10^(exponent + 1).
struct ShortestDigits {
  std::string digits;
  int exponent;
};

ShortestDigits shortest_digits(double magnitude) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                 std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t e_pos = text.find('e');
  ShortestDigits result;
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') result.digits += c;
  }
  result.exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str());
  return result;
}

/// Positional layout of the digits; `min_fraction` is the number of fractional digits written
/// even when they are zeros (1 for the debug form, 0 for messages).
void append_positional(std::string& out, const ShortestDigits& d, int min_fraction) {
  const int digit_count = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return;
  }
  const int integer_digits = d.exponent + 1;
  if (integer_digits >= digit_count) {
    out += d.digits;
    out.append(static_cast<std::size_t>(integer_digits - digit_count), '0');
    if (min_fraction > 0) {
      out += '.';
      out.append(static_cast<std::size_t>(min_fraction), '0');
    }
    return;
  }
  out.append(d.digits, 0, static_cast<std::size_t>(integer_digits));
  out += '.';
  out.append(d.digits, static_cast<std::size_t>(integer_digits));
}

/// Writes NaN, infinities and zeros; returns false for other values.
bool append_special(std::string& out, double value, int zero_fraction) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else if (value == 0.0) {
    out += std::signbit(value) ? "-0" : "0";
    if (zero_fraction > 0) out += ".0";
  } else {
    return false;
  }
  return true;
}

void append_escaped_code_point(std::string& out, char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(cp));
  out += buffer;
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(text, pos);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (cp == kInvalidUtf8) {
      append_escaped_code_point(out, 0xFFFD);  // a malformed byte shows as a replacement character
    } else if (is_grapheme_extend(cp) || !is_printable(cp)) {
      append_escaped_code_point(out, cp);
    } else {
      out.append(text, start, pos - start);
    }
  }
  out += '"';
}

void append_debug_float(std::string& out, double value) {
  if (append_special(out, value, 1)) return;
  const double magnitude = std::fabs(value);
  if (value < 0) out += '-';
  const ShortestDigits d = shortest_digits(magnitude);
  if (magnitude >= 1e16 || magnitude < 1e-4) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += '.';
      out.append(d.digits, 1);
    }
    out += 'e';
    out += std::to_string(d.exponent);
    return;
  }
  append_positional(out, d, 1);
}

std::string message_float(double value) {
  std::string out;
  if (append_special(out, value, 0)) return out;
  if (value < 0) out += '-';
  append_positional(out, shortest_digits(std::fabs(value)), 0);
  return out;
}

}  // namespace quivel
