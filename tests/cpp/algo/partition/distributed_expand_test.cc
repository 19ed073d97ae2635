/*
 * Checks PartitionedGraph::distributed_expand on graphs split by the Label strategy, comparing a
 * summary string of the resulting nodes and edges. The parameterized cases run on a four-node,
 * two-shard example. They pin how hops, seeds, edge-type filters and directions decide which shard
 * edges and boundary edges are recorded; in the expected strings, shard edges come before boundary
 * edges. A randomized test checks the reached node set against Weftnet::k_hop_subgraph and checks
 * that every returned edge joins returned nodes.
 */
#include "algo/partition/partition.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "lazy/walk_fixture.h"

namespace quivel::algo {
namespace {

using lazy::walk_fixture::summary;
using quivel::testing::batch;
using quivel::testing::codes;
using quivel::testing::labels;
using quivel::testing::texts;
using lazy::walk_fixture::json_texts;
using Ids = std::vector<std::string>;

struct Edge {
  // The edge type defaults to T, so most edges name only their endpoints.
  std::string src, dst, type = "T";
};

/// A graph whose nodes carry the label of their shard ("0", "1", ...), so the Label strategy
/// puts them there.
Weftnet sharded_graph(const std::vector<std::pair<std::string, int>>& nodes, const std::vector<Edge>& edges) {
  Ids ids, src, dst, types;
  std::string lists = "[", directions = "[";
  for (const auto& [id, shard] : nodes) {
    // Each node gets a single-label list holding its shard number as text, for example ["1"].
    lists += std::string(ids.empty() ? "" : ", ") + "[\"" + std::to_string(shard) + "\"]";
    ids.push_back(id);
  }
  for (const auto& edge : edges) {
    // Every edge gets direction code 0.
    directions += src.empty() ? "0" : ", 0";
    src.push_back(edge.src);
    dst.push_back(edge.dst);
    types.push_back(edge.type);
  }
  auto node_frame =
      NodeFrame::from_record_batch(batch({{"_id", texts(json_texts(ids))}, {"_label", labels(lists + "]")}}))
          .expect("nodes");
  auto edge_frame = EdgeFrame::from_record_batch(batch({{"_src", texts(json_texts(src))},
                                                        {"_dst", texts(json_texts(dst))},
                                                        {"_type", texts(json_texts(types))},
                                                        {"_direction", codes(directions + "]")}}))
                        .expect("edges");
  return Weftnet::make(std::move(node_frame), std::move(edge_frame)).expect("graph");
}

PartitionedGraph by_label(const Weftnet& graph, std::size_t n_shards) {
  return GraphPartitioner::partition(graph, n_shards, ShardStrategy::Label).expect("partition");
}

/// "alice,bob | alice>bob,..." of an expansion result.
std::string expanded(const PartitionedGraph& partitioned, const Ids& seeds, EdgeTypeSpec edge_type,
                     std::uint32_t hops, Direction direction) {
  // Errors become "error: <message>" strings, so cases compare one text either way.
  auto result = partitioned.distributed_expand(seeds, edge_type, hops, direction);
  if (!result.ok()) return "error: " + result.error().message();
  // make_unchecked rebuilds a graph from the result frames only so that summary can format it.
  return summary(Weftnet::make_unchecked(std::move(result->nodes), std::move(result->edges)));
}

// Shard 0: alice, bob with alice>bob:T, bob>alice:U; shard 1: carol, dave with carol>dave:U;
// boundary: bob>carol:T, dave>alice:T.
Weftnet worked_example() {
  return sharded_graph({{"alice", 0}, {"bob", 0}, {"carol", 1}, {"dave", 1}},
                       {{"alice", "bob"}, {"bob", "alice", "U"}, {"bob", "carol"}, {"carol", "dave", "U"}, {"dave", "alice"}});
}

struct ExpandCase {
  std::string name;
  Ids seeds;
  EdgeTypeSpec edge_type;
  std::uint32_t hops;
  Direction direction;
  std::string result;
};

class DistributedExpand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(DistributedExpand, FollowsShardsThenTheBoundary) {
  const auto& c = GetParam();
  // Every case splits the worked example into two shards.
  EXPECT_EQ(expanded(by_label(worked_example(), 2), c.seeds, c.edge_type, c.hops, c.direction), c.result);
}

// Follows only edges of type T. Cases given {} follow every type: in VisitedFarEndsAreNotRecorded,
// dave is reached over the U edge carol>dave.
const EdgeTypeSpec kT{EdgeTypeSpec::Single{"T"}};

// In WorkedExample, alice reaches bob over alice>bob and carol over the boundary edge bob>carol.
// bob>alice, though of type U, is still listed as an edge between reached nodes of shard 0. Nine
// hops add nothing, since carol's only way on is the U edge to dave. With zero hops, the duplicate
// seed bob appears once and no edge is kept. An empty type list returns just the seeds, even
// though dave>alice joins them.
INSTANTIATE_TEST_SUITE_P(
    Algo, DistributedExpand,
    ::testing::ValuesIn(std::vector<ExpandCase>{
        {"WorkedExample", {"alice"}, kT, 2, Direction::Out, "alice,bob,carol | alice>bob,bob>alice,bob>carol"},
        {"MoreHopsChangeNothing", {"alice"}, kT, 9, Direction::Out, "alice,bob,carol | alice>bob,bob>alice,bob>carol"},
        {"HopsZeroKeepsNoBoundaryEdge", {"bob", "carol", "bob"}, {}, 0, Direction::Out, "bob,carol |"},
        {"SeedsThatAreNotNodesAreIgnored", {"nobody", "alice"}, {}, 0, Direction::Out, "alice |"},
        {"NoSeeds", {}, {}, 3, Direction::Both, " |"},
        {"EmptyTypeListFollowsNothing", {"alice", "dave"}, {EdgeTypeSpec::Multiple{}}, 3, Direction::Both,
         "alice,dave |"},
        {"InFollowsBoundaryEdgesBackwards", {"alice"}, kT, 1, Direction::In, "alice,dave | dave>alice"},
        // carol is reached through the boundary in hop 1; in hop 2 the boundary edge dave>alice
        // leads to a visited node and is not recorded.
        {"VisitedFarEndsAreNotRecorded", {"bob"}, {}, 2, Direction::Out,
         "alice,bob,carol,dave | alice>bob,bob>alice,carol>dave,bob>carol"},
        {"Both", {"carol"}, {}, 1, Direction::Both, "bob,carol,dave | carol>dave,bob>carol"},
        {"NoneIsBoth", {"carol"}, {}, 1, Direction::None, "bob,carol,dave | carol>dave,bob>carol"},
    }),
    [](const auto& info) { return info.param.name; });

TEST(DistributedExpandRules, RecordsEveryBoundaryEdgeToANewNodeOfTheHop) {
  // x in shard 0, y in shard 1: x>y and y>x both reach y from the frontier {x} under Both;
  // z>y in the next hop finds y visited.
  const Weftnet graph = sharded_graph({{"x", 0}, {"y", 1}, {"z", 0}}, {{"x", "y"}, {"y", "x"}, {"z", "y"}, {"x", "z"}});
  // Node order x,z,y lists the shard-0 nodes before y, just as the shard edge x>z precedes the
  // boundary edges.
  EXPECT_EQ(expanded(by_label(graph, 2), {"x"}, {}, 2, Direction::Both), "x,z,y | x>z,x>y,y>x");
}

/// The node ids `k_hop_subgraph` reaches from `seed` in `hops` hops (either direction).
std::set<std::string> k_hop_ids(const Weftnet& graph, const std::string& seed, std::uint32_t hops) {
  // k_hop_subgraph takes a single seed, so each comparison uses one seed id.
  const Weftnet k_hop = graph.k_hop_subgraph(seed, hops).expect("k hop");
  std::set<std::string> ids;
  for (std::uint32_t row = 0; row < k_hop.node_count(); ++row) ids.emplace(k_hop.row_to_id(row));
  return ids;
}

TEST(DistributedExpandRules, ReachesTheNodesOfAPlainKHopExpansion) {
  // The fixed seed 7 repeats the same 20 random graphs on every run.
  std::mt19937 generator(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::pair<std::string, int>> nodes;
    std::vector<Edge> edges;
    // Each node's shard label is drawn from 0..3, independent of the shard count later used.
    for (int i = 0; i < 30; ++i) nodes.emplace_back(std::string("n").append(std::to_string(i)), generator() % 4);
    for (int i = 0; i < 45; ++i) {
      // Endpoints may repeat, giving self loops and parallel edges. A draw with a nonzero
      // remainder mod 3 gives T, so about two in three edges are T.
      edges.push_back({nodes[generator() % 30].first, nodes[generator() % 30].first, generator() % 3 ? "T" : "U"});
    }
    const Weftnet graph = sharded_graph(nodes, edges);
    // Shard counts cycle through 1..5, and the strategy cycles through the first three
    // ShardStrategy values.
    const auto partitioned = GraphPartitioner::partition(graph, 1 + round % 5, static_cast<ShardStrategy>(round % 3))
                                 .expect("partition");
    for (const std::uint32_t hops : {0u, 1u, 2u, 4u}) {
      // A fresh seed node is drawn for each hop count.
      const std::string seed = nodes[generator() % 30].first;
      // The default type spec follows every edge type, and Both matches the either-direction walk
      // of k_hop_subgraph.
      const auto result = partitioned.distributed_expand(std::vector<std::string>{seed}, {}, hops, Direction::Both);
      ASSERT_TRUE(result.ok()) << result.error().message();
      std::set<std::string> ids;
      for (std::uint32_t row = 0; row < result->nodes.num_rows(); ++row) ids.emplace(result->nodes.id_at(row));
      // Comparing sets checks membership only and ignores the order in which nodes come back.
      EXPECT_EQ(ids, k_hop_ids(graph, seed, hops)) << "round " << round << ", hops " << hops;
      // Every result edge joins two result nodes.
      EXPECT_TRUE(result->nodes.with_edges(result->edges).ok());
    }
  }
}

}  // namespace
}  // namespace quivel::algo
