/*
 * Answers path queries between two node ids over the edge table's local indices. `shortest_path`
 * runs a level-by-level search for unit costs or a Dijkstra search for weighted edges; both break
 * ties toward the lower local index. `all_shortest_paths` computes all distances from the source,
 * keeps the predecessors that lie on shortest paths and enumerates the paths depth-first.
 * `has_path` runs a plain breadth-first search over out-neighbours with an optional hop limit.
 * `Pairs` is the shared edge filter: it applies direction and edge type, drops self-loops and
 * checks weights, so an unusable weight met during a search ends it with an error.
 */
#include "algo/paths/shortest_path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "algo/edge_weights.h"
#include "algo/paths/distance_heap.h"
#include "core/graph/adjacency.h"
#include "core/graph/weftnet.h"

namespace quivel::algo {
namespace {

// Distances start at infinity; a node still at this value was never reached.
constexpr double kUnreached = std::numeric_limits<double>::infinity();
constexpr std::uint32_t kNone = UINT32_MAX;

// Both ids are checked even when they are equal, and source is checked first, so a missing source
// is the error reported when both are absent.
Result<void> check_nodes(const Weftnet& graph, std::string_view source, std::string_view destination) {
  for (const std::string_view id : {source, destination}) {
    if (!graph.id_to_row(id)) return WNError(WNError::NodeNotFound{std::string(id)});
  }
  return {};
}

// Converts a path of local indices back to node ids, keeping their order.
IdPath ids_of(const Weftnet& graph, std::span<const std::uint32_t> locals) {
  IdPath ids;
  ids.reserve(locals.size());
  for (const std::uint32_t local : locals) ids.push_back(graph.local_to_id(local));
  return ids;
}

// The pairs a search follows from a node, with their weights.
class Pairs {
 public:
  // `Pairs` holds references to `edges` and `config`, which must outlive it; the weights are moved
  // in. Whether the type filter accepts every type is worked out once here.
  Pairs(const EdgeFrame& edges, const ShortestPathConfig& config, EdgeWeights weights)
      : edges_(edges), config_(config), weights_(std::move(weights)),
        any_type_(std::holds_alternative<EdgeTypeSpec::Any>(config.edge_type.spec)) {}

  bool weighted() const { return weights_.weighted(); }

  // Calls `visit(v, weight)` for every pair (v, edge row) of `u` that the direction and type
  // filter admit, in order, self-loops left out; the first unusable weight ends the walk.
  template <class Visit>
  Result<void> for_each(std::uint32_t u, Visit&& visit) const {
    for (const AdjacentPairs& pairs : adjacent_pairs(edges_, u, config_.direction)) {
      // Only indices present in both the neighbour list and the edge-id list are read.
      const std::size_t count = std::min(pairs.neighbors.size(), pairs.edge_ids.size());
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = pairs.neighbors[i];
        const std::uint32_t row = pairs.edge_ids[i];
        // Self-loops are skipped because they cannot shorten a path and would make a node its own
        // predecessor.
        if (v == u) continue;
        if (!any_type_ && !edge_type_accepts(config_.edge_type, edges_.edge_type_at(row))) continue;
        double weight = 1.0;
        if (weights_.weighted()) {
          weight = weights_.at(row);
          // A weight is read only after the edge passes the type filter, so a bad value on a
          // filtered-out edge raises nothing.
          if (!EdgeWeights::usable(weight)) return weights_.error_at(row);
        }
        visit(v, weight);
      }
    }
    return {};
  }

