/*
 * Read-only operations on a built partition. `stats` summarises shard sizes and imbalance,
 * `shard_of` looks up an id's shard through the transparent map, and `merge` concatenates every
 * shard and then the boundary edges into one graph, which it validates before returning.
 */
#include "algo/partition/partition.h"

#include <algorithm>

namespace quivel::algo {

PartitionStats PartitionedGraph::stats() const {
  PartitionStats stats;
  stats.n_shards = n_shards;
  for (const Weftnet& shard : shards) {
    stats.nodes_per_shard.push_back(shard.node_count());
    stats.edges_per_shard.push_back(shard.edge_count());
  }
  stats.boundary_edge_count = boundary_edges.num_rows();
  std::uint64_t total = 0;
  for (const std::uint64_t count : stats.nodes_per_shard) total += count;
  // The stored shard count is the divisor, as the statistics promise, not the list's length.
  const double mean = n_shards == 0 ? 0.0 : static_cast<double>(total) / static_cast<double>(n_shards);
  const std::uint64_t largest =
      stats.nodes_per_shard.empty() ? 0 : *std::max_element(stats.nodes_per_shard.begin(), stats.nodes_per_shard.end());
  // Example: shards holding 6, 2 and 1 nodes give a mean of 3 and a ratio of 2.0; a mean of 0
  // yields 1.0 instead of a division by zero.
  stats.imbalance_ratio = mean == 0.0 ? 1.0 : static_cast<double>(largest) / mean;
  return stats;
}

std::optional<std::size_t> PartitionedGraph::shard_of(std::string_view id) const {
  // The lookup takes a view; no string is built for the key.
  const auto found = node_to_shard.find(id);
  if (found == node_to_shard.end()) return std::nullopt;
  return found->second;
}

Result<Weftnet> PartitionedGraph::merge() const {
  if (shards.empty()) return WNError(WNError::InvalidConfig{"cannot merge zero shards"});
  std::vector<const NodeFrame*> node_tables;
  std::vector<const EdgeFrame*> edge_tables;
  for (const Weftnet& shard : shards) {
    node_tables.push_back(&shard.nodes());
    edge_tables.push_back(&shard.edges());
  }
  // Appending the boundary table last puts the shard edges, shard by shard, before all boundary
  // rows.
  edge_tables.push_back(&boundary_edges);
  QV_ASSIGN_OR_RETURN(NodeFrame nodes, NodeFrame::concat(node_tables));
  QV_ASSIGN_OR_RETURN(EdgeFrame edges, EdgeFrame::concat(edge_tables));
  Weftnet graph = Weftnet::make_unchecked(std::move(nodes), std::move(edges));
  // Boundary rows can hold endpoints that were never nodes, so the merged graph is validated and
  // may fail with `DanglingEdge`.
  QV_TRY(graph.validate_edge_endpoints());
  return graph;
}

}  // namespace quivel::algo
