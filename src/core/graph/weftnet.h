#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/graph/direction.h"
#include "core/table/edge_frame.h"
#include "core/graph/fwd.h"
#include "core/table/node_frame.h"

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
/// use as the edge table describes, once for the graph and its copies.
class Weftnet {
 public:
  /// Joins the tables, then refuses the first edge row, in row order, with an endpoint that is
  /// not a node id: `DanglingEdge` with both of that row's endpoints. O(nodes + endpoint ids)
  /// when every endpoint is known.
  static Result<Weftnet> make(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema = nullptr);

  /// Joins the tables without checking the endpoints; a dangling id then has a local index but no
  /// row. For callers that check afterwards (`validate_edge_endpoints`) or know the edges fit.
  static Weftnet make_unchecked(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema = nullptr);

  /// `make` with `schema` attached (or none), then, when `validate` is set and a schema is
  /// attached, `validate_graph`: any finding fails with the `SchemaValidation` error holding all
  /// of them. A dangling edge fails first, whatever `validate` says.
  static Result<Weftnet> new_with_schema(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema,
                                         bool validate);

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

  /// Marks, in `local_node_rows`, an endpoint that is no node (only graphs made unchecked hold one).
  static constexpr std::uint32_t kNoRow = UINT32_MAX;
  /// The node row of every local index of the edge table, `kNoRow` for an endpoint that is no
  /// node: the bridge from walks over local indices to node columns without hashing an id per
  /// step. Built once per graph, on the pool, on first use (`make` fills it while checking the
  /// endpoints) and shared by the graph's copies.
  std::span<const std::uint32_t> local_node_rows() const;

  // Neighbourhood queries. Edges always lead from `_src` to `_dst`; the direction codes play no
  // part. An id that is not a node is `NodeNotFound`; a node without edges has degree 0 and no
  // neighbours. Neighbour ids are views into the edge table's endpoint columns, valid while the
  // graph's edge table lives. The `in` side builds the edge table's incoming index on first use
  // (once, safe under concurrent first use). Degrees cost two offset reads.

  /// Parallel edges count once each; a self-loop counts once in each direction.
  Result<std::uint64_t> out_degree(std::string_view id) const;
  Result<std::uint64_t> in_degree(std::string_view id) const;

  /// The neighbours in adjacency order (by the edge table's numbering, parallel edges by row);
  /// a neighbour repeats once per parallel edge.
  Result<std::vector<std::string_view>> out_neighbors(std::string_view id) const;
  Result<std::vector<std::string_view>> in_neighbors(std::string_view id) const;

  /// `Out` and `In` as `out_neighbors` and `in_neighbors`, repeats kept. `Both` and `None`: the
  /// outgoing neighbours, then the incoming ones, each distinct id once at its first occurrence
  /// (so a self-loop lists the node once).
  Result<std::vector<std::string_view>> neighbors(std::string_view id, Direction direction) const;

  // Subgraphs: new graphs without a schema whose node rows and edge rows are those of this graph
  // that the operation keeps, each in this graph's row order with all columns (taken by the
  // Arrow kernels); an edge is kept when both its endpoints are. The kept nodes are found
  // through the id dictionaries and the kept edges by walking the outgoing index from the kept
  // nodes, so apart from one flag per endpoint id the cost follows the kept part. Errors of the
  // table operations pass through unchanged; this graph is never altered.

  /// The nodes whose id is listed; ids that are not nodes and repeats are ignored.
  Result<Weftnet> subgraph(std::span<const std::string> node_ids) const;
  /// The node rows `rows` (ascending, distinct, below the node count) and the edges between them.
  Result<Weftnet> induced_by_rows(std::span<const std::uint32_t> rows) const;
  /// The nodes whose stored `_label` list holds `label` (byte for byte; inherited labels of a
  /// schema do not count).
  Result<Weftnet> subgraph_by_label(std::string_view label) const;
  /// The edges of type `edge_type` (in row order) and exactly their endpoints: nodes without such
  /// an edge are dropped, isolated ones included.
  Result<Weftnet> subgraph_by_edge_type(std::string_view edge_type) const;
  /// The nodes within `k` hops of `id`, following outgoing and incoming edges alike, with every
  /// edge between them (not only the edges walked). `k` = 0 keeps the node alone with its
  /// self-loops. `NodeNotFound` for an id that is not a node.
  Result<Weftnet> k_hop_subgraph(std::string_view id, std::uint64_t k) const;

  /// Every edge once as a pair of local endpoint indices (the edge table's numbering, not node
  /// rows): sources ascending, each source's entries in outgoing-index order.
  struct Coo {
    std::shared_ptr<arrow::Int64Array> sources;
    std::shared_ptr<arrow::Int64Array> destinations;
  };
  /// Fails only when Arrow cannot allocate the arrays (`IoError`).
  Result<Coo> to_coo() const;

  /// Edge rows divided by n * (n - 1) for n nodes, 0 when n < 2. Every edge row counts, so
  /// self-loops and parallel edges can lift it above 1.
  double density() const;

 private:
  Weftnet(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema);

  /// The local index of node `id`, nothing for a node without edges, `NodeNotFound` otherwise.
  Result<std::optional<std::uint32_t>> local_of_node(std::string_view id) const;
  /// As above, for a caller that knows the local indices of those rows (`kept_locals`, distinct,
  /// any order; rows without edges have none).
  Result<Weftnet> induced_by_rows(std::span<const std::uint32_t> rows, std::span<const std::uint32_t> kept_locals) const;

  struct LocalRowsCell;
  /// The node row of each local index, looked up on the pool.
  std::vector<std::uint32_t> look_up_local_rows() const;

  NodeFrame nodes_;
  EdgeFrame edges_;
  std::shared_ptr<const Schema> schema_;
  std::shared_ptr<LocalRowsCell> local_rows_;
};

/// The first column `name` of the edge table as a Utf8 array (shared): `MissingReservedColumn`
/// when absent, `ReservedColumnType` (expected "Utf8", actual "non-Utf8 array") otherwise.
Result<std::shared_ptr<arrow::StringArray>> edge_string_column(const EdgeFrame& edges, std::string_view name);

/// The `_direction` column of the edge table as an Int8 array (shared): `MissingReservedColumn`
/// when absent, `ReservedColumnType` (expected "Int8", actual "non-Int8 array") otherwise.
Result<std::shared_ptr<arrow::Int8Array>> edge_direction_codes(const EdgeFrame& edges);

/// The `_label` column of a node table as a list array (shared); node tables guarantee it, so
/// any other shape is an internal fault.
std::shared_ptr<arrow::ListArray> node_label_lists(const NodeFrame& nodes);

/// Whether row `row` of a `_label` list array holds `label` among its non-null values, byte for
/// byte (the row's own null flag is not consulted). Item values that are not Utf8 are an internal
/// fault; node tables exclude them.
bool node_has_label(const arrow::ListArray& labels, std::uint32_t row, std::string_view label);

}  // namespace quivel