 private:
  const EdgeFrame& edges_;
  const ShortestPathConfig& config_;
  EdgeWeights weights_;
  bool any_type_;
};

// The path from `source` to `target` along single predecessors, which form a forest.
std::vector<std::uint32_t> reconstruct_path(std::span<const std::uint32_t> predecessor, std::uint32_t source,
                                            std::uint32_t target) {
  std::vector<std::uint32_t> path{target};
  while (path.back() != source && predecessor[path.back()] != kNone) path.push_back(predecessor[path.back()]);
  std::reverse(path.begin(), path.end());
  return path;
}

// With unit costs the heap settles whole levels in index order, so a node's predecessor is its
// lowest-numbered neighbour on the level before; a level-by-level search finds the same path
// without a heap. It stops once the level that reaches the target is complete.
Result<std::optional<std::vector<std::uint32_t>>> single_by_levels(const Pairs& pairs, std::uint32_t node_count,
                                                                   std::uint32_t source, std::uint32_t target) {
  std::vector<std::uint32_t> level(node_count, kNone);
  std::vector<std::uint32_t> predecessor(node_count, kNone);
  std::vector<std::uint32_t> frontier{source};
  std::vector<std::uint32_t> next;
  level[source] = 0;
  // The search stops once the level that reaches the target is fully scanned, so every same-depth
  // predecessor candidate of the target has been seen.
  for (std::uint32_t depth = 1; !frontier.empty() && level[target] == kNone; ++depth) {
    next.clear();
    for (const std::uint32_t u : frontier) {
      QV_TRY(pairs.for_each(u, [&](std::uint32_t v, double) {
        if (level[v] == kNone) {
          level[v] = depth;
          predecessor[v] = u;
          next.push_back(v);
        } else if (level[v] == depth && u < predecessor[v]) {
          predecessor[v] = u;
        }
      }));
    }
    std::swap(frontier, next);
  }
  // An empty optional means the target is unreachable, as distinct from an error.
  if (level[target] == kNone) return std::optional<std::vector<std::uint32_t>>{};
  return std::optional{reconstruct_path(predecessor, source, target)};
}

// Whether `node` lies on the predecessor chain that starts at `from`.
bool on_chain(std::span<const std::uint32_t> predecessor, std::uint32_t from, std::uint32_t node) {
  // The walk ends because the cycle check below keeps the predecessor links cycle-free.
  for (std::uint32_t x = from; x != kNone; x = predecessor[x]) {
    if (x == node) return true;
  }
  return false;
}

Result<std::optional<std::vector<std::uint32_t>>> dijkstra_single(const Pairs& pairs, std::uint32_t node_count,
                                                                  std::uint32_t source, std::uint32_t target) {
  std::vector<double> distance(node_count, kUnreached);
  std::vector<std::uint32_t> predecessor(node_count, kNone);
  std::vector<bool> settled(node_count, false);
  DistanceHeap heap;
  distance[source] = 0.0;
  heap.push({0.0, source});
  while (!heap.empty()) {
    const auto [d, u] = heap.top();
    heap.pop();
    // A target popped from the heap has its final distance, so the search ends before any further
    // relaxing.
    if (u == target) return std::optional{reconstruct_path(predecessor, source, target)};
    // Lazy deletion: an entry worse than the recorded distance by more than the tolerance is stale
    // and skipped.
    if (d > distance[u] + kDistanceEpsilon) continue;
    settled[u] = true;
    QV_TRY(pairs.for_each(u, [&](std::uint32_t v, double weight) {
      const double nd = weight + d;
      // An improvement must beat the recorded distance by more than the tolerance. A tie within
      // the tolerance only moves the predecessor to a lower index, e.g. v at 3.0 via node 7 and u
      // = 4 also giving 3.0 makes 4 the predecessor, with no new heap entry. The check for an
      // existing predecessor keeps ties from giving one to the source.
      const bool improves = distance[v] - kDistanceEpsilon > nd;
      const bool tie = !improves && std::fabs(nd - distance[v]) < kDistanceEpsilon && predecessor[v] != kNone &&
                       u < predecessor[v];
      if (!improves && !tie) return;
      // Only a settled node can be an ancestor of u, and only zero-cost edges lead back to one;
      // pointing it at u would close a cycle of predecessors.
      if (settled[v] && on_chain(predecessor, u, v)) return;
      predecessor[v] = u;
      if (improves) {
        distance[v] = nd;
        heap.push({nd, v});
      }
    }));
  }
  // The heap ran dry without popping the target, so the target is unreachable.
  return std::optional<std::vector<std::uint32_t>>{};
}

// Every reachable node's distance: by levels when unweighted, else Dijkstra without early stop.
Result<std::vector<double>> all_distances(const Pairs& pairs, std::uint32_t node_count, std::uint32_t source) {
  std::vector<double> distance(node_count, kUnreached);
  distance[source] = 0.0;
  if (!pairs.weighted()) {
    std::vector<std::uint32_t> frontier{source};
    std::vector<std::uint32_t> next;
    // The depth is kept as a double so it can be stored straight into the distance array.
    for (double depth = 1.0; !frontier.empty(); depth += 1.0) {
      next.clear();
      for (const std::uint32_t u : frontier) {
        QV_TRY(pairs.for_each(u, [&](std::uint32_t v, double) {
          // In a level-by-level search, the first visit fixes the distance.
          if (distance[v] != kUnreached) return;
          distance[v] = depth;
          next.push_back(v);
        }));
      }
      std::swap(frontier, next);
    }
    return distance;
  }
  DistanceHeap heap;
  heap.push({0.0, source});
  while (!heap.empty()) {
    const auto [d, u] = heap.top();
    heap.pop();
    // The same stale-entry skip as in the single search; this loop runs until every reachable node
    // is settled.
    if (d > distance[u] + kDistanceEpsilon) continue;
    QV_TRY(pairs.for_each(u, [&](std::uint32_t v, double weight) {
      if (distance[v] - kDistanceEpsilon > weight + d) {
        distance[v] = weight + d;
        heap.push({weight + d, v});
      }
    }));
  }
  return distance;
}

// Depth-first over the predecessor lists from the target back to the source, with an explicit
// stack (paths can be long) and a mark per node on the current path, so that predecessors made
// cyclic by zero-cost edges never repeat a node.
std::vector<std::vector<std::uint32_t>> enumerate_paths(const std::vector<std::vector<std::uint32_t>>& predecessors,
                                                        std::uint32_t source, std::uint32_t target) {
  std::vector<std::vector<std::uint32_t>> paths;
  std::vector<std::uint32_t> path{target};
  // Each stack frame holds the index of the next predecessor to try for the node at the same depth
  // of `path`.
  std::vector<std::size_t> next_predecessor{0};
  std::vector<bool> on_path(predecessors.size(), false);
  on_path[target] = true;
  const auto retreat = [&] {
    on_path[path.back()] = false;
    path.pop_back();
    next_predecessor.pop_back();
  };
  while (!path.empty()) {
    const std::uint32_t last = path.back();
    if (last == source) {
      // On reaching the source, the path is copied reversed into source-first order; retreating
      // then continues the search.
      paths.emplace_back(path.rbegin(), path.rend());
      retreat();
      continue;
    }
    std::size_t& next = next_predecessor.back();
    if (next == predecessors[last].size()) {
      retreat();
      continue;
    }
    const std::uint32_t p = predecessors[last][next++];
    // A predecessor already on the current path is skipped, so a cycle among zero-cost
    // predecessors can neither repeat a node nor loop forever.
    if (on_path[p]) continue;
    on_path[p] = true;
    path.push_back(p);
    next_predecessor.push_back(0);
  }
  return paths;
}

}  // namespace

