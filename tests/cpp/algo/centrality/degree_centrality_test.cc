/*
 * Checks the "degree_centrality" column of degree_centrality for each Direction on graphs of one
 * to three nodes. Each case builds its graph with graph_of, runs the algorithm with the case's
 * direction and compares the scores exactly in node order, including self-loops, a lone node and
 * parallel edges.
 */
#include "algo/centrality/degree_centrality.h"

#include <gtest/gtest.h>

#include "algo/algo_graphs.h"

namespace quivel::algo {
namespace {

using testing::Edges;
using testing::graph_of;
using testing::Ids;

struct DegreeCase {
  std::string name;
  Ids nodes;
  Edges edges;
  Direction direction;
  std::vector<double> scores;
};

class DegreeCentrality : public ::testing::TestWithParam<DegreeCase> {};

// Each stored edge counts, so three parallel a->b edges give a 3 / (2-1) = 3.0 under Out, a score
// above 1.
TEST_P(DegreeCentrality, CountsCsrEntries) {
  const auto& c = GetParam();
  const auto table = degree_centrality(graph_of(c.nodes, c.edges), c.direction);
  ASSERT_TRUE(table.ok()) << table.error().message();
  EXPECT_EQ(testing::values_of<arrow::DoubleType>(*table, "degree_centrality"), c.scores);
}

// Out on a->b gives a 1 / (2-1) = 1.0; Both and None give each end 0.5, and with three nodes 0.25,
// so those directions divide by 2(n-1). A self-loop on a with three nodes gives 0.5 in each
// direction; a single node scores 0.0.
INSTANTIATE_TEST_SUITE_P(
    Algo, DegreeCentrality,
    ::testing::Values(DegreeCase{"Empty", {}, {}, Direction::Out, {}},
                      DegreeCase{"OneNodeOut", {"a"}, {{"a", "a"}}, Direction::Out, {0.0}},
                      DegreeCase{"OneNodeBoth", {"a"}, {{"a", "a"}}, Direction::Both, {0.0}},
                      DegreeCase{"Out", {"a", "b"}, {{"a", "b"}}, Direction::Out, {1.0, 0.0}},
                      DegreeCase{"In", {"a", "b"}, {{"a", "b"}}, Direction::In, {0.0, 1.0}},
                      DegreeCase{"Both", {"a", "b"}, {{"a", "b"}}, Direction::Both, {0.5, 0.5}},
                      DegreeCase{"None", {"a", "b"}, {{"a", "b"}}, Direction::None, {0.5, 0.5}},
                      DegreeCase{"WithoutEdges", {"a", "lone", "b"}, {{"a", "b"}}, Direction::Both, {0.25, 0.0, 0.25}},
                      DegreeCase{"SelfLoopOut", {"a", "b", "c"}, {{"a", "a"}}, Direction::Out, {0.5, 0.0, 0.0}},
                      DegreeCase{"SelfLoopIn", {"a", "b", "c"}, {{"a", "a"}}, Direction::In, {0.5, 0.0, 0.0}},
                      DegreeCase{"SelfLoopBoth", {"a", "b", "c"}, {{"a", "a"}}, Direction::Both, {0.5, 0.0, 0.0}},
                      DegreeCase{"ParallelEdgesPassOne", {"a", "b"}, {{"a", "b"}, {"a", "b"}, {"a", "b"}}, Direction::Out,
                                 {3.0, 0.0}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::algo
