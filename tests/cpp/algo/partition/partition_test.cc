/*
 * Checks GraphPartitioner::partition under the Hash, Range and Label strategies, along with the
 * text parser for strategies. It also checks the PartitionedGraph results: per-shard node lists,
 * edges kept inside a shard versus boundary edges, stats, shard_of lookups and merge. Most graphs
 * are edgeless and built by labelled, so placement depends only on ids and labels. shard_ids reads
 * each shard's ids in row order, so whole layouts compare as nested vectors.
 */
#include "algo/partition/partition.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lazy/walk_fixture.h"

namespace quivel::algo {
namespace {

using lazy::walk_fixture::graph_of;
using lazy::walk_fixture::json_texts;
using lazy::walk_fixture::summary;
using quivel::testing::batch;
using quivel::testing::labels;
using quivel::testing::texts;
using Ids = std::vector<std::string>;

/// Nodes with these ids and label lists (JSON), no edges.
Weftnet labelled(const Ids& ids, const std::string& label_lists) {
  // label_lists is JSON with one list per id; "[]" gives a node no labels.
  auto nodes = NodeFrame::from_record_batch(batch({{"_id", texts(json_texts(ids))}, {"_label", labels(label_lists)}}))
                   .expect("labelled nodes");
  // An empty edge frame leaves placement to the node ids and labels alone.
  return Weftnet::make(std::move(nodes), quivel::testing::edges({})).expect("labelled graph");
}

PartitionedGraph partition(const Weftnet& graph, std::size_t n_shards, ShardStrategy strategy) {
  return GraphPartitioner::partition(graph, n_shards, strategy).expect("partition");
}

/// The node ids of each shard, in row order.
std::vector<Ids> shard_ids(const PartitionedGraph& partitioned) {
  std::vector<Ids> out;
  for (const Weftnet& shard : partitioned.shards) {
    Ids ids;
    for (std::uint32_t row = 0; row < shard.node_count(); ++row) ids.emplace_back(shard.row_to_id(row));
    out.push_back(ids);
  }
  return out;
}

TEST(GraphPartitioner, RefusesZeroShards) {
  // Zero shards is refused for every strategy, even on an empty graph.
  for (const auto strategy : {ShardStrategy::Hash, ShardStrategy::Range, ShardStrategy::Label}) {
    const auto result = GraphPartitioner::partition(labelled({}, "[]"), 0, strategy);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "invalid config: n_shards must be >= 1");
  }
}

TEST(GraphPartitioner, ReadsStrategyTextsExactly) {
  EXPECT_EQ(shard_strategy_from_text("range"), ShardStrategy::Range);
  EXPECT_EQ(shard_strategy_from_text("label"), ShardStrategy::Label);
  // Only the exact lowercase texts range and label select other strategies. Everything else,
  // including "hash" itself, the empty text, and other cases or spellings, falls back to Hash.
  for (const char* text : {"hash", "Range", "ranges", "", "LABEL"}) {
    EXPECT_EQ(shard_strategy_from_text(text), ShardStrategy::Hash) << text;
  }
}

struct RangeCase {
  std::string name;
  Ids ids;
  std::size_t n_shards;
  std::vector<Ids> shards;
};

class RangePlacement : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangePlacement, DealsSortedIdsInBlocks) {
  const auto& c = GetParam();
  std::string lists = "[";
  // Builds "[[], [], ...]" with one empty list per id, so Range placement sees only the ids.
  for (std::size_t i = 0; i < c.ids.size(); ++i) lists += i ? ", []" : "[]";
  EXPECT_EQ(shard_ids(partition(labelled(c.ids, lists + "]"), c.n_shards, ShardStrategy::Range)), c.shards);
}

// The expected shards fit blocks of ceil(n / n_shards) byte-sorted ids, while each shard keeps its
// nodes in original row order. In FourIntoThree, blocks of 2 put a and b in shard 0, listed as b,
// a, put d and c in shard 1, and leave shard 2 empty. TenIntoFour uses blocks of 3 and leaves 9
// alone. BytesNotNumbers sorts a10 < a9 < ab < abc.
INSTANTIATE_TEST_SUITE_P(
    Algo, RangePlacement,
    ::testing::ValuesIn(std::vector<RangeCase>{
        {"FourIntoThree", {"d", "b", "a", "c"}, 3, {{"b", "a"}, {"d", "c"}, {}}},
        {"TenIntoFour", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 4,
         {{"0", "1", "2"}, {"3", "4", "5"}, {"6", "7", "8"}, {"9"}}},
        {"TwoIntoFive", {"y", "x"}, 5, {{"x"}, {"y"}, {}, {}, {}}},
        {"BytesNotNumbers", {"a9", "a10", "abc", "ab"}, 4, {{"a10"}, {"a9"}, {"ab"}, {"abc"}}},
        {"Empty", {}, 2, {{}, {}}},
    }),
    [](const auto& info) { return info.param.name; });