Result<std::optional<IdPath>> shortest_path(const Weftnet& graph, std::string_view source, std::string_view destination,
                                            const ShortestPathConfig& config) {
  QV_TRY(check_nodes(graph, source, destination));
  QV_ASSIGN_OR_RETURN(auto weights, EdgeWeights::open(graph.edges(), config.weight_col));
  // Equal ids yield a one-node path even for a node without edges, but only after the weight
  // column has been checked, so a bad column still fails here.
  if (source == destination) return std::optional{IdPath{graph.row_to_id(*graph.id_to_row(source))}};
  const auto s = graph.id_to_local(source);
  const auto t = graph.id_to_local(destination);
  // A node without edges has no local index; when the two ids differ, such a node can have no
  // path.
  if (!s || !t) return std::optional<IdPath>{};
  const Pairs pairs(graph.edges(), config, std::move(weights));
  // Searches are sized by the edge table's local numbering, not by the number of node rows.
  const std::uint32_t node_count = graph.edges().node_count();
  QV_ASSIGN_OR_RETURN(const auto path, pairs.weighted() ? dijkstra_single(pairs, node_count, *s, *t)
                                                        : single_by_levels(pairs, node_count, *s, *t));
  if (!path) return std::optional<IdPath>{};
  return std::optional{ids_of(graph, *path)};
}

