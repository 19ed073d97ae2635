#pragma once

// The display slice of a graph: one row per edge, then one per isolated node, optionally sorted
// by one display column, cut to the rows asked for and fitted to a line width. Only the rows a
// slice shows are projected into texts; sorting projects the sort column of every row once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/graph/fwd.h"
#include "display/model.h"
#include "display/width.h"

namespace quivel::display {

/// The display column names before the promoted attributes, in display order.
inline constexpr std::string_view kFixedColumns[] = {"#", "kind", "src", "rel", "dst", "src_type", "dst_type"};

/// The width rules: the fixed columns, one per promoted name, then "attrs". A promoted column is
/// at least as wide as its name's bytes, at least 6, and at most 16 (a longer name is capped at
/// 16 so that the bounds stay ordered).
std::vector<ColumnSpec> column_specs(std::span<const std::string> promoted);

/// `options.attrs` without repeats, then, with `expand_attrs`, each of "weight", "name",
/// "timestamp", "status", "role" that is not listed yet and names a column of the edge or node
/// table.
std::vector<std::string> promoted_attrs(const Weftnet& graph, const DisplayOptions& options);

/// The label text of a node: nothing for an id that is no node, "-" without labels, the label,
/// or the first label and "+k" for k more ("Person+2").
std::optional<std::string> node_type(const Weftnet& graph, std::string_view id);

/// Every projected row, edges first (position = edge row), then isolated nodes (position = edge
/// count + index). Costs texts for every row: previews use `display_slice`.
Result<std::vector<DisplayRow>> project_rows(const Weftnet& graph, std::span<const std::string> promoted);

/// The slice of `options`: summary, promoted columns, rows sorted stably by the bytes of their
/// `sort_by` cell (ties by position) when asked, head/tail selection, width fitting. Fails on no
/// valid graph; the error case is there for callers to handle.
Result<DisplaySlice> display_slice(const Weftnet& graph, DisplayOptions options);

/// The type name shown for a display column: "UInt64" for "#", "Utf8" for the other fixed
/// columns and "attrs", else the edge column's type, the node column's, or "Utf8".
std::string column_dtype(const Weftnet& graph, std::string_view name);

/// The first `options.n` rows of the slice (view forced to `Head`) turned on their side: one
/// entry per kept column with its type name and its cut cell texts.
Result<GlimpseSummary> display_glimpse(const Weftnet& graph, DisplayOptions options);

}  // namespace quivel::display