TEST(GraphPartitioner, DealsFirstLabelsRoundRobin) {
  // First labels, in order of first appearance, are A, B, C, D, and they are dealt to shards 0, 1,
  // 2, 0. Only a node's first label counts, so n5 with ["B", "A"] follows B to shard 1, and n4
  // with D wraps to shard 0.
  const Weftnet graph = labelled({"n0", "n1", "n2", "n3", "n4", "n5", "n6"},
                                 R"([["A", "B"], ["B"], ["A"], ["C"], ["D"], ["B", "A"], ["C", "Z"]])");
  const auto partitioned = partition(graph, 3, ShardStrategy::Label);
  EXPECT_EQ(shard_ids(partitioned), (std::vector<Ids>{{"n0", "n2", "n4"}, {"n1", "n5"}, {"n3", "n6"}}));
}

TEST(GraphPartitioner, PlacesUnlabelledNodesByHash) {
  const Ids ids{"p", "q", "r", "s", "t", "u", "v", "w"};
  // Every node has an empty label list.
  const Weftnet graph = labelled(ids, "[[], [], [], [], [], [], [], []]");
  for (const auto strategy : {ShardStrategy::Label, ShardStrategy::Hash}) {
    const auto partitioned = partition(graph, 3, strategy);
    // With no label to go by, Label places each node where hash_shard(id, 3) says, exactly as Hash
    // does.
    for (const auto& id : ids) EXPECT_EQ(partitioned.shard_of(id), hash_shard(id, 3)) << id;
  }
  // Partitioning twice must give identical layouts.
  EXPECT_EQ(shard_ids(partition(graph, 5, ShardStrategy::Hash)), shard_ids(partition(graph, 5, ShardStrategy::Hash)));
}

TEST(GraphPartitioner, KeepsEdgesInsideShardsAndTheRestOnTheBoundary) {
  // Label strategy: a, b in shard 0; c in shard 1.
  auto nodes = NodeFrame::from_record_batch(
                   batch({{"_id", texts(R"(["a", "b", "c"])")}, {"_label", labels(R"([["L"], ["L"], ["M"]])")}}))
                   .expect("nodes");
  const Weftnet graph =
      Weftnet::make(std::move(nodes), quivel::testing::edges({{"b", "a"}, {"a", "c"}, {"c", "c"}, {"a", "b"}, {"c", "b"}}))
          .expect("graph");
  const auto partitioned = partition(graph, 2, ShardStrategy::Label);
  ASSERT_EQ(partitioned.shards.size(), 2u);
  // Shard 0 keeps b>a and a>b in their original order, and the self loop c>c stays in shard 1.
  EXPECT_EQ(summary(partitioned.shards[0]), "a,b | b>a,a>b");
  EXPECT_EQ(summary(partitioned.shards[1]), "c | c>c");
  EXPECT_EQ(partitioned.boundary_edges.num_rows(), 2u);
  // The boundary edges a>c and c>b are summarised against the full node set, since each joins
  // nodes of different shards.
  EXPECT_EQ(summary(graph.nodes().with_edges(partitioned.boundary_edges).expect("boundary")), "a,b,c | a>c,c>b");
  EXPECT_EQ(partitioned.n_shards, 2u);
  // node_to_shard holds one entry per node of the graph.
  EXPECT_EQ(partitioned.node_to_shard.size(), 3u);
}

TEST(GraphPartitioner, OneShardHoldsTheWholeGraph) {
  const Weftnet graph = graph_of({"x", "y", "z"}, {{"x", "y"}, {"z", "x", "U"}});
  const auto partitioned = partition(graph, 1, ShardStrategy::Hash);
  ASSERT_EQ(partitioned.shards.size(), 1u);
  EXPECT_EQ(summary(partitioned.shards[0]), summary(graph));
  // The single shard keeps the node columns of the source graph.
  EXPECT_EQ(partitioned.shards[0].nodes().column_names(), graph.nodes().column_names());
  // With one shard, no edge can cross shards.
  EXPECT_EQ(partitioned.boundary_edges.num_rows(), 0u);
}

struct StatsCase {
  std::string name;
  Weftnet graph;
  std::size_t n_shards;
  ShardStrategy strategy;
  std::vector<std::uint64_t> nodes_per_shard;
  double imbalance_ratio;
};

class PartitionStatistics : public ::testing::TestWithParam<StatsCase> {};

// imbalance_ratio is the largest shard's node count divided by the mean count.
TEST_P(PartitionStatistics, DivideTheLargestShardByTheMean) {
  const auto& c = GetParam();
  const PartitionStats stats = partition(c.graph, c.n_shards, c.strategy).stats();
  EXPECT_EQ(stats.n_shards, c.n_shards);
  EXPECT_EQ(stats.nodes_per_shard, c.nodes_per_shard);
  EXPECT_DOUBLE_EQ(stats.imbalance_ratio, c.imbalance_ratio);
}

