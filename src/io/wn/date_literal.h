#pragma once

#include <cstdint>
#include <string_view>

#include "io/fwd.h"

namespace quivel::io {

// The date and date-time literals of `.wn` text as Arrow values: days and microseconds since
// 1970-01-01 in the proleptic Gregorian calendar, no time zone. Failures are `ParseError`.

struct DateParts {
  std::int32_t year;
  std::uint32_t month;
  std::uint32_t day;
};

/// YYYY-MM-DD, checked against the calendar: "invalid date literal: {}" for the shape, the
/// year or a day the month does not have, "invalid date/datetime literal: {}" for the month
/// and day digits.
Result<DateParts> parse_date_parts(std::string_view text);

/// Days since 1970-01-01 (the published days-from-civil algorithm, 32-bit).
std::int32_t days_from_civil(std::int32_t year, std::uint32_t month, std::uint32_t day);

/// YYYY-MM-DDTHH:MM:SS as microseconds since the epoch: "invalid datetime literal: {}" for the
/// length, the separators and hours past 23 or minutes and seconds past 59, the date errors of
/// its first ten bytes, "invalid date/datetime literal: {}" for the time digits.
Result<std::int64_t> parse_datetime_micros(std::string_view text);

/// A two-byte part of `literal`: two digits, or "+" and one digit.
Result<std::uint32_t> parse_u32(std::string_view part, std::string_view literal);

}  // namespace quivel::io
