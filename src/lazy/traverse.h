#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/query/fwd.h"
#include "core/query/pattern.h"

namespace quivel::lazy {

/// Applies `steps` one after another from the nodes of `start`: each step moves from the nodes
/// the previous step reached (all of them, even those met earlier) along the edges its edge type
/// accepts in its direction (`Out` outgoing, `In` incoming, `Both` and `None` both; direction
/// codes are not read), and collects the nodes and edges it reaches. A step that reaches nothing
/// ends the traversal; with `limit`, it also ends once a step leaves at least `limit` nodes met.
/// Returns the start nodes, the nodes met and the edges walked as one graph, in the held graph's
/// row order, without a schema. Reads the graph only.
Result<Weftnet> traverse_graph(const Weftnet& graph, const NodeFrame& start, const std::vector<PatternStep>& steps,
                               std::optional<std::uint64_t> limit);

}  // namespace quivel::lazy
