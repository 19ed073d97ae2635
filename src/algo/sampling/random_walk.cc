#include "algo/sampling/random_walk.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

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

// Walks over whole adjacency rows advance this many at a time, one step each in turn.
constexpr std::size_t kLanes = 16;

using Walks = std::vector<std::vector<std::uint32_t>>;

/// What every job of one call shares: the graph and the walk rules, the start of each start id
/// (none for a node without edges) and the result slots.
struct WalkJobs {
  const Weftnet& graph;
  std::size_t length;
  std::size_t walks_per_node;
  Direction direction;
  const EdgeTypeSpec& edge_type;
  std::vector<std::optional<std::uint32_t>> starts;
  Walks walks;

  std::optional<std::uint32_t> start_of(std::size_t job) const { return starts[job / walks_per_node]; }

  /// Job `job`'s walk holding its start alone, sized for the walk to come.
  std::vector<std::uint32_t>& begin_walk(std::size_t job, std::uint32_t start) {
    std::vector<std::uint32_t>& walk = walks[job];
    walk.reserve(length < kReserveLimit ? length + 1 : kReserveLimit);
    walk.push_back(start);
    return walk;
  }
};

/// Out and In over any type: the candidates of a node are its whole row of `index`, in order, so
/// a step draws a position in the row. A step costs two dependent memory reads; advancing several
/// walks in turn lets the processor overlap the reads of different walks instead of waiting on
/// each in turn. Each walk still draws its own steps from `generator`.
void walk_rows(WalkJobs& jobs, const CsrIndex& index, std::size_t first_job, std::size_t end_job,
               std::mt19937_64& generator) {
  const auto offsets = index.offsets();
  const auto neighbors = index.neighbors();
  // Starts and steps are local indices of the edge table, each with a row in both indexes.
  QV_CHECK(offsets.size() == std::size_t{jobs.graph.edges().node_count()} + 1, "adjacency index over another numbering");
  for (std::size_t group = first_job; group < end_job; group += kLanes) {
    std::array<std::vector<std::uint32_t>*, kLanes> lane_walks;
    std::array<std::uint32_t, kLanes> lane_nodes;
    std::size_t live = 0;
    for (std::size_t job = group; job < std::min(group + kLanes, end_job); ++job) {
      if (const auto start = jobs.start_of(job)) {
        lane_walks[live] = &jobs.begin_walk(job, *start);
        lane_nodes[live++] = *start;
      }
    }
    for (std::size_t step = 0; step < jobs.length && live > 0; ++step) {
      for (std::size_t lane = 0; lane < live;) {
        const std::uint32_t begin = offsets[lane_nodes[lane]];
        const std::uint32_t degree = offsets[lane_nodes[lane] + 1] - begin;
        if (degree == 0) {  // a dead end: the last live lane takes this one's place
          --live;
          lane_walks[lane] = lane_walks[live];
          lane_nodes[lane] = lane_nodes[live];
          continue;
        }
        lane_nodes[lane] = neighbors[begin + uniform_below(generator, degree)];
        lane_walks[lane]->push_back(lane_nodes[lane]);
        ++lane;
      }
    }
  }
}

/// Any other rule: the candidates are listed afresh at every step (into the task's `candidates`).
void walk_filtered(WalkJobs& jobs, std::size_t first_job, std::size_t end_job, std::mt19937_64& generator) {
  std::vector<Candidate> candidates;
  for (std::size_t job = first_job; job < end_job; ++job) {
    const auto start = jobs.start_of(job);
    if (!start) continue;
    std::vector<std::uint32_t>& walk = jobs.begin_walk(job, *start);
    std::uint32_t node = *start;
    for (std::size_t step = 0; step < jobs.length; ++step) {
      filtered_neighbor_candidates_with_spec(jobs.graph, node, jobs.direction, jobs.edge_type, candidates);
      if (candidates.empty()) break;
      node = candidates[uniform_below(generator, candidates.size())].neighbor;
      walk.push_back(node);
    }
  }
}

}  // namespace

Result<Walks> random_walk(const Weftnet& graph, std::span<const std::string> starts, std::size_t length,
                          std::size_t walks_per_node, Direction direction, const EdgeTypeSpec& edge_type) {
  WalkJobs jobs{graph, length, walks_per_node, direction, edge_type, {}, {}};
  jobs.starts.reserve(starts.size());
  for (const std::string& id : starts) {
    if (!graph.id_to_row(id)) return WNError(WNError::NodeNotFound{id});
    jobs.starts.push_back(graph.id_to_local(id));
  }
  if (walks_per_node == 0 || starts.empty()) return Walks{};
  // A job count past the largest list would wrap around in the product; refuse it as the list
  // itself refuses any other count past its limit.
  if (walks_per_node > jobs.walks.max_size() / starts.size()) {
    throw std::length_error("random_walk: more walks than one list can hold");
  }

  const EdgeFrame& edges = graph.edges();
  const bool whole_rows = std::holds_alternative<EdgeTypeSpec::Any>(edge_type.spec) &&
                          (direction == Direction::Out || direction == Direction::In);
  // Built here, before the tasks start, when a walk needs the incoming index.
  const CsrIndex* rows = !whole_rows ? nullptr : direction == Direction::Out ? &edges.out_csr() : &edges.in_csr();
  jobs.walks.resize(starts.size() * walks_per_node);
  oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, jobs.walks.size(), kLanes),
                            [&](const auto& range) {
                              // Each job writes only its own slot, so the result is in job order
                              // however the tasks ran.
                              std::mt19937_64& generator = thread_generator();
                              if (rows != nullptr) {
                                walk_rows(jobs, *rows, range.begin(), range.end(), generator);
                              } else {
                                walk_filtered(jobs, range.begin(), range.end(), generator);
                              }
                            });
  return std::move(jobs.walks);
}

}  // namespace quivel::algo
