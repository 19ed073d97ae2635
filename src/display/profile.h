#pragma once

// The profile of a graph: the summary line of every preview, the info and schema reports, the
// attribute statistics and the ids of isolated nodes. Each is a single pass over the columns it
// reads; none fails on a valid graph. Read-only; safe to call from several threads at once.

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/base/result.h"
#include "core/graph/fwd.h"
#include "display/model.h"

namespace quivel::display {

/// Counts and the direction label: "unknown" without a `_direction` column, "empty" without
/// edges, "directed" when every code is 0 to 2, "undirected" when every code is 3, else "mixed".
GraphSummary graph_summary(const Weftnet& graph);

/// The summary, sorted labels and edge types, user column names, self-loops and the number of
/// (src, dst, type) triples that occur on more than one edge.
GraphInfo graph_info(const Weftnet& graph);

/// Labels, edge types and every field of both tables with its type name and reserved flag.
SchemaSummary schema_summary(const Weftnet& graph);

/// The ids of nodes that are no edge's endpoint, in node-table order. One lookup per node.
std::vector<std::string_view> isolated_node_ids(const Weftnet& graph);

/// The number of isolated nodes, without a scan: the nodes less the edge table's endpoint ids.
std::uint64_t isolated_node_count(const Weftnet& graph);

/// Every distinct non-null label of a node batch's `_label` column, bytewise ascending; empty
/// when the column is missing or not a list of Utf8.
std::set<std::string, std::less<>> collect_node_labels(const arrow::RecordBatch& nodes);
std::set<std::string, std::less<>> collect_node_labels(const Weftnet& graph);

/// Whether value texts keep their line feeds (graph statistics) or show them as backslash-n
/// (table statistics, which use the preview's cell text).
enum class LineFeeds : std::uint8_t { Keep, Escape };

/// Statistics of one column named `name` ("node.age"): nulls, non-nulls, distinct value texts
/// and the first three distinct texts in row order.
AttributeStats column_stats(std::string name, const arrow::Array& column, LineFeeds line_feeds);

/// The names of the fields of `schema` not named in `reserved`, in schema order.
std::vector<std::string> user_column_names(const arrow::Schema& schema, std::span<const std::string_view> reserved);

/// `column_stats` of every column of `batch` not named in `reserved`, in schema order, each named
/// "{scope}.{column}".
std::vector<AttributeStats> attr_stats(std::string_view scope, const arrow::RecordBatch& batch,
                                       std::span<const std::string_view> reserved, LineFeeds line_feeds);

/// One entry per user column of the node table, then of the edge table, in schema order.
AttrStatsSummary attr_stats_summary(const Weftnet& graph);

}  // namespace quivel::display
