/*
 * Fits display rows to a line width. A column's width is its longest header or cell text, clamped
 * to the spec's bounds, and "attrs" takes what the other columns and the 3-character gaps leave.
 * layout_rows drops unprotected columns by priority while the line overflows, recomputing the
 * widths each time. It then rewrites every row's cells to the kept columns, cut by their mode.
 * Right cuts keep the start, middle cuts keep both ends, and attribute lists keep whole name=value
 * items.
 */
#include "display/width.h"

#include <algorithm>

#include "display/cell_text.h"

namespace quivel::display {
namespace {

// Spaces between adjacent columns, counted once per pair.
constexpr std::uint64_t kColumnGap = 3;
// attrs is never narrowed below this, and attribute lists this narrow or narrower are cut by
// characters rather than by items.
constexpr std::uint64_t kMinAttrsWidth = 12;
constexpr std::string_view kAttrs = "attrs";
constexpr std::string_view kListSeparator = ", ";

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Keeps width - 1 characters around the ellipsis, the smaller half on the left; for example, width
// 7 on "abcdefghij" gives "abc" + ellipsis + "hij". Widths of 1 or 2 fall back to a right cut.
std::string cut_middle(std::string_view text, std::uint64_t width) {
  if (width == 0) return {};
  if (char_count(text) <= width) return std::string(text);
  if (width <= 2) return ellipsis_right(text, width);
  const std::uint64_t keep = width - 1;
  const std::uint64_t left = keep / 2;
  std::string out(first_chars(text, left));
  out += kEllipsis;
  out += last_chars(text, keep - left);
  return out;
}

// Example at width 20: "weight=2, name=Alice, role=admin" keeps "weight=2" (8 characters), because
// adding ", name=Alice" makes 20, over the limit of 19, and gets the ellipsis appended.
std::string cut_attr_list(std::string_view text, std::uint64_t width) {
  if (text == "-") return std::string(text);
  if (char_count(text) <= width) return std::string(text);
  if (width <= kMinAttrsWidth) return ellipsis_right(text, width);
  // Whole items while they fit in width - 1 characters, leaving room for the ellipsis.
  std::string taken;
  std::size_t start = 0;
  // Each step takes the text up to the next ", " or the end; after the last item start moves past
  // text.size() and the loop ends.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(kListSeparator, start), text.size());
    std::string candidate = taken;
    if (!candidate.empty()) candidate += kListSeparator;
    candidate += text.substr(start, end - start);
    if (char_count(candidate) > width - 1) break;
    taken = std::move(candidate);
    start = end + kListSeparator.size();
  }
  // Not even the first item fits, so a plain right cut is used.
  if (taken.empty()) return ellipsis_right(text, width);
  taken += kEllipsis;
  return taken;
}

bool fits(std::span<const std::uint64_t> widths, std::uint64_t width) {
  std::uint64_t total = widths.empty() ? 0 : kColumnGap * (widths.size() - 1);
  for (std::uint64_t column : widths) total += column;
  return width >= total;
}

}  // namespace

// Protected columns are never dropped by layout_rows, however narrow the line.
bool is_protected_column(std::string_view name) {
  return name == "#" || name == "src" || name == "rel" || name == "dst" || name == kAttrs;
}

std::string cut_text(std::string_view text, std::uint64_t width, TruncationMode mode) {
  switch (mode) {
    case TruncationMode::Right: return ellipsis_right(text, width);
    case TruncationMode::Middle: return cut_middle(text, width);
    case TruncationMode::AttrList: return cut_attr_list(text, width);
  }
  return std::string(text);
}

std::vector<std::uint64_t> compute_widths(std::span<const ColumnSpec> specs, std::span<const DisplayRow* const> rows,
                                          std::uint64_t width) {
  std::vector<std::uint64_t> widths;
  widths.reserve(specs.size());
  std::uint64_t others = 0;
  std::optional<std::size_t> attrs;
  for (std::size_t index = 0; index < specs.size(); ++index) {
    const ColumnSpec& spec = specs[index];
    std::uint64_t natural = char_count(spec.name);
    for (const DisplayRow* row : rows) {
      const auto cell = row->cells.find(spec.name);
      if (cell != row->cells.end()) natural = std::max(natural, char_count(cell->second));
    }
    // The natural width covers the header and every head and tail cell, then the spec's bounds
    // clamp it.
    widths.push_back(std::clamp(natural, spec.min_width, spec.max_width));
    if (spec.name == kAttrs) {
      attrs = index;
    } else {
      others += widths.back();
    }
  }
  if (attrs) {
    const std::uint64_t gaps = specs.empty() ? 0 : kColumnGap * (specs.size() - 1);
    const std::uint64_t budget = std::max(saturating_sub(saturating_sub(width, others), gaps), kMinAttrsWidth);
    widths[*attrs] = std::min(budget, widths[*attrs]);
  }
  return widths;
}

void apply_truncation(std::span<const ColumnSpec> specs, std::span<const std::uint64_t> widths,
                      std::vector<DisplayRow>& rows) {
  // Cells of columns dropped from specs are removed, and a missing cell becomes the cut of the
  // empty text.
  const std::size_t kept = std::min(specs.size(), widths.size());
  for (DisplayRow& row : rows) {
    std::map<std::string, std::string> cells;
    for (std::size_t index = 0; index < kept; ++index) {
      const auto cell = row.cells.find(specs[index].name);
      const std::string_view text = cell == row.cells.end() ? std::string_view() : std::string_view(cell->second);
      cells[specs[index].name] = cut_text(text, widths[index], specs[index].truncation);
    }
    row.cells = std::move(cells);
  }
}

std::vector<DisplayColumn> layout_rows(std::optional<std::uint64_t> width, std::vector<ColumnSpec> specs,
                                       std::vector<DisplayRow>& head, std::vector<DisplayRow>& tail) {
  const std::uint64_t line = width.value_or(kDefaultWidth);
  std::vector<const DisplayRow*> rows;
  rows.reserve(head.size() + tail.size());
  for (const DisplayRow& row : head) rows.push_back(&row);
  for (const DisplayRow& row : tail) rows.push_back(&row);

  std::vector<std::uint64_t> widths = compute_widths(specs, rows, line);
  // At least 6 columns must remain to drop one, and ties in priority drop the later column.
  // Example: the seven fixed columns plus attrs lose kind (priority 3), then dst_type, then
  // src_type, and stop at five even if the line still overflows.
  while (!fits(widths, line) && specs.size() >= 6) {
    std::optional<std::size_t> drop;
    for (std::size_t index = 0; index < specs.size(); ++index) {
      if (is_protected_column(specs[index].name)) continue;
      if (!drop || specs[index].priority >= specs[*drop].priority) drop = index;
    }
    // Only protected columns are left, so the widths stay as computed.
    if (!drop) break;
    specs.erase(specs.begin() + static_cast<std::ptrdiff_t>(*drop));
    widths = compute_widths(specs, rows, line);
  }

  apply_truncation(specs, widths, head);
  apply_truncation(specs, widths, tail);
  std::vector<DisplayColumn> columns;
  columns.reserve(specs.size());
  for (std::size_t index = 0; index < specs.size(); ++index) columns.push_back({specs[index].name, widths[index]});
  return columns;
}

}  // namespace quivel::display
