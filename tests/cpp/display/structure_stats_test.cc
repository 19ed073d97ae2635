/*
 * Checks structure_stats against small hand-built graphs, one parameterised case each. The cases
 * cover the empty graph, a lone node, duplicate edges, isolated nodes, disconnected pieces and a
 * self-loop. Each case is turned into a graph by plain_graph, and every figure of the result is
 * compared.
 */
#include "display/structure_stats.h"

#include <gtest/gtest.h>

#include "display_graphs.h"

namespace quivel::display {
namespace {

using namespace quivel::testing;

struct StructureCase {
  std::string name;
  std::vector<std::string> nodes;
  std::vector<std::pair<std::string, std::string>> edges;
  // The cases fit density = edges / (n × (n − 1)): the path gives 2 / (3 × 2) and the self-loop 1
  // / (2 × 1). The median is taken over each node's in-plus-out total. For d→c twice, d→b, d→a and
  // c→b the totals are 4, 3, 2 and 1, so the median is 2.5.
  double density, mean_out, median;
  std::uint64_t max_degree, components;
  double share;
};

std::vector<StructureCase> structure_cases() {
  return {
      {"NoNodes", {}, {}, 0, 0, 0, 0, 0, 0},
      {"OneNode", {"u"}, {}, 0, 0, 0, 0, 1, 1},
      {"Path", {"u", "v", "w"}, {{"u", "v"}, {"v", "w"}}, 2.0 / 6, 2.0 / 3, 1, 2, 1, 1},
      {"TotalsOneToFourGiveEvenMedian", {"a", "b", "c", "d"},
       {{"d", "c"}, {"d", "c"}, {"d", "b"}, {"d", "a"}, {"c", "b"}}, 5.0 / 12, 1.25, 2.5, 4, 1, 1},
      {"TotalsZeroOneOneTwo", {"a", "b", "c", "lone"}, {{"a", "b"}, {"b", "c"}}, 2.0 / 12, 0.5, 1, 2, 2, 0.75},
      {"TwoDisjointEdges", {"u", "v", "w", "x"}, {{"u", "v"}, {"w", "x"}}, 2.0 / 12, 0.5, 1, 1, 2, 0.5},
      {"SelfLoopCountsBothWays", {"s", "t"}, {{"s", "s"}}, 0.5, 0.5, 1, 2, 2, 0.5},
  };
}

class Structure : public ::testing::TestWithParam<StructureCase> {};

TEST_P(Structure, Figures) {
  const auto& c = GetParam();
  const StructureStats stats = structure_stats(plain_graph(c.nodes, c.edges)).expect("computes");
  EXPECT_DOUBLE_EQ(stats.density, c.density);
  EXPECT_DOUBLE_EQ(stats.mean_out_degree, c.mean_out);
  // Each edge adds one to some out-degree and one to some in-degree, so the two means are always
  // equal.
  EXPECT_DOUBLE_EQ(stats.mean_in_degree, c.mean_out);
  EXPECT_DOUBLE_EQ(stats.median_degree, c.median);
  EXPECT_EQ(stats.max_degree, c.max_degree);
  EXPECT_EQ(stats.components, c.components);
  EXPECT_DOUBLE_EQ(stats.largest_component_share, c.share);
}

INSTANTIATE_TEST_SUITE_P(Display, Structure, ::testing::ValuesIn(structure_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::display
