#include "algo/community/louvain.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include <oneapi/tbb/parallel_sort.h>

#include "algo/result_table.h"
#include "core/base/debug_text.h"
#include "core/graph/weftnet.h"

namespace quivel::algo {
namespace {

constexpr double kGainTolerance = 1e-12;

// The working graph of one level: nodes 0 .. L-1, every unordered pair of distinct linked nodes
// once in each of the two adjacency lists with the pair's summed weight, self-loop weights and
// degrees (twice the self-loop weight plus the adjacent weights). All weights are whole numbers,
// so every sum is exact whatever the order of addition.
struct WeightedGraph {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> neighbors;
  std::vector<double> weights;
  std::vector<double> self_loops;
  std::vector<double> degrees;
  double total_weight = 0.0;

  std::uint32_t node_count() const { return static_cast<std::uint32_t>(self_loops.size()); }
};

// A linked pair (smaller node in the high half) and its weight.
struct Pair {
  std::uint64_t key;
  double weight;
};

std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  return (std::uint64_t{a} << 32) | b;
}

// Sums the weights of equal pairs and lays the pairs out as adjacency lists (ascending neighbours).
void set_adjacency(WeightedGraph& graph, std::vector<Pair> pairs) {
  oneapi::tbb::parallel_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
  std::size_t unique = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (unique > 0 && pairs[unique - 1].key == pairs[i].key) {
      pairs[unique - 1].weight += pairs[i].weight;
    } else {
      pairs[unique++] = pairs[i];
    }
  }
  pairs.resize(unique);

  const std::uint32_t n = graph.node_count();
  graph.offsets.assign(std::size_t{n} + 1, 0);
  for (const Pair& pair : pairs) {
    ++graph.offsets[(pair.key >> 32) + 1];
    ++graph.offsets[(pair.key & UINT32_MAX) + 1];
  }
  for (std::uint32_t node = 0; node < n; ++node) graph.offsets[node + 1] += graph.offsets[node];
  std::vector<std::uint64_t> fill(graph.offsets.begin(), graph.offsets.end() - 1);
  graph.neighbors.resize(graph.offsets.back());
  graph.weights.resize(graph.offsets.back());
  for (const Pair& pair : pairs) {
    const auto a = static_cast<std::uint32_t>(pair.key >> 32);
    const auto b = static_cast<std::uint32_t>(pair.key & UINT32_MAX);
    graph.neighbors[fill[a]] = b;
    graph.weights[fill[a]++] = pair.weight;
    graph.neighbors[fill[b]] = a;
    graph.weights[fill[b]++] = pair.weight;
  }
}

WeightedGraph from_weftnet(const Weftnet& graph) {
  const auto rows = node_rows_of_locals(graph);
  const auto& endpoints = graph.edges().endpoint_locals();
  WeightedGraph level;
  level.self_loops.assign(graph.node_count(), 0.0);
  level.degrees.assign(graph.node_count(), 0.0);
  std::vector<Pair> pairs;
  pairs.reserve(endpoints.src.size());
  for (std::size_t row = 0; row < endpoints.src.size(); ++row) {
    const std::uint32_t s = rows[endpoints.src[row]];
    const std::uint32_t d = rows[endpoints.dst[row]];
    if (s == kNoRow || d == kNoRow) continue;  // only in a graph joined without its check
    level.total_weight += 1.0;
    if (s == d) {
      level.self_loops[s] += 1.0;
      level.degrees[s] += 2.0;
    } else {
      pairs.push_back({pair_key(s, d), 1.0});
      level.degrees[s] += 1.0;
      level.degrees[d] += 1.0;
    }
  }
  set_adjacency(level, std::move(pairs));
  return level;
}

// The next level: one node per community id 0 .. k-1.
WeightedGraph compress(const WeightedGraph& graph, const std::vector<std::uint32_t>& ids, std::uint32_t k) {
  WeightedGraph next;
  next.self_loops.assign(k, 0.0);
  next.degrees.assign(k, 0.0);
  next.total_weight = graph.total_weight;
  std::vector<Pair> pairs;
  for (std::uint32_t a = 0; a < graph.node_count(); ++a) {
    const std::uint32_t q = ids[a];
    next.self_loops[q] += graph.self_loops[a];
    next.degrees[q] += graph.degrees[a];
    for (std::uint64_t entry = graph.offsets[a]; entry < graph.offsets[a + 1]; ++entry) {
      const std::uint32_t b = graph.neighbors[entry];
      if (b <= a) continue;
      if (ids[b] == q) {
        next.self_loops[q] += graph.weights[entry];
      } else {
        pairs.push_back({pair_key(q, ids[b]), graph.weights[entry]});
      }
    }
  }
  set_adjacency(next, std::move(pairs));
  return next;
}

