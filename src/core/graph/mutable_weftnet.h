#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <arrow/type_fwd.h>

#include "core/table/csr_index.h"
#include "core/table/edge_frame.h"
#include "core/graph/direction.h"
#include "core/graph/fwd.h"
#include "core/table/node_frame.h"

namespace quivel {

/// An added edge waiting in the pending buffer, validated against the base edge schema: its
/// reserved cells as values, one one-row array per other column in schema order, and the edge
/// node indices of its endpoints. Rows are kept apart rather than as one-row tables, so an
/// append costs no table and no index; the flush builds the columns once for all of them.
struct PendingEdgeRow {
  std::string src;
  std::string dst;
  std::string type;
  std::int8_t direction;
  arrow::ArrayVector user_cells;
  std::uint32_t src_idx;
  std::uint32_t dst_idx;
};

/// A flushed run of added edges, immutable and shared: `edges` stacks the rows in order of
/// addition, and `csr` is their outgoing adjacency over edge node indices (edge ids are rows of
/// `edges`).
struct FrozenEdgeChunk {
  std::shared_ptr<const CsrIndex> csr;
  EdgeFrame edges;
};

/// The editable form of a graph. The graph it is made from stays its base; edits are recorded
/// beside it instead of rewriting the Arrow tables:
///
/// - deleted nodes and deleted base edges are tombstones, one byte per base row;
/// - added nodes are stacked onto the live nodes into a new base node table at once;
/// - added edges go to a buffer of one-row tables, which is frozen into an immutable chunk (one
///   stacked table plus its adjacency) once it holds more than `kMaxPending` rows, and before every
///   `compact` and `freeze`.
///
/// Edges name their endpoints by edge node index: the base edge table's own numbering, extended
/// with the next index when a live node without one becomes an endpoint. A node that is deleted
/// loses its index; added again, it gets a new one. Edge ids are base edge rows: only edges of the
/// original graph can be deleted or updated by id.
///
/// A node is live from its addition until its deletion. A base edge is live while its tombstone
/// byte is 1 and both endpoints are live nodes; an added edge while both endpoints are live nodes
/// (deleting a node also drops its added edges, so a node added again under the same id starts
/// without edges).
///
/// Thread safety: edits need exclusive access; the const queries may run together. While one
/// thread edits, other threads may still read the snapshot accessors (`base_nodes`, `base_edges`,
/// `base_csr`, `frozen_chunks`, `pending_count`): the tables and the index sit in atomically
/// swapped cells, the buffer under a mutex and the chunk list under a reader-writer lock, and
/// every snapshot stays valid after the cell moves on. Whenever both are held, the buffer's mutex
/// is taken before the chunk lock. Operations build their new state before publishing any of it,
/// so a failure or an internal fault leaves the nodes and edges as they were; no lock is ever left
/// guarding a half-changed buffer or chunk list.
class MutableWeftnet {
 public:
  /// Pending rows a buffer may hold; the append of the next one flushes it.
  static constexpr std::size_t kMaxPending = 1024;

  /// Takes the graph over as the base: its tables, its outgoing index and its schema. Everything
  /// is live. O(1) apart from the tombstone bytes.
  explicit MutableWeftnet(Weftnet graph);
  static std::unique_ptr<MutableWeftnet> from_weftnet(Weftnet graph);

  MutableWeftnet(const MutableWeftnet&) = delete;
  MutableWeftnet& operator=(const MutableWeftnet&) = delete;

  // Node edits.

  /// `add_nodes_batch` of a one-row table; `InvalidConfig` "add_node requires exactly one row"
  /// for any other row count.
  Result<void> add_node(NodeFrame node);

  /// Stacks the live nodes and `nodes` (live ones first, both in their order) into the new base
  /// node table, dropping the rows of deleted nodes and renumbering the rows. An empty table
  /// changes nothing. The stacking's failures are returned with nothing changed: an id that is a
  /// live node or repeats is `DuplicateNodeId`, a clashing column type `TypeMismatch`. The id of a
  /// deleted node is a new node, without the old one's edges. O(nodes) plus the Arrow kernels.
  Result<void> add_nodes_batch(NodeFrame nodes);

