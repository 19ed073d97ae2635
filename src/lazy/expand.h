#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <arrow/type_fwd.h>

#include "core/graph/adjacency.h"
#include "core/graph/direction.h"
#include "core/query/fwd.h"
#include "core/query/edge_type_spec.h"
#include "core/query/plan.h"
#include "lazy/fwd.h"

namespace quivel::lazy {

/// What a walk over the held graph has met: nodes in the edge table's local numbering, the start
/// nodes that are no endpoint of any edge (reached, but with nothing to walk), and edge rows.
/// Plain sets owned by one walk; merging the sets of walks from disjoint seed chunks gives the
/// sets of one walk from all the seeds.
struct WalkSets {
  absl::flat_hash_set<std::string> isolated_starts;
  absl::flat_hash_set<std::uint32_t> nodes;
  absl::flat_hash_set<std::uint32_t> edges;

  std::uint64_t node_count() const { return isolated_starts.size() + nodes.size(); }
  void merge(WalkSets other);
};

/// The node-table rows of an edge table's local indices, each looked up on first use and then
/// remembered: walks that come back to the same nodes many times pay one id lookup per node.
/// Holds one entry per local index; belongs to one operation on one thread.
class LocalNodeRows {
 public:
  explicit LocalNodeRows(const Weftnet& graph);

  /// The node row of local index `local` (below the edge table's node count); `NodeNotFound`
  /// for an endpoint that is no node.
  Result<std::uint32_t> row(std::uint32_t local);

 private:
  const Weftnet& graph_;
  std::optional<std::span<const std::uint32_t>> rows_;
};

/// The start ids of a walk: the `_id` values of `nodes` in row order, copied out.
std::vector<std::string> start_ids(const NodeFrame& nodes);

/// Walks up to `expand.hops` hops from `seeds` along edges that `expand.edge_type` accepts in
/// `expand.direction`, breadth first, and returns every node reached (the seeds included, each
/// once) and every edge taken. An edge is taken whenever its far end is admitted, even when that
/// node was reached before, so edges among reached nodes that were walked are kept and edges
/// that were not walked are not.
///
/// Under `Out` an edge is followed only when its `_direction` code is 0 or 2 (1 and 3 are passed
/// over); under `In` an incoming edge coded 0, 1 or 2 is followed and 3 passed over; any other
/// code met under `Out` or `In` is `InvalidDirection`. `Both` and `None` walk outgoing then
/// incoming pairs without reading codes. The pre-filter must hold for a neighbour before it or
/// its edge is recorded (evaluated on the neighbour's node row, every time it is met; a value that
/// is not a boolean is `TypeMismatch` "node pre_filter must evaluate to bool, got {}", and a
/// neighbour without a node row `NodeNotFound`); seeds are never tested. With `limit`, the walk stops right after the
/// recorded edge that brings the node count (seeds included) to at least `limit`.
///
/// The edge table must carry an Int8 `_direction` column (`MissingReservedColumn`,
/// `ReservedColumnType` otherwise), checked even for 0 hops. Seeds are walked in the given
/// order, each hop's new nodes in discovery order, so a limit cuts the walk deterministically.
/// Reads the graph only and keeps its state private: any number of walks may run at once.
Result<WalkSets> expand_graph_raw(const Weftnet& graph, std::span<const std::string> seeds,
                                  const LogicalPlan::Expand& expand, std::optional<std::uint64_t> limit);

/// The graph of a walk: the met nodes in the held graph's node row order and the met edges in its
/// edge row order, all columns, without a schema. Errors of the table operations unchanged.
Result<Weftnet> build_expand_result(const Weftnet& graph, const WalkSets& sets);

/// `expand_graph_raw` from the ids of `start`, then `build_expand_result`.
Result<Weftnet> expand_graph(const Weftnet& graph, const NodeFrame& start, const LogicalPlan::Expand& expand,
                             std::optional<std::uint64_t> limit);

}  // namespace quivel::lazy
