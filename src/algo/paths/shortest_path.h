#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algo/fwd.h"
#include "core/base/result.h"
#include "core/graph/direction.h"
#include "core/query/edge_type_spec.h"

namespace quivel::algo {

/// The edges a path search may use and what they cost.
struct ShortestPathConfig {
  std::optional<std::string> weight_col;  // an edge column of costs; none: every edge costs 1.0
  EdgeTypeSpec edge_type;                 // which `_type`s may be followed
  Direction direction = Direction::Out;   // Out, In, or Both/None: outgoing then incoming pairs
};

/// A path of node ids from source to destination, both included; views into the graph's id
/// columns, valid while the graph's tables live.
using IdPath = std::vector<std::string_view>;

// The path searches run on the edge table's local numbering and follow the edges the direction
// and type filter admit, in CSR order; the stored `_direction` codes play no part. Distances are
// compared with a tolerance of 1e-10. Checks, in order: the source, then the destination, must be
// a node (`NodeNotFound`); then the weight column (`EdgeWeights::open`). Equal ids give the path
// of the source alone (no weight read); a node without edges reaches nothing. Weights are read
// only for the edges a search examines: a null, non-finite or negative one ends it with the
// `EdgeWeights::error_at` error. Self-loops are never followed (they cannot shorten a path, and
// a zero-cost one would make a node its own predecessor). Read-only; the incoming index is built
// on first use under `In`, `Both` and `None`.

/// One least-cost path, or nothing when the destination cannot be reached. Dijkstra's method
/// (a breadth-first search when unweighted) that stops when the destination is settled. Among
/// equal-cost paths, each node's predecessor is the lowest-numbered one among those settled
/// before the destination; a tie is never taken when it would close a cycle of zero-cost edges.
Result<std::optional<IdPath>> shortest_path(const Weftnet& graph, std::string_view source, std::string_view destination,
                                            const ShortestPathConfig& config);

/// Every least-cost path, depth-first from the destination backwards with the lower-numbered
/// predecessor first at every step; empty when the destination cannot be reached. Settles every
/// reachable node first, so a bad weight anywhere in reach is an error. No path repeats a node
/// (zero-cost cycles are cut). The number of paths can grow exponentially with the graph.
Result<std::vector<IdPath>> all_shortest_paths(const Weftnet& graph, std::string_view source,
                                               std::string_view destination, const ShortestPathConfig& config);

/// Whether the destination can be reached along outgoing edges within `max_hops` edges (no limit
/// when absent). Equal ids are true whatever the limit; a limit of 0 is otherwise false. Checks
/// the source, then the destination, for `NodeNotFound`. Level-by-level breadth-first search.
Result<bool> has_path(const Weftnet& graph, std::string_view source, std::string_view destination,
                      std::optional<std::uint64_t> max_hops);

}  // namespace quivel::algo
