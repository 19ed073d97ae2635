#include "algo/sampling/random_walk.h"

#include <algorithm>
#include <optional>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "algo/sampling/neighbor_sampling.h"
#include "algo/sampling/thread_random.h"
#include "core/base/internal_fault.h"
#include "core/graph/weftnet.h"
#include "core/table/edge_frame.h"

namespace quivel::algo {
namespace {

// A walk list is sized for its longest possible walk up to this many entries, and grows past it;
// a huge `length` then costs only what the walk really takes.
constexpr std::size_t kReserveLimit = 4096;

/// Walks from one start; `candidates` is the calling task's scratch list.
std::vector<std::uint32_t> walk_from(const Weftnet& graph, std::uint32_t start, std::size_t length,
                                     Direction direction, const EdgeTypeSpec& edge_type,
                                     std::mt19937_64& generator, std::vector<Candidate>& candidates) {
  std::vector<std::uint32_t> walk;
  walk.reserve(length < kReserveLimit ? length + 1 : kReserveLimit);
  walk.push_back(start);
  const EdgeFrame& edges = graph.edges();
  // Out and In over any type take the CSR row as the candidate list itself: the same candidates
  // in the same order, without copying them.
  const bool whole_rows = std::holds_alternative<EdgeTypeSpec::Any>(edge_type.spec) &&
                          (direction == Direction::Out || direction == Direction::In);
  const CsrIndex* index = !whole_rows ? nullptr : direction == Direction::Out ? &edges.out_csr() : &edges.in_csr();
  // Read straight from the index's lists: this loop is the whole cost of a walk.
  const auto offsets = index != nullptr ? index->offsets() : std::span<const std::uint32_t>{};
  const auto neighbors = index != nullptr ? index->neighbors() : std::span<const std::uint32_t>{};
  QV_CHECK(index == nullptr || offsets.size() == std::size_t{edges.node_count()} + 1,
           "adjacency index over another numbering");
  std::uint32_t node = start;
  for (std::size_t step = 0; step < length; ++step) {
    if (index != nullptr) {
      // Every local index of the table has a row in both indexes.
      const std::uint32_t begin = offsets[node];
      const std::uint32_t degree = offsets[node + 1] - begin;
      if (degree == 0) break;
      node = neighbors[begin + uniform_below(generator, degree)];
    } else {
      filtered_neighbor_candidates_with_spec(graph, node, direction, edge_type, candidates);
      if (candidates.empty()) break;
      node = candidates[uniform_below(generator, candidates.size())].neighbor;
    }
    walk.push_back(node);
  }
  return walk;
}

/// starts x walks_per_node x (length + 1), or nothing when it exceeds `kMaxWalkEntries`.
std::optional<std::size_t> walk_entries(std::size_t starts, std::size_t walks_per_node, std::size_t length) {
  if (length >= kMaxWalkEntries) return std::nullopt;
  unsigned __int128 entries = starts;
  entries *= walks_per_node;
  entries *= length + 1;
  if (entries > kMaxWalkEntries) return std::nullopt;
  return static_cast<std::size_t>(entries);
}

}  // namespace

Result<std::vector<std::vector<std::uint32_t>>> random_walk(const Weftnet& graph, std::span<const std::string> starts,
                                                            std::size_t length, std::size_t walks_per_node,
                                                            Direction direction, const EdgeTypeSpec& edge_type) {
  std::vector<std::optional<std::uint32_t>> start_locals;
  start_locals.reserve(starts.size());
  for (const std::string& id : starts) {
    if (!graph.id_to_row(id)) return WNError(WNError::NodeNotFound{id});
    start_locals.push_back(graph.id_to_local(id));
  }
  if (walks_per_node == 0 || starts.empty()) return std::vector<std::vector<std::uint32_t>>{};
  if (!walk_entries(starts.size(), walks_per_node, length)) {
    return WNError(WNError::InvalidConfig{
        "random_walk of " + std::to_string(starts.size()) + " starts x " + std::to_string(walks_per_node) +
        " walks_per_node with length " + std::to_string(length) + " could hold more than " +
        std::to_string(kMaxWalkEntries) + " node numbers"});
  }

  std::vector<std::vector<std::uint32_t>> walks(starts.size() * walks_per_node);
  oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, walks.size()), [&](const auto& jobs) {
    std::mt19937_64& generator = thread_generator();
    std::vector<Candidate> candidates;
    for (std::size_t job = jobs.begin(); job != jobs.end(); ++job) {
      // Each job writes only its own slot, so the result is in job order however tasks ran.
      if (const auto start = start_locals[job / walks_per_node]) {
        walks[job] = walk_from(graph, *start, length, direction, edge_type, generator, candidates);
      }
    }
  });
  return walks;
}

}  // namespace quivel::algo