  /// Deletes the live node `id` (`NodeNotFound` otherwise) and every edge that has it as an
  /// endpoint: base edges by tombstone through the base table's adjacency, pending rows by
  /// removal, chunk rows by rebuilding the chunks that hold some (a chunk left empty is dropped).
  Result<void> delete_node(std::string_view id);

  /// Replaces the live node `old_id` (`NodeNotFound` otherwise) by the one row of `node`
  /// (`InvalidConfig` "update_node requires exactly one replacement row" otherwise): the other
  /// live nodes and `node` must stack into a valid table, which becomes the base node table, so
  /// the node moves to the end. Under the same id the node keeps its live edges; under another id
  /// the old node is deleted as by `delete_node`, edges included, and the new id has none.
  /// All or nothing.
  Result<void> update_node(std::string_view old_id, NodeFrame node);

  // Edge edits.

  /// Appends a one-row edge table (`InvalidConfig` "add_edge_row requires exactly one edge row"
  /// otherwise) whose Arrow schema equals the base edge schema, metadata included
  /// (`SchemaMismatch` "add_edge_row requires the current edge schema" otherwise). Its endpoints
  /// are resolved source first; an endpoint that is not a live node is `NodeNotFound`, and a
  /// source resolved before a failing destination keeps its new edge node index. The append of
  /// row `kMaxPending + 1` flushes the buffer into a chunk; when that flush fails, the row is
  /// taken out again and the failure returned.
  Result<void> add_edge_row(EdgeFrame row);

  /// Appends the edge `src` -> `dst` of `edge_type` and `direction` as by `add_edge_row`, its
  /// one-row table made in the base edge schema: the reserved columns from the arguments, every
  /// other column, in schema order, from `user_cells` (one-row arrays of their fields' types;
  /// another count is an internal fault). An Arrow failure is `IoError`; the checks of
  /// `EdgeFrame::from_record_batch` and of `add_edge_row` apply. All or nothing.
  Result<void> add_edge(std::string_view src, std::string_view dst, std::string_view edge_type,
                        Direction direction, std::span<const std::shared_ptr<arrow::Array>> user_cells);

  /// Tombstones base edge `edge_row`; deleting a deleted edge succeeds. `EdgeNotFound` (the id in
  /// decimal) past the end of the base edge table.
  Result<void> delete_edge(std::uint32_t edge_row);

  /// Moves live base edge `edge_row` to `src` -> `dst`: `NodeNotFound` for `src`, then `dst`,
  /// when not a live node; then `EdgeNotFound` when the edge is past the end or deleted. The row
  /// with new endpoints (type, direction and attributes kept) is validated and appended as an
  /// added edge, then the old edge is tombstoned; a failure leaves the old edge in place.
  Result<void> update_edge(std::uint32_t edge_row, std::string_view src, std::string_view dst);

  /// Replaces live base edge `edge_row` (`EdgeNotFound` otherwise) by `row`, appended as by
  /// `add_edge_row`; the old edge is tombstoned only once the append succeeded.
  Result<void> update_edge_row(std::uint32_t edge_row, EdgeFrame row);

  // Whole-graph operations.

  /// Flushes the buffer, then gathers every live edge (live base edges, then live chunk edges in
  /// chunk order, per source edge node index) on the process-wide pool and publishes their
  /// outgoing index in `base_csr`. Its node count is `edge_node_count()` and its edge ids are
  /// positions in the gathered list. Changes no node or edge. O(V + E) plus the index build.
  Result<void> compact();

