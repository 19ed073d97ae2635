#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "algo/fwd.h"
#include "core/base/result.h"
#include "core/table/node_frame.h"

namespace quivel::algo {

struct PageRankConfig {
  std::optional<std::string> weight_col;  // an edge column of link weights; none: every link weighs 1.0
  double damping = 0.85;                  // strictly inside (0, 1)
  std::uint64_t max_iter = 100;           // at least 1
  double epsilon = 1e-6;                  // stop once the L1 change of an iteration is below it; > 0
};

/// `_id | _label | pagerank` (Float64) by power iteration over node rows: every edge row is one
/// link from `_src` to `_dst` (direction codes and types ignored; parallel links stay separate,
/// a self-loop feeds its own node). Each iteration gives every node (dangling × d) / n +
/// (1 - d) / n, then adds ((score[s] × d) × w) / outsum[s] for each incoming link in edge row
/// order; a dangling node has an out-weight sum of exactly 0.0. It stops when the change is below
/// epsilon or after max_iter iterations; no normalisation follows. Scores start at 1 / n.
///
/// Checks, in order: damping strictly inside (0, 1) (NaN refused), else `InvalidConfig` "damping
/// must be in (0.0, 1.0), got {}"; max_iter > 0, else "max_iter must be > 0"; epsilon > 0 (NaN
/// refused), else "epsilon must be > 0.0, got {}"; then the weight column (`EdgeWeights::open`),
/// also for a graph without nodes; then, in edge row order, every weight (`EdgeWeights::error_at`
/// in the PageRank wording). O(V + E) per iteration; the per-node sums run in parallel on the
/// pool, each node's in one fixed order, so results do not depend on the number of threads.
Result<NodeFrame> pagerank(const Weftnet& graph, const PageRankConfig& config);

}  // namespace quivel::algo
