/*
 * Checks that compute_components, connected_components and largest_connected_component agree on
 * component labels, numbered by each component's lowest node row and ignoring edge direction. The
 * largest component keeps its nodes and inner edges in original row order, and ties between equal
 * sizes go to the lower component number. A randomized test compares the labels with a
 * breadth-first reference that visits start rows in ascending order.
 */
#include "algo/components/connected_components.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "algo/algo_graphs.h"

namespace quivel::algo {
namespace {

using testing::Edges;
using testing::graph_of;
using testing::Ids;

// Lists node ids in row order, so subgraphs can be compared by their ids.
Ids node_ids(const Weftnet& graph) {
  Ids ids;
  for (std::uint32_t row = 0; row < graph.node_count(); ++row) ids.emplace_back(graph.row_to_id(row));
  return ids;
}

// Maps each edge's local endpoint indices back to ids, keeping edge row order.
Edges edge_list(const Weftnet& graph) {
  Edges pairs;
  const auto& src = graph.edges().endpoint_locals().src;
  const auto& dst = graph.edges().endpoint_locals().dst;
  for (std::size_t row = 0; row < src.size(); ++row) {
    pairs.emplace_back(graph.local_to_id(src[row]), graph.local_to_id(dst[row]));
  }
  return pairs;
}

struct ComponentCase {
  std::string name;
  Ids nodes;
  Edges edges;
  std::vector<std::uint32_t> components;
  Ids largest;
};

class Components : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(Components, NumbersByLowestRowAndPicksLargest) {
  const auto& c = GetParam();
  const Weftnet graph = graph_of(c.nodes, c.edges);
  const ComponentLabels labels = compute_components(graph);
  EXPECT_EQ(labels.component_of_row, c.components);
  // The count is one past the highest expected label, or 0 for the empty graph.
  EXPECT_EQ(labels.count, c.components.empty() ? 0 : *std::max_element(c.components.begin(), c.components.end()) + 1);

  const auto table = connected_components(graph);
  ASSERT_TRUE(table.ok()) << table.error().message();
  EXPECT_EQ(testing::values_of<arrow::UInt32Type>(*table, "component_id"), c.components);

  const auto largest = largest_connected_component(graph);
  ASSERT_TRUE(largest.ok()) << largest.error().message();
  EXPECT_EQ(node_ids(*largest), c.largest);
}

// In NumberedByLowestRowNotEdgeOrder, r0-r1 get 0, lone r2 gets 1, r3-r4-r7 get 2 and r5-r6 get 3,
// whatever the edge order; the three-node component is the largest. In EqualSizesLowerRowWins both
// pairs have two nodes, and component 0 is returned.
INSTANTIATE_TEST_SUITE_P(
    Algo, Components,
    ::testing::Values(
        ComponentCase{"Empty", {}, {}, {}, {}},
        ComponentCase{"NoEdgesEachNodeAlone", {"a", "b", "c"}, {}, {0, 1, 2}, {"a"}},
        ComponentCase{"OrientationIgnored", {"a", "b", "c"}, {{"a", "b"}, {"c", "b"}}, {0, 0, 0}, {"a", "b", "c"}},
        ComponentCase{"EqualSizesLowerRowWins", {"a", "b", "c", "d"}, {{"d", "c"}, {"b", "a"}}, {0, 0, 1, 1}, {"a", "b"}},
        ComponentCase{"NumberedByLowestRowNotEdgeOrder",
                      {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"},
                      {{"r7", "r3"}, {"r6", "r5"}, {"r1", "r0"}, {"r4", "r7"}},
                      {0, 0, 1, 2, 2, 3, 3, 2},
                      {"r3", "r4", "r7"}},
        ComponentCase{"SelfLoopAndParallelEdges", {"a", "b", "c"}, {{"c", "c"}, {"a", "b"}, {"a", "b"}}, {0, 0, 1}, {"a", "b"}},
        ComponentCase{"IsolatedNodeBetween", {"x", "lone", "y"}, {{"y", "x"}}, {0, 1, 0}, {"x", "y"}}),
    [](const auto& info) { return info.param.name; });

TEST(Components, LargestKeepsEdgesBetweenItsNodesInRowOrder) {
  // d-e forms a separate two-node component. The cycle's edges keep their original order c>b, b>a,
  // a>c.
  const Weftnet graph = graph_of({"a", "b", "c", "d", "e"}, {{"c", "b"}, {"d", "e"}, {"b", "a"}, {"a", "c"}});
  const auto largest = largest_connected_component(graph).expect("valid");
  EXPECT_EQ(node_ids(largest), (Ids{"a", "b", "c"}));
  EXPECT_EQ(edge_list(largest), (Edges{{"c", "b"}, {"b", "a"}, {"a", "c"}}));
}

// Breadth-first labelling in row order over both edge sides: the plain reading of the numbering.
std::vector<std::uint32_t> reference_components(std::uint32_t n, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  std::vector<std::vector<std::uint32_t>> adjacent(n);
  for (const auto& [a, b] : edges) {
    adjacent[a].push_back(b);
    adjacent[b].push_back(a);
  }
  // UINT32_MAX marks a row not yet labelled.
  std::vector<std::uint32_t> component(n, UINT32_MAX);
  std::uint32_t next = 0;
  // Scanning start rows upward gives each new component the next label at its lowest row, which is
  // the numbering under test.
  for (std::uint32_t start = 0; start < n; ++start) {
    if (component[start] != UINT32_MAX) continue;
    component[start] = next;
    std::deque<std::uint32_t> queue{start};
    while (!queue.empty()) {
      const std::uint32_t node = queue.front();
      queue.pop_front();
      for (const std::uint32_t neighbor : adjacent[node]) {
        if (component[neighbor] == UINT32_MAX) {
          component[neighbor] = next;
          queue.push_back(neighbor);
        }
      }
    }
    ++next;
  }
  return component;
}

TEST(Components, MatchesBreadthFirstLabellingOnRandomGraphs) {
  // The fixed seed 7 makes every run draw the same 40 graphs.
  std::mt19937 random(7);
  for (int trial = 0; trial < 40; ++trial) {
    // n ranges over 1..60 and m over 0..n+9. Endpoints are drawn independently, so self loops and
    // parallel edges occur.
    const std::uint32_t n = 1 + random() % 60;
    const std::uint32_t m = random() % (n + 10);
    Ids ids;
    for (std::uint32_t row = 0; row < n; ++row) ids.push_back("n" + std::to_string(row));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    Edges named;
    for (std::uint32_t e = 0; e < m; ++e) {
      pairs.emplace_back(random() % n, random() % n);
      named.emplace_back(ids[pairs.back().first], ids[pairs.back().second]);
    }
    EXPECT_EQ(compute_components(graph_of(ids, named)).component_of_row, reference_components(n, pairs))
        << "trial " << trial;
  }
}

}  // namespace
}  // namespace quivel::algo
