#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <arrow/type_fwd.h>

#include "core/edge_frame.h"
#include "core/fwd.h"
#include "core/node_frame.h"

namespace quivel {

/// A graph: one node table and one edge table whose endpoints are node ids, joined by four
/// dictionaries, plus an optional declared schema.
///
/// - `id_to_row` / `row_to_id`: node id and node-table row, one entry per node row;
/// - `id_to_local` / `local_to_id`: endpoint id and the edge table's local index, one entry per
///   id occurring in `_src` or `_dst`. A node without edges has a row but no local index.
///
/// The dictionaries are the two tables' own id indexes and views into their id columns, so
/// building a graph hashes no id twice and copying one copies no string. Texts returned as views
/// live as long as the graph (or another holder of its tables). Immutable once built; share it
/// between threads through a shared pointer. The edge table's incoming index is built on first
/// use as the edge table describes; a copy of a graph starts with that index unbuilt.
class Weftnet {
 public:
  /// Joins the tables, then refuses the first edge row, in row order, with an endpoint that is
  /// not a node id: `DanglingEdge` with both of that row's endpoints. O(nodes + endpoint ids)
  /// when every endpoint is known.
  static Result<Weftnet> make(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema = nullptr);

  /// Joins the tables without checking the endpoints; a dangling id then has a local index but no
  /// row. For callers that check afterwards (`validate_edge_endpoints`) or know the edges fit.
  static Weftnet make_unchecked(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema = nullptr);

  /// Succeeds when every edge endpoint is a node id; else `DanglingEdge` for the first offending
  /// row, carrying both endpoint values whichever was missing.
  Result<void> validate_edge_endpoints() const;

  const NodeFrame& nodes() const { return nodes_; }
  const EdgeFrame& edges() const { return edges_; }
  /// The declared schema, or null when none is attached.
  const std::shared_ptr<const Schema>& schema() const { return schema_; }

  std::uint32_t node_count() const { return nodes_.num_rows(); }
  std::uint32_t edge_count() const { return edges_.num_rows(); }

  /// The node row of `id`, or nothing when `id` is not a node of the graph.
  std::optional<std::uint32_t> id_to_row(std::string_view id) const { return nodes_.row_index(id); }
  /// The id of node row `row`, which must be below `node_count()`.
  std::string_view row_to_id(std::uint32_t row) const { return nodes_.id_at(row); }
  /// The edge table's local index of `id`, or nothing when `id` has no incident edge.
  std::optional<std::uint32_t> id_to_local(std::string_view id) const { return edges_.node_row_idx(id); }
  /// The id of local index `local`, which must be below `edges().node_count()`.
  std::string_view local_to_id(std::uint32_t local) const { return edges_.node_id_at(local); }

 private:
  Weftnet(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema);

  NodeFrame nodes_;
  EdgeFrame edges_;
  std::shared_ptr<const Schema> schema_;
};

/// The first column `name` of the edge table as a Utf8 array (shared): `MissingReservedColumn`
/// when absent, `ReservedColumnType` (expected "Utf8", actual "non-Utf8 array") otherwise.
Result<std::shared_ptr<arrow::StringArray>> edge_string_column(const EdgeFrame& edges, std::string_view name);

}  // namespace quivel
