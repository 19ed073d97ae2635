#pragma once

#include "algo/fwd.h"
#include "core/base/result.h"
#include "core/graph/direction.h"
#include "core/table/node_frame.h"

namespace quivel::algo {

/// `_id | _label | degree_centrality` (Float64): each node's count of CSR entries divided by the
/// other nodes' count: out / (n - 1) under `Out`, in / (n - 1) under `In`, (out + in) / (2n - 2)
/// under `Both` and `None`. Every parallel edge counts, a self-loop once each way; a value can
/// pass 1. A graph of fewer than two nodes, and a node without edges, score 0.0. O(V + E); the
/// incoming index is built on first use unless the direction is `Out`.
Result<NodeFrame> degree_centrality(const Weftnet& graph, Direction direction);

}  // namespace quivel::algo
