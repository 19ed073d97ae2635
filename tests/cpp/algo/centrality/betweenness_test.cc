/*
 * Tests betweenness_centrality on small graphs with known scores, on which error wins when several
 * sources fail, and on equal results across thread counts. Each parameterized case builds its
 * graph with graph_of and compares the "betweenness" column exactly, in node order.
 */
#include "algo/centrality/betweenness.h"

#include <gtest/gtest.h>

#include <random>

#include <oneapi/tbb/task_arena.h>

#include "algo/algo_graphs.h"

namespace quivel::algo {
namespace {

using testing::Column;
using testing::Edges;
using testing::graph_of;
using testing::Ids;
using testing::weights;

// Reads the scores in node order; a failed result is reported as a test failure with its message.
std::vector<double> scores(const Result<NodeFrame>& table) {
  EXPECT_TRUE(table.ok()) << table.error().message();
  return testing::values_of<arrow::DoubleType>(*table, "betweenness");
}

struct BetweennessCase {
  std::string name;
  Ids nodes;
  Edges edges;
  std::vector<Column> columns;
  BetweennessConfig config;
  std::vector<double> scores;
};

class Betweenness : public ::testing::TestWithParam<BetweennessCase> {};

// Expected scores are normalized by (n-1)(n-2) over directed paths: in Chain, x->y->z puts y on
// the one x-to-z path, and 1 / (2*1) = 0.5.
TEST_P(Betweenness, ScoresShortestPathsThroughEachNode) {
  const auto& c = GetParam();
  EXPECT_EQ(scores(betweenness_centrality(graph_of(c.nodes, c.edges, c.columns), c.config)), c.scores);
}

// Weighs edges by column "w"; the default config ignores weights, as the unweighted shortcut case
// shows.
const BetweennessConfig kWeighted{"w"};

// Worked cases: WeightedTie has x->z of weight 2 tie with x->y->z, so y gets half a path, 0.5 / 2
// = 0.25. IsolatedNodes has n = 5, so y scores 1 / (4*3) = 1/12. ParallelEdges counts three x-to-z
// paths, two through the doubled x->y edge, so y gets 2/3 and u 1/3, each over 3*2 = 6.
INSTANTIATE_TEST_SUITE_P(
    Algo, Betweenness,
    ::testing::Values(
        BetweennessCase{"Empty", {}, {}, {}, {}, {}},
        BetweennessCase{"OneNodeIgnoresMissingColumn", {"a"}, {{"a", "a"}}, {}, kWeighted, {0.0}},
        BetweennessCase{"NoEdgesIgnoresMissingColumn", {"a", "b", "c"}, {}, {}, kWeighted, {0.0, 0.0, 0.0}},
        BetweennessCase{"TwoNodes", {"a", "b"}, {{"a", "b"}}, {}, {}, {0.0, 0.0}},
        BetweennessCase{"Chain", {"x", "y", "z"}, {{"x", "y"}, {"y", "z"}}, {}, {}, {0.0, 0.5, 0.0}},
        BetweennessCase{"ChainReversed", {"x", "y", "z"}, {{"z", "y"}, {"y", "x"}}, {}, {}, {0.0, 0.5, 0.0}},
        BetweennessCase{"NoPathThrough", {"x", "y", "z"}, {{"x", "y"}, {"z", "y"}}, {}, {}, {0.0, 0.0, 0.0}},
        BetweennessCase{"WeightedTie", {"x", "y", "z"}, {{"x", "y"}, {"y", "z"}, {"x", "z"}}, {weights("[1, 1, 2]")},
                        kWeighted, {0.0, 0.25, 0.0}},
        BetweennessCase{"UnweightedShortcut", {"x", "y", "z"}, {{"x", "y"}, {"y", "z"}, {"x", "z"}}, {}, {},
                        {0.0, 0.0, 0.0}},
        BetweennessCase{"IsolatedNodesCountInDivisor", {"x", "y", "z", "p", "q"}, {{"x", "y"}, {"y", "z"}}, {}, {},
                        {0.0, 1.0 / 12.0, 0.0, 0.0, 0.0}},
        BetweennessCase{"ParallelEdgesAreDistinctPaths", {"x", "y", "u", "z"}, {{"x", "y"}, {"x", "y"}, {"y", "z"}, {"x", "u"}, {"u", "z"}},
                        {}, {}, {0.0, 2.0 / 3.0 / 6.0, 1.0 / 3.0 / 6.0, 0.0}},
        BetweennessCase{"ZeroWeightSelfLoopDoesNotDoubleSigma", {"x", "y", "u", "z"},
                        {{"x", "y"}, {"y", "y"}, {"y", "z"}, {"x", "u"}, {"u", "z"}}, {weights("[1, 0, 1, 1, 1]")}, kWeighted,
                        {0.0, 0.5 / 6.0, 0.5 / 6.0, 0.0}},
        // From a, b settles before c at distance 0, so a-b-c counts beside a-c; the zero-weight
        // cycle a-c-a adds no path, as c settles after a.
        BetweennessCase{"ZeroWeightCycleCountsEachPathOnce", {"a", "b", "c"},
                        {{"a", "b"}, {"b", "c"}, {"a", "c"}, {"c", "a"}}, {weights("[0, 0, 0, 0]")}, kWeighted,
                        {0.5, 0.25, 0.5}}),
    [](const auto& info) { return info.param.name; });

// Both sources fail; the expected message is source 0's, so the reported error is fixed by source
// order.
TEST(Betweenness, ReportsTheLowestFailingSource) {
  // Source 0 (a) meets the negative weight, source 1 (b) the null one.
  const Weftnet graph = graph_of({"a", "b", "c"}, {{"a", "c"}, {"b", "c"}}, {weights("[-1, null]")});
  EXPECT_EQ(betweenness_centrality(graph, kWeighted).error().message(), "negative weight encountered in column: w");
  // This graph has no edge column "w" at all, so the lookup fails before any weight is read.
  const Weftnet missing = graph_of({"a", "b", "c"}, {{"a", "c"}});
  EXPECT_EQ(betweenness_centrality(missing, kWeighted).error().message(), "column not found: w");
}

// Seed 3 makes the graph repeatable: 300 nodes and 1500 random edges, self-loops and parallel
// edges included, weighted 1 to 3 since random() % 3 gives 0 to 2.
TEST(Betweenness, EqualForOneAndManyThreads) {
  std::mt19937 random(3);
  Ids ids;
  for (int i = 0; i < 300; ++i) ids.push_back("n" + std::to_string(i));
  Edges edge_list;
  std::string weight_text = "[";
  for (int e = 0; e < 1500; ++e) {
    edge_list.emplace_back(ids[random() % ids.size()], ids[random() % ids.size()]);
    weight_text += (e ? ", " : "") + std::to_string(1 + random() % 3);
  }
  const Weftnet graph = graph_of(ids, edge_list, {weights(weight_text + "]")});
  for (const BetweennessConfig& config : {BetweennessConfig{}, kWeighted}) {
    std::vector<double> single;
    // One arena runs on a single thread and the other on up to eight; EXPECT_EQ on doubles needs
    // bit-equal scores, so the sums must not depend on how work is split.
    oneapi::tbb::task_arena(1).execute([&] { single = scores(betweenness_centrality(graph, config)); });
    std::vector<double> many;
    oneapi::tbb::task_arena(8).execute([&] { many = scores(betweenness_centrality(graph, config)); });
    EXPECT_EQ(single, many);
  }
}

}  // namespace
}  // namespace quivel::algo
