#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/graph/direction.h"
#include "core/graph/fwd.h"
#include "core/query/edge_type_spec.h"

namespace quivel::algo {

/// How `sample_neighbors` draws: `fan_out[h]` picks per frontier node at hop h (only the first
/// `hops` entries are read), which incident edges are candidates (`direction`, `edge_type`), and
/// whether a candidate may be picked more than once per frontier node.
struct SamplingConfig {
  std::vector<std::size_t> fan_out;
  std::size_t hops = 1;
  Direction direction = Direction::Out;
  EdgeTypeSpec edge_type;
  bool replace = false;
};

/// A sampled neighbourhood as numbers, for gathering features by row. Nodes are local indices of
/// the edge table's own numbering. `node_indices` holds each sampled node once, the seeds first,
/// then in order of the first sampled edge that reached them; `node_row_ids` is parallel to it
/// and gives their node-table rows. `edge_src`, `edge_dst` and `edge_row_ids` are parallel, one
/// entry per sampled edge: the node being expanded, the neighbour reached (so an edge sampled
/// against its stored orientation is recorded backwards) and the edge-table row. An edge row
/// repeats when it is sampled more than once.
struct SampledSubgraph {
  std::vector<std::uint32_t> node_indices;
  std::vector<std::uint32_t> edge_src;
  std::vector<std::uint32_t> edge_dst;
  std::vector<std::uint32_t> edge_row_ids;
  std::vector<std::uint32_t> node_row_ids;
};

/// The most edges one sample may hold, as for any edge table: a request that would sample more
/// is refused before it allocates for them.
inline constexpr std::size_t kMaxSampledEdges = UINT32_MAX;

/// One candidate edge of a node: the neighbour's local index and the edge row.
struct Candidate {
  std::uint32_t neighbor;
  std::uint32_t edge_row;
};

/// `InvalidConfig` when `fan_out` is shorter than `hops`, then when one of its first `hops`
/// entries is 0; later entries are not looked at.
Result<void> validate_sampling_config(const SamplingConfig& config);

/// Replaces `out` with the candidate edges of local index `node`: `Out` the outgoing edges in
/// CSR order, `In` the incoming ones, `Both` the outgoing then the incoming ones with each edge
/// row once (a self-loop is taken from the outgoing side), `None` nothing; then only the edges
/// whose `_type` `edge_type` accepts. The `_direction` codes play no part. Reading incoming
/// edges builds the edge table's incoming index on first use. O(degree); `out` keeps its room.
void filtered_neighbor_candidates_with_spec(const Weftnet& graph, std::uint32_t node, Direction direction,
                                            const EdgeTypeSpec& edge_type, std::vector<Candidate>& out);

/// Which of `n` candidates to take for a fan-out of `f`: nothing when either is 0; with
/// `replace`, `f` uniform draws in draw order; without it, all positions ascending when `f` >=
/// `n` (no randomness, and nothing allocated by `f`), else a uniform `f`-subset in draw order.
std::vector<std::size_t> sampled_neighbor_positions(std::size_t n, std::size_t f, bool replace,
                                                    std::mt19937_64& generator);

/// Samples hop by hop from `seeds`, which are taken in order: an id that is not a node is
/// `NodeNotFound` (the first such id; the configuration is checked before any seed), a node
/// without edges is skipped, a repeated node is taken once. Every frontier entry draws its picks
/// among its candidates with the calling thread's generator; every pick is recorded as an edge
/// and queues its neighbour for the next hop, already-sampled neighbours included, so a node
/// picked twice is expanded twice. `InvalidConfig` when the sample would exceed
/// `kMaxSampledEdges` edges. Runs on the calling thread; reads the graph only.
Result<SampledSubgraph> sample_neighbors(const Weftnet& graph, std::span<const std::string> seeds,
                                         const SamplingConfig& config);

}  // namespace quivel::algo
