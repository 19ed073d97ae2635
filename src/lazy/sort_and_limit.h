#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

#include <arrow/type_fwd.h>

#include "core/query/fwd.h"

namespace quivel::lazy {

/// The first min(`limit`, rows) rows of `batch` in the order of its column `by`: the first column of that name, read
/// as executor values, ordered by `row_order` (nulls last ascending and first descending, NaN
/// after every number ascending) with ties in input order in both directions. The same schema;
/// columns are gathered once with Arrow take.
///
/// Fails with `ColumnNotFound` when there is no such column, with the read error of the first
/// cell, in row order, that the executor cannot read (a non-null cell of a type other than Utf8,
/// Int8, Int64, Float64, Boolean or List<Utf8>), and with `IoError` when Arrow cannot gather.
/// Keys are read once into typed arrays (no `Value` per cell) and sorted with their positions;
/// O(rows log rows), or O(rows + limit log limit) when `limit` cuts: the cut rows are selected in
/// linear time and only they are sorted, giving exactly the prefix of the full sort. At most 2^32
/// rows.
Result<std::shared_ptr<arrow::RecordBatch>> reorder_batch(
    const arrow::RecordBatch& batch, std::string_view by, bool descending,
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

/// The node table ordered and cut by `reorder_batch`, revalidated and reindexed by
/// `NodeFrame::from_record_batch`.
Result<NodeFrame> sort_nodes(const NodeFrame& frame, std::string_view by, bool descending,
                             std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

/// The edge table ordered and cut by `reorder_batch`, revalidated and reindexed by
/// `EdgeFrame::from_record_batch`.
Result<EdgeFrame> sort_edges(const EdgeFrame& frame, std::string_view by, bool descending,
                             std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

/// The first min(n, rows) rows as a slice sharing the table's buffers.
NodeFrame limit_nodes(const NodeFrame& frame, std::uint64_t n);

/// The first min(n, rows) edges in their order, with the numbering and indexes rebuilt for them.
Result<EdgeFrame> limit_edges(const EdgeFrame& frame, std::uint64_t n);

/// `Weftnet::subgraph` of `graph` on the ids of its first min(n, nodes) node rows: those nodes in
/// row order and the edges, in row order, whose two ends are both among them.
Result<Weftnet> limit_graph(const Weftnet& graph, std::uint64_t n);

}  // namespace quivel::lazy