// Dense ids by first appearance over `values`.
std::vector<std::uint32_t> renumber(std::span<const std::uint64_t> values, std::uint64_t bound) {
  std::vector<std::uint32_t> dense(bound, UINT32_MAX);
  std::vector<std::uint32_t> ids(values.size());
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint32_t& id = dense[values[i]];
    if (id == UINT32_MAX) id = next++;
    ids[i] = id;
  }
  return ids;
}

struct Phase {
  std::vector<std::uint32_t> ids;  // dense community of every level node
  bool moved = false;
};

std::uint64_t xorshift(std::uint64_t x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

Phase local_moving(const WeightedGraph& graph, std::optional<std::uint64_t>& state, double resolution) {
  const std::uint32_t n = graph.node_count();
  std::vector<std::uint64_t> community(n);
  std::iota(community.begin(), community.end(), std::uint64_t{0});
  std::vector<double> total(graph.degrees);
  const double two_m = 2.0 * std::max(graph.total_weight, 0x1p-52);

  // The candidate weights of one visit: a dense array reset through the list of communities it
  // touched, marked by the visit's number.
  std::vector<double> candidate_weight(n, 0.0);
  std::vector<std::uint64_t> seen_in_visit(n, 0);
  std::vector<std::uint64_t> candidates;
  std::uint64_t visit = 0;
  const auto add_candidate = [&](std::uint64_t q, double weight) {
    if (seen_in_visit[q] != visit) {
      seen_in_visit[q] = visit;
      candidate_weight[q] = 0.0;
      candidates.push_back(q);
    }
    candidate_weight[q] += weight;
  };

  Phase phase;
  std::vector<std::uint32_t> order(n);
  for (bool pass_moved = true; pass_moved;) {
    pass_moved = false;
    std::iota(order.begin(), order.end(), 0u);
    if (state && n >= 2) {
      for (std::uint32_t i = n; i >= 2; --i) {
        *state = xorshift(*state);
        std::swap(order[i - 1], order[*state % i]);
      }
    }
    for (const std::uint32_t v : order) {
      const double k = graph.degrees[v];
      if (k == 0.0) continue;
      const std::uint64_t current = community[v];
      ++visit;
      candidates.clear();
      for (std::uint64_t entry = graph.offsets[v]; entry < graph.offsets[v + 1]; ++entry) {
        add_candidate(community[graph.neighbors[entry]], graph.weights[entry]);
      }
      // Staying is always a candidate. Its link weight is that to the other members only: the
      // node's own self-loop weight stays inside whichever community it joins, so counting it
      // for staying alone would hold every aggregated node (whose self-loop carries its
      // community's inner links) in place and stop the levels from merging anything.
      if (seen_in_visit[current] != visit) add_candidate(current, 0.0);
      total[current] -= k;

      std::uint64_t best = current;
      double best_gain = 0.0;
      for (const std::uint64_t q : candidates) {
        const double gain = candidate_weight[q] - ((total[q] * resolution) * k) / two_m;
        if (gain > best_gain + kGainTolerance || (std::fabs(gain - best_gain) <= kGainTolerance && q < best)) {
          best = q;
          best_gain = gain;
        }
      }
      if (best != current) {
        community[v] = best;
        pass_moved = true;
        phase.moved = true;
      }
      total[community[v]] += k;
    }
  }
  phase.ids = renumber(community, n);
  return phase;
}

}  // namespace

Result<NodeFrame> community_detection(const Weftnet& graph, const CommunityConfig& config) {
  if (!(std::isfinite(config.resolution) && config.resolution > 0.0)) {
    return WNError(WNError::InvalidConfig{"community_detection resolution must be finite and > 0.0, got " +
                                          message_float(config.resolution)});
  }
  const std::uint32_t n = graph.node_count();
  std::vector<std::uint32_t> result(n);
  std::iota(result.begin(), result.end(), 0u);
  if (n == 0 || graph.edge_count() == 0) return u32_result_table(graph.nodes(), "community_id", std::move(result));

  WeightedGraph level = from_weftnet(graph);
  std::vector<std::uint64_t> assignment(n);
  std::iota(assignment.begin(), assignment.end(), std::uint64_t{0});
  std::optional<std::uint64_t> state;
  if (config.seed) state = *config.seed == 0 ? 1 : *config.seed;
  for (;;) {
    Phase phase = local_moving(level, state, config.resolution);
    for (auto& node : assignment) node = phase.ids[node];
    const std::uint32_t k = phase.ids.empty() ? 0 : *std::max_element(phase.ids.begin(), phase.ids.end()) + 1;
    if (!phase.moved || k == level.node_count()) break;
    level = compress(level, phase.ids, k);
  }
  return u32_result_table(graph.nodes(), "community_id", renumber(assignment, n));
}

}  // namespace quivel::algo
