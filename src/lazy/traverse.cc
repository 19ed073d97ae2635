/*
 * Walks a graph from the start nodes one pattern step at a time. Each step expands every node of
 * the current frontier along the edges it accepts, and the nodes reached become the next frontier.
 * Met nodes and walked edges collect in one WalkSets, which build_expand_result turns into the
 * result graph. Start ids without a local row are kept apart as isolated starts.
 */
#include "lazy/traverse.h"

#include <utility>

#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"
#include "core/base/result.h"
#include "core/graph/adjacency.h"
#include "core/graph/weftnet.h"
#include "lazy/expand.h"

namespace quivel::lazy {

Result<Weftnet> traverse_graph(const Weftnet& graph, const NodeFrame& start, const std::vector<PatternStep>& steps,
                               std::optional<std::uint64_t> limit) {
  const EdgeFrame& edges = graph.edges();
  WalkSets met;
  std::vector<std::uint32_t> frontier;
  for (const auto& id : start_ids(start)) {
    // Nodes are tracked by their local row in the edge table. A start id that node_row_idx cannot
    // place never enters the frontier.
    if (const auto local = edges.node_row_idx(id)) {
      // The insert result drops repeated start ids, so each start row enters the frontier once.
      if (met.nodes.insert(*local).second) frontier.push_back(*local);
    } else {
      met.isolated_starts.insert(id);
    }
  }
  for (const auto& step : steps) {
    absl::flat_hash_set<std::uint32_t> reached_set;
    std::vector<std::uint32_t> reached;
    std::vector<std::uint32_t> step_edges;
    const auto accepts_type = [&](std::string_view type) { return edge_type_accepts(step.edge_type, type); };
    const auto take_edge = [&](std::uint32_t neighbor, std::uint32_t edge_row) {
      // reached_set drops repeated neighbors within this step while reached keeps their first-seen
      // order. Every accepted edge is kept, so two edges to one neighbor are both walked.
      if (reached_set.insert(neighbor).second) reached.push_back(neighbor);
      step_edges.push_back(edge_row);
      return true;
    };
    for (const std::uint32_t node : frontier) {
      // Traversal reads no direction codes, so the walk cannot fail.
      (void)walk_adjacent(edges, node, step.direction, {}, accepts_type, take_edge).expect("a walk without codes succeeds");
    }
    // Breaking before the merge leaves the sets as they were after the last step that reached
    // anything.
    if (reached.empty()) break;
    met.edges.insert(step_edges.begin(), step_edges.end());
    met.nodes.insert(reached.begin(), reached.end());
    frontier = std::move(reached);
    // The limit is checked only after a whole step is merged, so the result can hold more than
    // limit nodes.
    if (limit && met.node_count() >= *limit) break;
  }
  return build_expand_result(graph, met);
}

}  // namespace quivel::lazy
