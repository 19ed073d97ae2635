/*
 * Splits a graph into shards. `place_rows` assigns each node row a shard by keyed hash, by byte
 * order of ids, or by first label. `partition` then sends every edge to the shard owning both its
 * endpoints, or else to one shared boundary table, and gathers each shard's node and edge rows
 * into its own graph. `hash_shard` supplies the per-process keyed hash used by the hash strategy
 * and as the label strategy's fallback.
 */
#include "algo/partition/partition.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

#include <absl/hash/hash.h>
#include <arrow/array.h>

#include "core/table/reserved_columns.h"

namespace quivel::algo {
namespace {

/// The shard of every node row, by `strategy`.
Result<std::vector<std::size_t>> place_rows(const NodeFrame& nodes, std::size_t n_shards, ShardStrategy strategy) {
  const std::uint32_t count = nodes.num_rows();
  std::vector<std::size_t> shard_of_row(count);
  // Used by the Hash strategy, by Label when no `_label` column exists, and by Label rows whose
  // label list is null or empty.
  const auto by_hash = [&](std::uint32_t row) { return hash_shard(nodes.id_at(row), n_shards); };

  // Range sorts row indices by id; the stable sort keeps equal ids in row order.
  if (strategy == ShardStrategy::Range) {
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // string_view compares as unsigned bytes, a proper prefix first.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return nodes.id_at(a) < nodes.id_at(b); });
    // Ceiling division, e.g. 10 nodes over 3 shards gives chunk 4, so sorted positions 0–3 go to
    // shard 0, 4–7 to shard 1 and 8–9 to shard 2; the max with 1 keeps the divisor nonzero when
    // there are no nodes.
    const std::size_t chunk = std::max<std::size_t>((count + n_shards - 1) / n_shards, 1);
    for (std::size_t position = 0; position < count; ++position) {
      shard_of_row[order[position]] = std::min(position / chunk, n_shards - 1);
    }
    return shard_of_row;
  }

  const auto label_column = nodes.column(kLabelColumn);
  // A missing `_label` column is not an error for Label; every node is then placed by hash.
  if (strategy == ShardStrategy::Hash || label_column == nullptr) {
    for (std::uint32_t row = 0; row < count; ++row) shard_of_row[row] = by_hash(row);
    return shard_of_row;
  }
  // Both casts must succeed: the column must be a List array whose values are a Utf8 array,
  // otherwise `TypeMismatch` is returned.
  const auto labels = std::dynamic_pointer_cast<arrow::ListArray>(label_column);
  const auto texts = labels ? std::dynamic_pointer_cast<arrow::StringArray>(labels->values()) : nullptr;
  if (texts == nullptr) return WNError(WNError::TypeMismatch{"_label must be List<Utf8>"});
  // Distinct first labels are dealt round-robin in order of first appearance.
  absl::flat_hash_map<std::string_view, std::size_t> label_shard;
  for (std::uint32_t row = 0; row < count; ++row) {
    if (labels->IsNull(row) || labels->value_length(row) == 0) {
      shard_of_row[row] = by_hash(row);
      continue;
    }
    // Only the first label of a row is read. The shard argument is evaluated from the map size
    // before any insertion, and `try_emplace` inserts only for a new label, so the k-th distinct
    // label gets shard k mod n_shards: with 2 shards, first labels A, B, A, C land on 0, 1, 0, 0.
    const auto [entry, _] = label_shard.try_emplace(texts->GetView(labels->value_offset(row)),
                                                    label_shard.size() % n_shards);
    shard_of_row[row] = entry->second;
  }
  return shard_of_row;
}

}  // namespace

// Matching is exact and case-sensitive, so "Range" or " range" give Hash.
ShardStrategy shard_strategy_from_text(std::string_view text) {
  if (text == "range") return ShardStrategy::Range;
  if (text == "label") return ShardStrategy::Label;
  return ShardStrategy::Hash;
}

std::size_t hash_shard(std::string_view id, std::size_t n_shards) {
  struct Keys {
    std::uint64_t first, second;
  };
  // Drawn once per process; the static's initialisation is thread-safe.
  static const Keys keys = [] {
    std::random_device source;
    // Each 64-bit key joins two 32-bit draws from `random_device`, so hash placement differs from
    // one process to the next.
    const auto word = [&] { return (std::uint64_t{source()} << 32) | source(); };
    return Keys{word(), word()};
  }();
  // The modulo needs `n_shards` of at least 1; `partition` rejects 0 before any call reaches here.
  return absl::HashOf(keys.first, id, keys.second) % n_shards;
}

Result<PartitionedGraph> GraphPartitioner::partition(const Weftnet& graph, std::size_t n_shards,
                                                     ShardStrategy strategy) {
  // Checked first so neither the hash modulo nor the range chunk division ever sees zero shards.
  if (n_shards == 0) return WNError(WNError::InvalidConfig{"n_shards must be >= 1"});
  const NodeFrame& nodes = graph.nodes();
  const EdgeFrame& edges = graph.edges();
  QV_ASSIGN_OR_RETURN(const auto shard_of_row, place_rows(nodes, n_shards, strategy));

  // The transparent hash and equality let `shard_of` look up by `string_view` without building a
  // string.
  absl::flat_hash_map<std::string, std::size_t, IdHash, IdEq> node_to_shard;
  node_to_shard.reserve(nodes.num_rows());
  std::vector<std::vector<std::uint32_t>> node_rows(n_shards);
  for (std::uint32_t row = 0; row < nodes.num_rows(); ++row) {
    // With a duplicate id, `emplace` keeps the first row's entry, while both rows still join their
    // own shard's row list.
    node_to_shard.emplace(nodes.id_at(row), shard_of_row[row]);
    node_rows[shard_of_row[row]].push_back(row);
  }

  // Each endpoint id is looked up once, through the edge table's numbering; an endpoint that is
  // no node sends its edges to the boundary.
  constexpr std::size_t kNoShard = SIZE_MAX;
  std::vector<std::size_t> shard_of_local(edges.node_count());
  for (std::uint32_t local = 0; local < edges.node_count(); ++local) {
    // Each distinct endpoint id is resolved once here instead of once per edge; an endpoint with
    // no node row maps to `kNoShard`.
    const auto row = graph.id_to_row(edges.node_id_at(local));
    shard_of_local[local] = row ? shard_of_row[*row] : kNoShard;
  }
  const auto& endpoints = edges.endpoint_locals();
  std::vector<std::vector<std::uint32_t>> edge_rows(n_shards);
  std::vector<std::uint32_t> boundary_rows;
  for (std::uint32_t row = 0; row < edges.num_rows(); ++row) {
    const std::size_t shard = shard_of_local[endpoints.src[row]];
    // An edge stays in a shard only when both endpoints are nodes placed there; a dangling
    // endpoint, or endpoints in two different shards, sends the row to the boundary, so no shard
    // edge leaves its shard.
    if (shard != kNoShard && shard == shard_of_local[endpoints.dst[row]]) {
      edge_rows[shard].push_back(row);
    } else {
      boundary_rows.push_back(row);
    }
  }

  std::vector<Weftnet> shards;
  shards.reserve(n_shards);
  for (std::size_t shard = 0; shard < n_shards; ++shard) {
    // Row lists were filled in ascending order, so each shard keeps the source's row order.
    QV_ASSIGN_OR_RETURN(NodeFrame shard_nodes, nodes.keep_rows(node_rows[shard]));
    QV_ASSIGN_OR_RETURN(EdgeFrame shard_edges, edges.keep_rows(edge_rows[shard]));
    // The unchecked build skips construction checks; the endpoint validation that follows confirms
    // each kept edge's endpoints are among the shard's nodes, and any error it reports passes
    // through.
    Weftnet shard_graph = Weftnet::make_unchecked(std::move(shard_nodes), std::move(shard_edges));
    QV_TRY(shard_graph.validate_edge_endpoints());
    shards.push_back(std::move(shard_graph));
  }
  QV_ASSIGN_OR_RETURN(EdgeFrame boundary_edges, edges.keep_rows(boundary_rows));
  return PartitionedGraph{std::move(shards), std::move(boundary_edges), std::move(node_to_shard), n_shards};
}

}  // namespace quivel::algo
