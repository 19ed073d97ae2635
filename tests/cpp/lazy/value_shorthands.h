#pragma once

// Shorthands for the value tests: the Int64 extremes, the float specials and an Int64 value.

#include <cstdint>
#include <limits>

#include "lazy/value.h"

namespace quivel::lazy::value_shorthands {

inline constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline Value i(std::int64_t integer) { return Value(integer); }

}  // namespace quivel::lazy::value_shorthands
