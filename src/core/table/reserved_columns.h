#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace quivel {

/// The columns every node table has, whatever its user columns.
inline constexpr std::array<std::string_view, 2> kReservedNodeColumns = {"_id", "_label"};
/// The columns every edge table has, whatever its user columns.
inline constexpr std::array<std::string_view, 4> kReservedEdgeColumns = {"_src", "_dst", "_type", "_direction"};

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace quivel
