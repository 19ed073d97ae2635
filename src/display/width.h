#pragma once

// Width fitting of a display slice: which columns survive a line width, how wide each one is,
// and how every cell is cut to its column. All widths count characters (Unicode scalar values).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/model.h"

namespace quivel::display {

/// How a cell longer than its column is cut: keep the start, keep both ends, or keep whole items
/// of a ", "-separated list.
enum class TruncationMode : std::uint8_t { Right = 0, Middle = 1, AttrList = 2 };

/// The width rule of one display column. A higher `priority` is dropped earlier; the bounds
/// satisfy `min_width <= max_width`.
struct ColumnSpec {
  std::string name;
  std::uint64_t priority = 0;
  std::uint64_t min_width = 0;
  std::uint64_t max_width = 0;
  TruncationMode truncation = TruncationMode::Right;

  bool operator==(const ColumnSpec&) const = default;
};

/// Line width used when none is given.
inline constexpr std::uint64_t kDefaultWidth = 100;

/// Whether the column `name` is never dropped: "#", "src", "rel", "dst" and "attrs".
bool is_protected_column(std::string_view name);

/// `text` cut to `width` characters by `mode`.
std::string cut_text(std::string_view text, std::uint64_t width, TruncationMode mode);

/// One width per column: the longest of the name and the row cells under it, clamped to the
/// column's minimum and maximum; then "attrs" gets what is left of `width` after the other
/// columns and the three-character gaps, at least 12 and at most its clamped natural width.
std::vector<std::uint64_t> compute_widths(std::span<const ColumnSpec> specs, std::span<const DisplayRow* const> rows,
                                          std::uint64_t width);

/// Replaces the cells of every row by one cell per column (the first min(specs, widths) of them),
/// cut to its width; a missing cell becomes an empty one.
void apply_truncation(std::span<const ColumnSpec> specs, std::span<const std::uint64_t> widths,
                      std::vector<DisplayRow>& rows);

/// Fits the columns to `width` (100 when absent): while the table is wider than the line and at
/// least six columns remain, drops the unprotected column of highest priority (the last of equals)
/// and measures again; then cuts the cells of `head` and `tail` and returns the kept columns.
std::vector<DisplayColumn> layout_rows(std::optional<std::uint64_t> width, std::vector<ColumnSpec> specs,
                                       std::vector<DisplayRow>& head, std::vector<DisplayRow>& tail);

}  // namespace quivel::display