Result<std::vector<IdPath>> all_shortest_paths(const Weftnet& graph, std::string_view source,
                                               std::string_view destination, const ShortestPathConfig& config) {
  QV_TRY(check_nodes(graph, source, destination));
  QV_ASSIGN_OR_RETURN(auto weights, EdgeWeights::open(graph.edges(), config.weight_col));
  if (source == destination) return std::vector<IdPath>{IdPath{graph.row_to_id(*graph.id_to_row(source))}};
  const auto s = graph.id_to_local(source);
  const auto t = graph.id_to_local(destination);
  if (!s || !t) return std::vector<IdPath>{};
  const Pairs pairs(graph.edges(), config, std::move(weights));
  const std::uint32_t node_count = graph.edges().node_count();
  QV_ASSIGN_OR_RETURN(const auto distance, all_distances(pairs, node_count, *s));
  // An unreachable destination gives an empty list rather than an error.
  if (distance[*t] == kUnreached) return std::vector<IdPath>{};

  // Every node's predecessors on shortest paths, ascending and distinct (parallel edges add one).
  std::vector<std::vector<std::uint32_t>> predecessors(node_count);
  // Because u ascends, each list is ascending; parallel edges from one u arrive within the same
  // `for_each` call, so checking only the last entry removes every duplicate.
  for (std::uint32_t u = 0; u < node_count; ++u) {
    if (distance[u] == kUnreached) continue;
    QV_TRY(pairs.for_each(u, [&](std::uint32_t v, double weight) {
      auto& list = predecessors[v];
      if (std::fabs(weight + distance[u] - distance[v]) < kDistanceEpsilon && (list.empty() || list.back() != u)) {
        list.push_back(u);
      }
    }));
  }
  std::vector<IdPath> paths;
  for (const auto& path : enumerate_paths(predecessors, *s, *t)) paths.push_back(ids_of(graph, path));
  return paths;
}

Result<bool> has_path(const Weftnet& graph, std::string_view source, std::string_view destination,
                      std::optional<std::uint64_t> max_hops) {
  QV_TRY(check_nodes(graph, source, destination));
  // Equal ids count as connected once both are known to exist, whatever `max_hops` is.
  if (source == destination) return true;
  const auto s = graph.id_to_local(source);
  const auto t = graph.id_to_local(destination);
  // `max_hops == 0` holds only for a contained zero; a missing limit means the search is
  // unbounded.
  if (!s || !t || max_hops == 0) return false;
  const EdgeFrame& edges = graph.edges();
  std::vector<bool> visited(edges.node_count(), false);
  std::vector<std::uint32_t> frontier{*s};
  std::vector<std::uint32_t> next;
  visited[*s] = true;
  for (std::uint64_t depth = 1; !frontier.empty(); ++depth) {
    next.clear();
    for (const std::uint32_t u : frontier) {
      // Only outgoing edges are followed, with no type filter and no weights.
      for (const std::uint32_t v : edges.out_neighbors(u)) {
        // The target is tested before the visited check, so it is found on the first edge that
        // reaches it.
        if (v == *t) return true;
        if (visited[v]) continue;
        visited[v] = true;
        next.push_back(v);
      }
    }
    // With `max_hops` = 2, depth 1 scans the source's neighbours, depth 2 scans theirs, and the
    // search then stops.
    if (max_hops && depth == *max_hops) break;
    std::swap(frontier, next);
  }
  return false;
}

}  // namespace quivel::algo
