#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include "core/base/result.h"
#include "core/graph/direction.h"
#include "core/graph/weftnet.h"
#include "core/query/edge_type_spec.h"
#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"

namespace quivel::algo {

/// How nodes are placed in shards.
enum class ShardStrategy : std::uint8_t { Hash = 0, Range = 1, Label = 2 };

/// "range" is Range and "label" is Label, byte for byte; every other text, "hash" included, is
/// Hash. Never fails.
ShardStrategy shard_strategy_from_text(std::string_view text);

/// The shard of `id` among `n_shards` (at least 1): a 64-bit hash of its bytes keyed with random
/// keys drawn once per process, modulo `n_shards`. The same within a process, different between
/// processes. Thread-safe.
std::size_t hash_shard(std::string_view id, std::size_t n_shards);

/// How a partitioned graph is spread: counts per shard in shard order, the boundary rows, and the
/// largest shard node count over the mean (1.0 when the mean is 0).
struct PartitionStats {
  std::uint64_t n_shards = 0;
  std::vector<std::uint64_t> nodes_per_shard;
  std::vector<std::uint64_t> edges_per_shard;
  std::uint64_t boundary_edge_count = 0;
  double imbalance_ratio = 1.0;
};

/// The nodes and edges that `distributed_expand` reached.
struct Expansion {
  NodeFrame nodes;
  EdgeFrame edges;
};

/// Hashing and equality of owned id texts that also take views, so lookups copy no id.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return absl::Hash<std::string_view>{}(id); }
};
struct IdEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

/// A graph split into shards: every node of the source graph in exactly one shard (the one
/// `node_to_shard` names), every edge either in the shard holding both its endpoints or in
/// `boundary_edges`, each in the source's row order with the source's columns. Shards carry no
/// schema. `n_shards` equals the length of `shards`. Built complete by
/// `GraphPartitioner::partition` and only read afterwards, so it is safe to share.
struct PartitionedGraph {
  std::vector<Weftnet> shards;
  EdgeFrame boundary_edges;
  absl::flat_hash_map<std::string, std::size_t, IdHash, IdEq> node_to_shard;
  std::size_t n_shards = 0;

  /// Counts of the shards and the boundary table. O(shards); never fails.
  PartitionStats stats() const;

  /// The shard holding node `id` (exact bytes), or nothing for an id that is no node.
  std::optional<std::size_t> shard_of(std::string_view id) const;

  /// One graph of the shards' node rows (shard by shard), and of their edge rows followed by the
  /// boundary rows: the source graph up to row order, without its schema. `InvalidConfig` "cannot
  /// merge zero shards" without shards; errors of the table concatenations and `DanglingEdge`
  /// pass through.
  Result<Weftnet> merge() const;

  /// Expands `seed_ids` up to `hops` steps over the shards and the boundary table, on the calling
  /// thread. Each hop, every shard scans its edges from its own part of the frontier, then the
  /// boundary table carries the frontier across shards; an edge is followed when `edge_type`
  /// admits it, from `_src` to `_dst` for `Out`, backwards for `In`, either way for `Both` and
  /// `None`. Seeds that are not nodes are ignored. Stops early once a hop reaches nothing new.
  ///
  /// Nodes: every reached node, grouped by shard in shard order, each group in its shard's row
  /// order. Edges: every shard edge whose endpoints were both reached (whatever its type and
  /// orientation), shard by shard, then every boundary edge followed to a node not visited before
  /// that hop's boundary scan, in boundary row order. Errors of the result's table operations
  /// pass through.
  Result<Expansion> distributed_expand(std::span<const std::string> seed_ids, const EdgeTypeSpec& edge_type,
                                       std::uint32_t hops, Direction direction) const;
};

struct GraphPartitioner {
  /// Splits `graph` into `n_shards` shards. Hash places a node by `hash_shard` of its id; Range
  /// deals the ids, in byte order, in consecutive blocks of ceil(nodes / n_shards); Label gives
  /// each distinct first label, in row order of first appearance, the next shard round-robin,
  /// and places a node without labels by hash. `InvalidConfig` "n_shards must be >= 1" for 0.
  /// One pass over nodes and edges, then one row gather per shard table. Reads `graph` only.
  static Result<PartitionedGraph> partition(const Weftnet& graph, std::size_t n_shards, ShardStrategy strategy);
};

}  // namespace quivel::algo
