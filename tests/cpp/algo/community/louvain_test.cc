/*
 * Checks community_detection by reading its community_id column for small graphs and comparing it
 * with fixed labels. In every expectation, communities are numbered in the order of their first
 * node row. Parameterized cases cover empty, edgeless, self-loop and two-cluster graphs at
 * resolution 1.0. Standalone tests cover a two-level ring of cliques, seed reproducibility, edge
 * orientation, and the refusal of resolutions that are not finite and positive.
 */
#include "algo/community/louvain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "algo/algo_graphs.h"

namespace quivel::algo {
namespace {

using testing::Edges;
using testing::graph_of;
using testing::Ids;

// Uses EXPECT rather than ASSERT so it can still return a value. On an error it records the
// failure and yields an empty vector, so the caller's comparison fails too unless an empty result
// was expected.
std::vector<std::uint32_t> communities(const Weftnet& graph, const CommunityConfig& config) {
  const auto table = community_detection(graph, config);
  EXPECT_TRUE(table.ok()) << table.error().message();
  return table.ok() ? testing::values_of<arrow::UInt32Type>(*table, "community_id") : std::vector<std::uint32_t>{};
}

struct LouvainCase {
  std::string name;
  Ids nodes;
  Edges edges;
  // Passed as the config's first member; nullopt leaves the seed unset.
  std::optional<std::uint64_t> seed;
  std::vector<std::uint32_t> ids;
};

class Louvain : public ::testing::TestWithParam<LouvainCase> {};

TEST_P(Louvain, FindsTheWorkedCommunities) {
  const auto& c = GetParam();
  // The second config member is the resolution, fixed at 1.0 for every case.
  EXPECT_EQ(communities(graph_of(c.nodes, c.edges), {c.seed, 1.0}), c.ids);
}

const Ids kSix{"a", "b", "c", "d", "e", "f"};
// Two triangles joined only by the c-d bridge, so each triangle is expected to form one community.
const Edges kTwoTriangles{{"a", "b"}, {"b", "c"}, {"c", "a"}, {"d", "e"}, {"e", "f"}, {"f", "d"}, {"c", "d"}};

// FirstNodeAlone gives the isolated a label 0 and the b-c pair label 1. SelfLoopOnly shows a self
// loop does not pull a together with b.
INSTANTIATE_TEST_SUITE_P(
    Algo, Louvain,
    ::testing::Values(LouvainCase{"Empty", {}, {}, std::nullopt, {}},
                      LouvainCase{"NoEdges", {"a", "b", "c"}, {}, 7, {0, 1, 2}},
                      LouvainCase{"FirstNodeAlone", {"a", "b", "c"}, {{"b", "c"}}, std::nullopt, {0, 1, 1}},
                      LouvainCase{"TwoNodes", {"a", "b"}, {{"a", "b"}}, std::nullopt, {0, 0}},
                      LouvainCase{"TwoTriangles", kSix, kTwoTriangles, std::nullopt, {0, 0, 0, 1, 1, 1}},
                      LouvainCase{"TwoTrianglesSeeded", kSix, kTwoTriangles, 42, {0, 0, 0, 1, 1, 1}},
                      LouvainCase{"PathOfFive", {"a", "b", "c", "d", "e"}, {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}},
                                  std::nullopt, {0, 0, 0, 1, 1}},
                      LouvainCase{"SelfLoopOnly", {"a", "b"}, {{"a", "a"}}, std::nullopt, {0, 1}}),
    [](const auto& info) { return info.param.name; });

TEST(Louvain, AggregatedLevelsMergeCommunities) {
  // A ring of twenty 4-cliques, each joined to the next by one edge: the first level finds the
  // cliques, the next merges neighbouring pairs of them, which raises modularity (0.807 to 0.829).
  Ids ids;
  Edges edges;
  for (int node = 0; node < 80; ++node) ids.push_back("n" + std::to_string(node));
  for (int clique = 0; clique < 20; ++clique) {
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) edges.emplace_back(ids[4 * clique + i], ids[4 * clique + j]);
    }
    // Joins the last node of each clique to the first node of the next. The modulo ties clique 19
    // back to n0, closing the ring.
    edges.emplace_back(ids[4 * clique + 3], ids[(4 * clique + 4) % 80]);
  }
  std::vector<std::uint32_t> expected;
  // Pairs of neighbouring cliques share a community: n0..n7 get 0, n8..n15 get 1, up to n72..n79
  // with 9.
  for (std::uint32_t node = 0; node < 80; ++node) expected.push_back(node / 8);
  EXPECT_EQ(communities(graph_of(ids, edges), {}), expected);
}

TEST(Louvain, SeedsAreReproducibleAndZeroMeansOne) {
  std::vector<std::pair<std::string, std::string>> edges;
  Ids ids;
  for (int i = 0; i < 40; ++i) ids.push_back("n" + std::to_string(i));
  for (int i = 0; i < 40; ++i) {
    // Each node gets a chord to node (7i + 3) mod 40 and a ring edge to its successor; node 0, for
    // example, links to n3 and n1.
    edges.emplace_back(ids[i], ids[(i * 7 + 3) % 40]);
    edges.emplace_back(ids[i], ids[(i + 1) % 40]);
  }
  const Weftnet graph = graph_of(ids, edges);
  // Seed 0 is expected to yield exactly the labels of seed 1.
  EXPECT_EQ(communities(graph, {0, 1.0}), communities(graph, {1, 1.0}));
  EXPECT_EQ(communities(graph, {99, 1.0}), communities(graph, {99, 1.0}));
}

TEST(Louvain, OppositeEdgesAddUpAndCodesDoNotMatter) {
  // b - c linked twice outweighs the single a - b link.
  const Weftnet graph = graph_of({"a", "b", "c", "d"}, {{"a", "b"}, {"b", "c"}, {"c", "b"}, {"c", "d"}});
  // Holds the same connections with both b-c links pointing one way; its labels must match the
  // mixed-direction graph.
  const Weftnet same = graph_of({"a", "b", "c", "d"}, {{"a", "b"}, {"b", "c"}, {"b", "c"}, {"c", "d"}});
  EXPECT_EQ(communities(graph, {}), communities(same, {}));
}

TEST(Louvain, RefusesResolutionsThatAreNotFinitePositive) {
  const Weftnet empty = graph_of({}, {});
  for (const auto& [resolution, text] : std::vector<std::pair<double, std::string>>{
           {0.0, "0"}, {-0.0, "-0"}, {-1.0, "-1"}, {std::nan(""), "NaN"}, {std::numeric_limits<double>::infinity(), "inf"}}) {
    // The message keeps the sign of -0.0 as "-0" and spells NaN and inf, so each value's text is
    // checked exactly.
    EXPECT_EQ(community_detection(empty, {std::nullopt, resolution}).error().message(),
              "invalid config: community_detection resolution must be finite and > 0.0, got " + text);
  }
  // The smallest tested positive value, 1e-300, is still accepted.
  EXPECT_TRUE(community_detection(graph_of({"a", "b"}, {{"a", "b"}}), {std::nullopt, 1e-300}).ok());
}

}  // namespace
}  // namespace quivel::algo
