#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "algo/fwd.h"
#include "core/table/node_frame.h"

namespace quivel::algo {

// The tables of per-node results: `_id | _label | <value>`, one row per node in node row order.
// `_id` and `_label` are the input table's arrays, shared, not copied; the `_label` field is the
// input's field (type, nullability and field metadata kept); `_id` and the value field are fresh
// and declared not nullable; no schema metadata and no user columns are carried over. Only the
// value column is new, and it takes over the memory of the vector it is given. The result's id
// index is built on its first lookup, so making a table hashes nothing. `values` must hold one
// entry per node row (an internal fault otherwise); a node table without rows gives a table
// without rows.

NodeFrame f64_result_table(const NodeFrame& nodes, std::string_view column, std::vector<double> values);
NodeFrame u32_result_table(const NodeFrame& nodes, std::string_view column, std::vector<std::uint32_t> values);

/// The node row of every local index of the graph's edge table (one id lookup each, in parallel
/// on the pool), or `kNoRow` for an endpoint that is no node (possible only in a graph joined
/// without its endpoint check).
inline constexpr std::uint32_t kNoRow = UINT32_MAX;
std::vector<std::uint32_t> node_rows_of_locals(const Weftnet& graph);

}  // namespace quivel::algo