// In ThreeAndOne, labels A then B give shards of 3 and 1 with mean 2, so the ratio is 3 / 2 = 1.5.
// FourAndNothing puts all four A nodes in shard 0 with mean 1, giving 4.0. AllEmpty has a mean of
// 0 and reports 1.0.
INSTANTIATE_TEST_SUITE_P(
    Algo, PartitionStatistics,
    ::testing::ValuesIn(std::vector<StatsCase>{
        {"AllEmpty", labelled({}, "[]"), 2, ShardStrategy::Range, {0, 0}, 1.0},
        {"ThreeAndOne", labelled({"a", "b", "c", "d"}, R"([["A"], ["A"], ["B"], ["A"]])"), 2, ShardStrategy::Label,
         {3, 1}, 1.5},
        {"FourAndNothing", labelled({"a", "b", "c", "d"}, R"([["A"], ["A"], ["A"], ["A"]])"), 4, ShardStrategy::Label,
         {4, 0, 0, 0}, 4.0},
        {"Even", labelled({"a", "b", "c", "d", "e", "f"}, "[[], [], [], [], [], []]"), 3, ShardStrategy::Range,
         {2, 2, 2}, 1.0},
        {"OneShard", labelled({"a", "b"}, "[[], []]"), 1, ShardStrategy::Hash, {2}, 1.0},
    }),
    [](const auto& info) { return info.param.name; });

TEST(PartitionedGraph, CountsEdgesPerShardAndOnTheBoundary) {
  const Weftnet graph = graph_of({"a", "b", "c", "d"}, {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "d"}});
  // Range puts a and b in shard 0 and c and d in shard 1. a>b stays in shard 0, c>d and the self
  // loop d>d stay in shard 1, and b>c is the one boundary edge.
  const PartitionStats stats = partition(graph, 2, ShardStrategy::Range).stats();
  EXPECT_EQ(stats.edges_per_shard, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(stats.boundary_edge_count, 1u);
}

TEST(PartitionedGraph, ShardOfLooksUpExactIds) {
  // Byte order sorts "" before "B" before "a", giving shards 0, 1 and 2; the empty id is an
  // ordinary key here.
  const auto partitioned = partition(labelled({"a", "B", ""}, "[[], [], []]"), 3, ShardStrategy::Range);
  EXPECT_EQ(partitioned.shard_of(""), 0u);
  EXPECT_EQ(partitioned.shard_of("B"), 1u);
  EXPECT_EQ(partitioned.shard_of("a"), 2u);
  // Ids not in the graph, including "b", which differs from "B" only in case, yield nullopt.
  EXPECT_EQ(partitioned.shard_of("b"), std::nullopt);
  EXPECT_EQ(partitioned.shard_of("zz"), std::nullopt);
}

/// The rows of a graph as sorted texts: merging gives the same rows up to order.
std::pair<Ids, Ids> sorted_rows(const Weftnet& graph) {
  // Compares the listed node and edge columns, including the attributes age and w.
  const auto nodes = lazy::walk_fixture::rows_of(*graph.nodes().batch(), {"_id", "_label", "age"});
  const auto edges = lazy::walk_fixture::rows_of(*graph.edges().batch(), {"_src", "_dst", "_type", "_direction", "w"});
  std::pair<Ids, Ids> rows{nodes, edges};
  std::sort(rows.first.begin(), rows.first.end());
  std::sort(rows.second.begin(), rows.second.end());
  return rows;
}

TEST(PartitionedGraph, MergeRestoresTheGraphUpToRowOrder) {
  const Weftnet graph = graph_of({"a", "b", "c", "d", "e", "f", "g"},
                                 {{"a", "b"}, {"b", "c", "U"}, {"c", "a"}, {"d", "e"}, {"e", "e"}, {"f", "a"}, {"a", "b"}});
  for (const auto strategy : {ShardStrategy::Hash, ShardStrategy::Range, ShardStrategy::Label}) {
    // Eight shards exceed the seven nodes, so some shards are empty.
    for (const std::size_t n_shards : {1, 2, 3, 8}) {
      const auto partitioned = partition(graph, n_shards, strategy);
      const Weftnet merged = partitioned.merge().expect("merge");
      EXPECT_EQ(sorted_rows(merged), sorted_rows(graph)) << n_shards;
      // schema() is expected to be null after a merge.
      EXPECT_EQ(merged.schema(), nullptr);
      // Node rows grouped by shard, boundary edges last.
      Ids grouped;
      for (const auto& ids : shard_ids(partitioned)) grouped.insert(grouped.end(), ids.begin(), ids.end());
      // Merged node rows follow the shards in order, with each shard's rows in its own order.
      for (std::uint32_t row = 0; row < merged.node_count(); ++row) EXPECT_EQ(merged.row_to_id(row), grouped[row]);
    }
  }
}

TEST(PartitionedGraph, MergeOfNoShardsIsRefused) {
  // A hand-built PartitionedGraph with no shards, an empty boundary frame and n_shards 0.
  PartitionedGraph empty{{}, quivel::testing::edges({}), {}, 0};
  const auto merged = empty.merge();
  ASSERT_FALSE(merged.ok());
  EXPECT_EQ(merged.error().message(), "invalid config: cannot merge zero shards");
  // Even with an empty shard list, stats reports an imbalance ratio of 1.0.
  EXPECT_DOUBLE_EQ(empty.stats().imbalance_ratio, 1.0);
}

}  // namespace
}  // namespace quivel::algo
