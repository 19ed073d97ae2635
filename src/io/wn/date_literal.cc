/*
 * Turns the date and date-time text of `.wn` literals into calendar-checked parts and then into
 * epoch counts. parse_datetime_micros checks the length and hands the first ten bytes to
 * parse_date_parts. It then reads the time through parse_u32 and adds the time of day to the day
 * count from days_from_civil. Every failed check returns a ParseError that quotes the whole
 * literal.
 */
#include "io/wn/date_literal.h"

#include <string>

#include "core/base/result.h"

namespace quivel::io {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The message prefix is followed by the whole literal, never only the failing part.
WNError literal_error(std::string_view what, std::string_view text) {
  return WNError(WNError::ParseError{std::string(what) + std::string(text)});
}

constexpr std::string_view kDate = "invalid date literal: ";
constexpr std::string_view kDateTime = "invalid datetime literal: ";
constexpr std::string_view kEither = "invalid date/datetime literal: ";

bool is_leap_year(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Precondition: month is 1..12, since it indexes kDays directly.
std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) {
  constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

Result<std::uint32_t> parse_u32(std::string_view part, std::string_view literal) {
  // A sign form such as "+7" is read as 7, so a month or hour may be written that way.
  if (part.size() == 2 && part[0] == '+' && is_digit(part[1])) return static_cast<std::uint32_t>(part[1] - '0');
  if (part.size() == 2 && is_digit(part[0]) && is_digit(part[1])) {
    return static_cast<std::uint32_t>((part[0] - '0') * 10 + (part[1] - '0'));
  }
  return literal_error(kEither, literal);
}

Result<DateParts> parse_date_parts(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return literal_error(kDate, text);
  // The year: four digits, or a sign and three digits.
  const bool signed_year = text[0] == '+' || text[0] == '-';
  std::int32_t year = 0;
  // A signed year reads positions 1..3, so "-001" gives -1 and "+999" gives 999; an unsigned year
  // reads all four.
  for (std::size_t i = signed_year ? 1 : 0; i < 4; ++i) {
    if (!is_digit(text[i])) return literal_error(kDate, text);
    year = year * 10 + (text[i] - '0');
  }
  if (text[0] == '-') year = -year;
  QV_ASSIGN_OR_RETURN(const std::uint32_t month, parse_u32(text.substr(5, 2), text));
  QV_ASSIGN_OR_RETURN(const std::uint32_t day, parse_u32(text.substr(8, 2), text));
  // The month range is tested before days_in_month is called, which keeps its table index in
  // bounds; 2023-02-29 fails here, 2024-02-29 passes.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return literal_error(kDate, text);
  return DateParts{year, month, day};
}

// Worked: 1970-01-01 gives y=1969, era 4, yoe 369, mp 10, doy 306, doe 135080, and
// 4*146097+135080-719468 = 0; 2000-03-01 gives 11017.
std::int32_t days_from_civil(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  const std::int32_t y = month <= 2 ? year - 1 : year;
  const std::int32_t m = static_cast<std::int32_t>(month);
  const std::int32_t d = static_cast<std::int32_t>(day);
  const std::int32_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int32_t yoe = y - era * 400;
  const std::int32_t mp = m > 2 ? m - 3 : m + 9;
  const std::int32_t doy = (153 * mp + 2) / 5 + d - 1;
  const std::int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Result<std::int64_t> parse_datetime_micros(std::string_view text) {
  if (text.size() != 19) return literal_error(kDateTime, text);
  QV_ASSIGN_OR_RETURN(const DateParts date, parse_date_parts(text.substr(0, 10)));
  // The date is parsed before the separators are checked, so a bad date reports its date error
  // even when a separator is also wrong.
  if (text[10] != 'T' || text[13] != ':' || text[16] != ':') return literal_error(kDateTime, text);
  QV_ASSIGN_OR_RETURN(const std::uint32_t hour, parse_u32(text.substr(11, 2), text));
  QV_ASSIGN_OR_RETURN(const std::uint32_t minute, parse_u32(text.substr(14, 2), text));
  QV_ASSIGN_OR_RETURN(const std::uint32_t second, parse_u32(text.substr(17, 2), text));
  if (hour >= 24 || minute >= 60 || second >= 60) return literal_error(kDateTime, text);
  const std::int64_t days = days_from_civil(date.year, date.month, date.day);
  // Example: "1970-01-02T01:00:00" is 1 day plus 3600 seconds, 86,400,000,000 + 3,600,000,000 =
  // 90,000,000,000 microseconds; the 64-bit literal widens the day count before multiplying.
  return days * 86'400'000'000 + static_cast<std::int64_t>(hour * 3600 + minute * 60 + second) * 1'000'000;
}

}  // namespace quivel::io
