#pragma once

#include <cstdint>
#include <vector>

#include "algo/fwd.h"
#include "core/base/result.h"
#include "core/graph/weftnet.h"

namespace quivel::algo {

/// Weakly connected components: two nodes share a component when a chain of edges joins them,
/// whatever the edges' orientation. Components are numbered densely from 0 in order of their
/// lowest node row, so node row 0 is in component 0; a node without edges is a component of its
/// own.
struct ComponentLabels {
  std::vector<std::uint32_t> component_of_row;  // per node row
  std::uint32_t count = 0;
};

/// The component of every node row. Never fails; an empty graph has no components. O(V + E)
/// (one union-find pass over the edge rows' endpoints and one id lookup per endpoint node); reads
/// the graph only and builds no index.
ComponentLabels compute_components(const Weftnet& graph);

/// `_id | _label | component_id` (UInt32), one row per node in node row order.
Result<NodeFrame> connected_components(const Weftnet& graph);

/// The subgraph of the component with the most nodes, ties going to the lower component number:
/// its nodes in row order and every edge between them. An empty graph gives an empty graph.
/// Errors of the table operations pass through.
Result<Weftnet> largest_connected_component(const Weftnet& graph);

}  // namespace quivel::algo
