#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace quivel {

/// The names of the reserved columns, written only here.
inline constexpr char kIdColumn[] = "_id";
inline constexpr char kLabelColumn[] = "_label";
inline constexpr char kSrcColumn[] = "_src";
inline constexpr char kDstColumn[] = "_dst";
inline constexpr char kTypeColumn[] = "_type";
inline constexpr char kDirectionColumn[] = "_direction";

/// The columns every node table has, whatever its user columns.
inline constexpr std::array<std::string_view, 2> kReservedNodeColumns = {kIdColumn, kLabelColumn};
/// The columns every edge table has, whatever its user columns.
inline constexpr std::array<std::string_view, 4> kReservedEdgeColumns = {kSrcColumn, kDstColumn, kTypeColumn,
                                                                          kDirectionColumn};

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace quivel
