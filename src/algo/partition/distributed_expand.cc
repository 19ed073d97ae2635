#include "algo/partition/partition.h"

#include <algorithm>

#include <absl/container/flat_hash_set.h>

#include "core/base/internal_fault.h"

namespace quivel::algo {
namespace {

using IdSet = absl::flat_hash_set<std::string_view>;

bool follows_out(Direction direction) { return direction != Direction::In; }
bool follows_in(Direction direction) { return direction != Direction::Out; }

/// Calls `reach(far_id, row)` for every row of `edges`, in row order, that `edge_type` admits and
/// whose near endpoint is in `from`, following the out rule before the in rule.
template <class Reach>
void scan_edges(const EdgeFrame& edges, const EdgeTypeSpec& edge_type, Direction direction, const IdSet& from,
                Reach reach) {
  const bool any_type = std::holds_alternative<EdgeTypeSpec::Any>(edge_type.spec);
  const auto& endpoints = edges.endpoint_locals();
  for (std::uint32_t row = 0; row < edges.num_rows(); ++row) {
    if (!any_type && !edge_type_accepts(edge_type, edges.edge_type_at(row))) continue;
    const std::string_view src = edges.node_id_at(endpoints.src[row]);
    const std::string_view dst = edges.node_id_at(endpoints.dst[row]);
    if (follows_out(direction) && from.contains(src)) reach(dst, row);
    if (follows_in(direction) && from.contains(dst)) reach(src, row);
  }
}

}  // namespace

// Ids are held as views: into `seed_ids`, which outlive the call, and into the shards' and the
// boundary table's endpoint columns, which live as long as this graph.
Result<Expansion> PartitionedGraph::distributed_expand(std::span<const std::string> seed_ids,
                                                       const EdgeTypeSpec& edge_type, std::uint32_t hops,
                                                       Direction direction) const {
  IdSet frontier(seed_ids.begin(), seed_ids.end());
  IdSet visited = frontier;
  absl::flat_hash_set<std::uint32_t> recorded_rows;
  std::vector<IdSet> frontier_of_shard(shards.size());
  // The shard holding a node id, or none for an id that is no node.
  const auto owner = [&](std::string_view id) {
    const auto shard = shard_of(id);
    QV_CHECK(!shard || *shard < shards.size(), "node mapped to a shard that does not exist");
    return shard;
  };
  for (std::uint32_t hop = 0; hop < hops; ++hop) {
    IdSet next;
    const auto visit = [&](std::string_view id) {
      if (visited.insert(id).second) next.insert(id);
    };
    for (auto& part : frontier_of_shard) part.clear();
    for (const std::string_view id : frontier) {
      if (const auto shard = owner(id)) frontier_of_shard[*shard].insert(id);
    }
    for (std::size_t shard = 0; shard < shards.size(); ++shard) {
      if (frontier_of_shard[shard].empty()) continue;
      // Shard scans test the shard's frontier, never `visited`, so visiting at once is the same
      // as collecting first.
      scan_edges(shards[shard].edges(), edge_type, direction, frontier_of_shard[shard],
                 [&](std::string_view id, std::uint32_t) { visit(id); });
    }
    // The boundary scan sees `visited` as it stood before the scan: every row reaching a node
    // new to it is recorded, even several rows reaching the same node.
    std::vector<std::string_view> reached;
    scan_edges(boundary_edges, edge_type, direction, frontier, [&](std::string_view id, std::uint32_t row) {
      if (visited.contains(id)) return;
      reached.push_back(id);
      recorded_rows.insert(row);
    });
    for (const std::string_view id : reached) visit(id);
    if (next.empty()) break;
    frontier = std::move(next);
  }

  std::vector<std::vector<std::string>> ids_of_shard(shards.size());
  for (const std::string_view id : visited) {
    if (const auto shard = owner(id)) ids_of_shard[*shard].emplace_back(id);
  }
  std::vector<Weftnet> parts;
  parts.reserve(shards.size());
  for (std::size_t shard = 0; shard < shards.size(); ++shard) {
    QV_ASSIGN_OR_RETURN(Weftnet part, shards[shard].subgraph(ids_of_shard[shard]));
    parts.push_back(std::move(part));
  }
  std::vector<const NodeFrame*> node_tables;
  std::vector<const EdgeFrame*> edge_tables;
  for (const Weftnet& part : parts) {
    node_tables.push_back(&part.nodes());
    edge_tables.push_back(&part.edges());
  }
  QV_ASSIGN_OR_RETURN(NodeFrame nodes, NodeFrame::concat(node_tables));
  std::vector<std::uint32_t> boundary_rows(recorded_rows.begin(), recorded_rows.end());
  std::sort(boundary_rows.begin(), boundary_rows.end());
  QV_ASSIGN_OR_RETURN(EdgeFrame boundary_part, boundary_edges.keep_rows(boundary_rows));
  edge_tables.push_back(&boundary_part);
  QV_ASSIGN_OR_RETURN(EdgeFrame edges, EdgeFrame::concat(edge_tables));
  return Expansion{std::move(nodes), std::move(edges)};
}

}  // namespace quivel::algo