  /// Builds an immutable graph of the live nodes (base node rows in order) and the live edges
  /// (live base edges in row order, then live added edges in order of addition), with the schema
  /// attached and not checked against it. The buffer is flushed first; otherwise the mutable
  /// graph stays as it is, so a caller that is done drops it after success and may go on editing
  /// after a failure. Unedited tables are shared, not copied.
  Result<Weftnet> freeze();

  // Queries.

  /// The live nodes: the base node table itself (shared) when nothing is deleted, else its live
  /// rows. Fails only with an Arrow failure.
  Result<NodeFrame> current_live_node_frame() const;

  /// Whether `id` is a live node.
  bool is_live_node(std::string_view id) const;

  /// The Arrow schema an added edge row must have: the base edge table's, metadata included.
  std::shared_ptr<arrow::Schema> edge_schema() const;

  /// The declared schema taken over from the graph, or null.
  const std::shared_ptr<const Schema>& schema() const { return schema_; }

  /// Number of edge node indices handed out so far (base numbering plus extensions).
  std::uint32_t edge_node_count() const;

  // Snapshot accessors, safe from any thread during edits.

  std::shared_ptr<const NodeFrame> base_nodes() const { return base_nodes_.load(); }
  std::shared_ptr<const EdgeFrame> base_edges() const { return base_edges_.load(); }
  /// The base edge table's outgoing index until the first `compact`, then the latest live index.
  std::shared_ptr<const CsrIndex> base_csr() const { return base_csr_.load(); }
  /// The chunks in order of flushing.
  std::vector<std::shared_ptr<const FrozenEdgeChunk>> frozen_chunks() const;
  std::size_t pending_count() const;

 private:
  struct NodeRemoval;

  /// The edge node index of `id`, or nothing when it has none (not an endpoint, or not live).
  std::optional<std::uint32_t> id_to_local(std::string_view id) const;
  /// The index of `id`, giving a live node without one the next index; `NodeNotFound` for an id
  /// that is not a live node.
  Result<std::uint32_t> resolve_edge_node_idx(std::string_view id);
  /// Resolves the endpoints of `row` (source first) and appends it to the buffer, flushing as
  /// `add_edge_row` says.
  Result<void> append_pending(PendingEdgeRow row);
  /// Freezes the buffer (whose mutex the caller holds) into a chunk appended to the chunk list,
  /// then empties it. A failure leaves buffer and chunks as they were.
  Result<void> flush_pending_locked(std::vector<PendingEdgeRow>& pending);
  /// Flushes the buffer when it holds rows.
  Result<void> flush_pending();
  /// One byte per edge node index below `count`: 1 when the id it numbers is a live node.
  std::vector<std::uint8_t> live_edge_nodes(std::uint32_t count) const;
  /// Everything deleting node `id` changes, prepared without changing anything.
  Result<NodeRemoval> plan_node_removal(std::string_view id) const;
  void commit_node_removal(NodeRemoval removal);
  /// Publishes `nodes` as the base node table, every row live.
  void replace_base_nodes(NodeFrame nodes);

  std::atomic<std::shared_ptr<const NodeFrame>> base_nodes_;
  std::atomic<std::shared_ptr<const CsrIndex>> base_csr_;
  std::atomic<std::shared_ptr<const EdgeFrame>> base_edges_;

  mutable std::mutex pending_mutex_;
  std::vector<PendingEdgeRow> pending_;
  mutable std::shared_mutex frozen_mutex_;
  std::vector<std::shared_ptr<const FrozenEdgeChunk>> frozen_;

  std::shared_ptr<const Schema> schema_;

  // A node is live when the base node table has its id at a row whose byte here is 1.
  std::vector<std::uint8_t> node_live_;
  std::vector<std::uint8_t> edge_live_;

  // Edge node numbering: indices below the base edge table's node count are its own numbering
  // (a byte per index says whether the id still holds it); later ones are handed out here.
  std::vector<std::uint8_t> base_local_held_;
  absl::flat_hash_map<std::string, std::uint32_t> added_id_to_local_;
  std::vector<std::string> added_local_to_id_;
};

}  // namespace quivel
