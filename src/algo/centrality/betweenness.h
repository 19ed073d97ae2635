#pragma once

#include <optional>
#include <string>

#include "algo/fwd.h"
#include "core/base/result.h"
#include "core/table/node_frame.h"

namespace quivel::algo {

struct BetweennessConfig {
  std::optional<std::string> weight_col;  // an edge column of costs; none: every edge is one hop
};

/// `_id | _label | betweenness` (Float64): Brandes' method along outgoing edges (no type filter,
/// direction codes ignored), one single-source pass from every node with edges, breadth-first
/// without a weight column and Dijkstra's method with one (ties within 1e-10). Parallel edges are
/// distinct shortest paths; self-loops are never followed. Raw scores are divided by
/// (n - 1)(n - 2), or by 1 when n = 2, n counting every node; nodes without edges score 0.0.
///
/// Fewer than two nodes, or no edges, give all zeros without looking at the weight column.
/// Otherwise the column is checked (`EdgeWeights::open`) and a pass that meets an unusable
/// weight fails with `EdgeWeights::error_at`; the error reported is that of the lowest-numbered
/// failing source. The passes run on the process-wide pool, a bounded number at a time, and the
/// calling thread adds their scores in ascending source order, so the result does not depend on
/// the number of threads. O(V E) unweighted, O(V E log E) weighted; the incoming index is built.
Result<NodeFrame> betweenness_centrality(const Weftnet& graph, const BetweennessConfig& config);

}  // namespace quivel::algo
