/*
 * Draws a hop-by-hop neighbour sample from seed ids. The configuration is checked first. Seeds
 * enter through `SampleBuilder`, which lists each node once with its node-table row. Each hop then
 * lists every frontier node's candidate edges, draws positions among them, and records one edge
 * per pick. Each picked neighbour is queued for the next hop. `frontier` and `next` trade places
 * after every hop until the hops run out or nothing is left to expand.
 */
#include "algo/sampling/neighbor_sampling.h"

#include <algorithm>
#include <numeric>

#include <absl/container/flat_hash_set.h>

#include "algo/sampling/thread_random.h"
#include "core/graph/adjacency.h"
#include "core/graph/weftnet.h"

namespace quivel::algo {
namespace {

WNError invalid_config(std::string message) { return WNError(WNError::InvalidConfig{std::move(message)}); }

/// The sample under construction: the result lists and the set of nodes already listed.
class SampleBuilder {
 public:
  explicit SampleBuilder(const Weftnet& graph) : graph_(graph) {}

  /// Lists `local` unless it is listed already; says whether it was new.
  bool take(std::uint32_t local) {
    // `insert` reports false for a node already in the set, so a repeated node adds no second
    // entry to `node_indices`.
    if (!taken_.insert(local).second) return false;
    const auto row = graph_.id_to_row(graph_.local_to_id(local));
    QV_CHECK(row.has_value(), "EdgeFrame local node indices must map back to NodeFrame rows");
    sample_.node_indices.push_back(local);
    sample_.node_row_ids.push_back(*row);
    return true;
  }

  void add_edge(std::uint32_t from, const Candidate& candidate) {
    sample_.edge_src.push_back(from);
    sample_.edge_dst.push_back(candidate.neighbor);
    sample_.edge_row_ids.push_back(candidate.edge_row);
    // The edge is recorded even when the neighbour is already listed, so edges can repeat while
    // nodes cannot.
    take(candidate.neighbor);
  }

  std::size_t edge_count() const { return sample_.edge_src.size(); }
  // Only callable on an rvalue, so the builder gives up its lists instead of copying them.
  SampledSubgraph finish() && { return std::move(sample_); }

 private:
  const Weftnet& graph_;
  absl::flat_hash_set<std::uint32_t> taken_;
  SampledSubgraph sample_;
};

}  // namespace

Result<void> validate_sampling_config(const SamplingConfig& config) {
  // Example: `hops` 3 with `fan_out` {5, 5} fails here, since hop 2 would have no fan-out.
  if (config.fan_out.size() < config.hops) {
    return invalid_config("sample_neighbors requires fan_out.len() >= hops (got fan_out.len() = " +
                          std::to_string(config.fan_out.size()) + ", hops = " + std::to_string(config.hops) + ")");
  }
  // Only the active prefix is checked, so `fan_out` {5, 0} with `hops` 1 passes.
  const auto active = std::span(config.fan_out).first(config.hops);
  if (std::find(active.begin(), active.end(), std::size_t{0}) != active.end()) {
    return invalid_config("sample_neighbors fan_out entries for active hops must be > 0");
  }
  return {};
}

void filtered_neighbor_candidates_with_spec(const Weftnet& graph, std::uint32_t node, Direction direction,
                                            const EdgeTypeSpec& edge_type, std::vector<Candidate>& out) {
  out.clear();
  if (direction == Direction::None) return;
  const EdgeFrame& edges = graph.edges();
  const auto lists = adjacent_pairs(edges, node, direction);
  for (std::size_t list = 0; list < lists.size(); ++list) {
    const AdjacentPairs& pairs = lists[list];
    for (std::size_t i = 0; i < pairs.neighbors.size(); ++i) {
      // Under Both the only edge on both lists is a self-loop, already taken from the outgoing one.
      if (list == 1 && pairs.neighbors[i] == node) continue;
      out.push_back({pairs.neighbors[i], pairs.edge_ids[i]});
    }
  }
  // The type filter is skipped for `Any`, so no edge type is read. `erase_if` keeps the CSR order
  // of the survivors.
  if (!std::holds_alternative<EdgeTypeSpec::Any>(edge_type.spec)) {
    std::erase_if(out, [&](const Candidate& c) { return !edge_type_accepts(edge_type, edges.edge_type_at(c.edge_row)); });
  }
}

std::vector<std::size_t> sampled_neighbor_positions(std::size_t n, std::size_t f, bool replace,
                                                    std::mt19937_64& generator) {
  if (n == 0 || f == 0) return {};
  if (replace) {
    std::vector<std::size_t> positions(f);
    for (auto& position : positions) position = uniform_below(generator, n);
    return positions;
  }
  // Without replacement and `f` >= `n`, every candidate is taken once: `n` 3 with `f` 10 gives {0,
  // 1, 2}.
  if (f >= n) {
    std::vector<std::size_t> positions(n);
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    return positions;
  }
  return sample_distinct(generator, n, f);
}

Result<SampledSubgraph> sample_neighbors(const Weftnet& graph, std::span<const std::string> seeds,
                                         const SamplingConfig& config) {
  QV_TRY(validate_sampling_config(config));
  SampleBuilder sample(graph);
  std::vector<std::uint32_t> frontier;
  for (const std::string& seed : seeds) {
    if (!graph.id_to_row(seed)) return WNError(WNError::NodeNotFound{seed});
    // A node row whose id has no local index has no edges, so it is not listed and not expanded.
    const auto local = graph.id_to_local(seed);
    if (local && sample.take(*local)) frontier.push_back(*local);
  }
  // With no frontier or no hops, the sample is only the listed seeds.
  if (frontier.empty() || config.hops == 0) return std::move(sample).finish();

  std::mt19937_64& generator = thread_generator();
  std::vector<Candidate> candidates;
  std::vector<std::uint32_t> next;
  for (std::size_t hop = 0; hop < config.hops && !frontier.empty(); ++hop) {
    const std::size_t fan_out = config.fan_out[hop];
    next.clear();
    for (const std::uint32_t node : frontier) {
      filtered_neighbor_candidates_with_spec(graph, node, config.direction, config.edge_type, candidates);
      // Checked before drawing, so a huge fan-out with replacement allocates nothing for itself.
      const std::size_t picks = candidates.empty() ? 0
                                : config.replace   ? fan_out
                                                   : std::min(fan_out, candidates.size());
      // Written as a subtraction so the sum cannot overflow. This check keeps the edge count at or
      // under the limit, so the subtraction never wraps.
      if (picks > kMaxSampledEdges - sample.edge_count()) {
        return invalid_config("sample_neighbors would sample more than " + std::to_string(kMaxSampledEdges) +
                              " edges");
      }
      // The number of positions drawn equals `picks` in every case: `f` with replacement, `min(f,
      // n)` without, none when `n` is 0.
      for (const std::size_t position :
           sampled_neighbor_positions(candidates.size(), fan_out, config.replace, generator)) {
        sample.add_edge(node, candidates[position]);
        next.push_back(candidates[position].neighbor);
      }
    }
    // Swapping keeps the capacity of both buffers for the next hop.
    std::swap(frontier, next);
  }
  return std::move(sample).finish();
}

}  // namespace quivel::algo
