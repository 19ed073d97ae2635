/*
 * Checks shortest_path, all_shortest_paths and has_path. Each PathCase builds one graph, runs both
 * path functions with the same config, and compares the single path, the full list of shortest
 * paths, or the error text of each. The cases pin tie breaking by lower predecessor row, a
 * floating-point tolerance on equal costs, type filters, directions, zero-weight cycles and the
 * order of input checks. Standalone tests cover agreement of Both and None, a 100000-node chain,
 * and has_path's outgoing-only, hop-limited search.
 */
#include "algo/paths/shortest_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "algo/algo_graphs.h"

namespace quivel::algo {
namespace {

using testing::Column;
using testing::Edges;
using testing::graph_of;
using testing::Ids;
using testing::weights;
using Paths = std::vector<Ids>;

// Copies the ids of a returned IdPath into an Ids vector so paths compare with ==.
Ids owned(const IdPath& path) { return Ids(path.begin(), path.end()); }

struct PathCase {
  std::string name;
  Ids nodes;
  Edges edges;
  std::vector<Column> columns;
  std::vector<std::string> types;
  ShortestPathConfig config;
  std::string source, destination;
  std::optional<Ids> path;  // shortest_path
  Paths paths;              // all_shortest_paths
  std::string error = {};   // both fail with this message when set
  // Defaults to error, so one message covers both functions unless a case sets them apart.
  std::string all_error = error;
};

// weighted reads costs from column w, while with_direction leaves the weight column unset and
// searches unweighted.
ShortestPathConfig weighted(Direction direction = Direction::Out) { return {"w", {}, direction}; }
ShortestPathConfig with_direction(Direction direction) { return {std::nullopt, {}, direction}; }

// In TieWithinEpsilon, costs of 1.00000000001 and 1.0 count as equal, so both paths are listed,
// and shortest_path takes s, p, t by the lower row of p. In BeyondEpsilon, 1.0000000002 loses to
// 1.0 and only s, q, t remains, so the tolerance lies between 1e-11 and 2e-10. CheaperLongerRoute
// prefers a, c, b at cost 2 over the direct edge of cost 5.
std::vector<PathCase> path_cases() {
  const Ids diamond_ids{"s", "a", "b", "x", "y", "t"};
  // s0 a1 b2 x3 y4 t5: the level search meets y (from a) before x (from b); x is lower.
  const Edges diamond{{"s", "a"}, {"s", "b"}, {"b", "x"}, {"a", "y"}, {"x", "t"}, {"y", "t"}};
  // Weight checks run even when the source equals the destination, as MissingWeightColumn and
  // UnsignedWeightsRefusedForEqualIds show, and an unknown source is reported before an unknown
  // destination. Only edges that pass the type filter have their weights read, and -0.0 counts as
  // non-negative. In ZeroWeightCycleNoRepeats, four paths cost 2 each, for example s, b, a, t = 1
  // + 0 + 1, and none visits a node twice.
  return {
      {"EqualIds", {"a", "b"}, {{"a", "b"}}, {}, {}, {}, "a", "a", Ids{"a"}, {{"a"}}},
      {"EqualIdsWithoutEdges", {"a", "lone"}, {{"a", "a"}}, {}, {}, {}, "lone", "lone", Ids{"lone"}, {{"lone"}}},
      {"SourceCheckedFirst", {"a"}, {}, {}, {}, {}, "x", "y", {}, {}, "node not found: x"},
      {"UnknownDestination", {"a"}, {}, {}, {}, {}, "a", "y", {}, {}, "node not found: y"},
      {"EndpointWithoutEdges", {"a", "b", "lone"}, {{"a", "b"}}, {}, {}, {}, "a", "lone", std::nullopt, {}},
      {"Unreachable", {"a", "b"}, {{"b", "a"}}, {}, {}, {}, "a", "b", std::nullopt, {}},
      {"InWalksAgainstEdges", {"a", "b"}, {{"a", "b"}}, {}, {}, with_direction(Direction::In), "b", "a", Ids{"b", "a"}, {{"b", "a"}}},
      {"NoneIsBoth", {"a", "b", "c"}, {{"a", "b"}, {"c", "b"}}, {}, {}, with_direction(Direction::None), "a", "c",
       Ids{"a", "b", "c"}, {{"a", "b", "c"}}},
      {"LowestPredecessorWins", diamond_ids, diamond, {}, {}, {}, "s", "t", Ids{"s", "b", "x", "t"},
       {{"s", "b", "x", "t"}, {"s", "a", "y", "t"}}},
      {"LowestPredecessorWinsWeighted", diamond_ids, diamond, {weights("[1, 1, 1, 1, 1, 1]")}, {}, weighted(), "s", "t",
       Ids{"s", "b", "x", "t"}, {{"s", "b", "x", "t"}, {"s", "a", "y", "t"}}},
      {"ParallelEdgesOnePath", {"a", "b"}, {{"a", "b"}, {"a", "b"}}, {}, {}, {}, "a", "b", Ids{"a", "b"}, {{"a", "b"}}},
      {"CheaperLongerRoute", {"a", "b", "c"}, {{"a", "b"}, {"a", "c"}, {"c", "b"}}, {weights("[5, 1, 1]")}, {}, weighted(),
       "a", "b", Ids{"a", "c", "b"}, {{"a", "c", "b"}}},
      {"TieWithinEpsilon", {"s", "p", "q", "t"}, {{"s", "p"}, {"s", "q"}, {"p", "t"}, {"q", "t"}},
       {weights("[0.5, 0.5, 0.50000000001, 0.5]")}, {}, weighted(), "s", "t", Ids{"s", "p", "t"},
       {{"s", "p", "t"}, {"s", "q", "t"}}},
      {"BeyondEpsilon", {"s", "p", "q", "t"}, {{"s", "p"}, {"s", "q"}, {"p", "t"}, {"q", "t"}},
       {weights("[0.5, 0.5, 0.5000000002, 0.5]")}, {}, weighted(), "s", "t", Ids{"s", "q", "t"}, {{"s", "q", "t"}}},
      {"SingleTypeFilter", {"a", "b", "c"}, {{"a", "b"}, {"a", "c"}, {"c", "b"}}, {}, {"rail", "road", "road"},
       {std::nullopt, {EdgeTypeSpec::Single{"road"}}, Direction::Out}, "a", "b", Ids{"a", "c", "b"}, {{"a", "c", "b"}}},
      {"EmptyTypeListFollowsNothing", {"a", "b"}, {{"a", "b"}}, {}, {},
       {std::nullopt, {EdgeTypeSpec::Multiple{}}, Direction::Out}, "a", "b", std::nullopt, {}},
      {"NegativeZeroAccepted", {"a", "b"}, {{"a", "b"}}, {weights("[-0.0]")}, {}, weighted(), "a", "b", Ids{"a", "b"},
       {{"a", "b"}}},
      {"MissingWeightColumn", {"a"}, {}, {}, {}, weighted(), "a", "a", {}, {}, "column not found: w"},
      {"UnsignedWeightsRefusedForEqualIds", {"a", "b"}, {{"a", "b"}},
       {{"w", testing::json(arrow::uint32(), "[1]")}}, {}, weighted(), "a", "a", {}, {},
       "type mismatch: weight column 'w' must be numeric, got UInt32"},
      {"TextWeightsRefused", {"a", "b"}, {{"a", "b"}}, {{"w", testing::texts(R"(["1"])")}}, {}, weighted(), "a", "b", {}, {},
       "type mismatch: weight column 'w' must be numeric, got Utf8"},
      {"NegativeWeight", {"a", "b"}, {{"a", "b"}}, {weights("[-1]")}, {}, weighted(), "a", "b", {}, {},
       "negative weight encountered in column: w"},
      {"InfiniteWeight", {"a", "b"}, {{"a", "b"}}, {weights("[Infinity]")}, {}, weighted(), "a", "b", {}, {},
       "type mismatch: weight column 'w' contains non-finite value at edge row 0"},
      // shortest_path stops when b is settled; all_shortest_paths settles c and reads its edge.
      {"NullWeightBeyondDestination", {"a", "b", "c", "d"}, {{"a", "b"}, {"b", "c"}, {"c", "d"}},
       {weights("[1, 5, null]")}, {}, weighted(), "a", "b", Ids{"a", "b"}, {}, "",
       "type mismatch: null weight in column 'w' at edge row 2"},
      {"BadWeightOnFilteredEdgeIgnored", {"a", "b"}, {{"a", "b"}, {"a", "b"}}, {weights("[null, 2]")}, {"x", "y"},
       {"w", {EdgeTypeSpec::Single{"y"}}, Direction::Out}, "a", "b", Ids{"a", "b"}, {{"a", "b"}}},
      {"ZeroWeightSelfLoop", {"a", "b"}, {{"a", "a"}, {"a", "b"}}, {weights("[0, 1]")}, {}, weighted(), "a", "b",
       Ids{"a", "b"}, {{"a", "b"}}},
      // a0 b1 s2 p3 q4 t5: the tie rule would point a and b at each other.
      {"ZeroWeightCycleCut", {"s", "a", "b", "p", "q", "t"},
       {{"a", "b"}, {"b", "a"}, {"s", "p"}, {"s", "q"}, {"p", "b"}, {"q", "a"}, {"a", "t"}},
       {weights("[0, 0, 1, 1, 0, 0, 1]")}, {}, weighted(), "s", "t", Ids{"s", "p", "b", "a", "t"},
       {{"s", "p", "b", "a", "t"}, {"s", "q", "a", "t"}}},
      {"ZeroWeightCycleNoRepeats", {"s", "a", "b", "t"}, {{"s", "a"}, {"s", "b"}, {"a", "b"}, {"b", "a"}, {"a", "t"}, {"b", "t"}},
       {weights("[1, 1, 0, 0, 1, 1]")}, {}, weighted(), "s", "t", Ids{"s", "a", "t"},
       {{"s", "a", "t"}, {"s", "b", "a", "t"}, {"s", "b", "t"}, {"s", "a", "b", "t"}}},
  };
}

class ShortestPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(ShortestPaths, FollowTheTieRulesAndReportErrors) {
  const auto& c = GetParam();
  const Weftnet graph = graph_of(c.nodes, c.edges, c.columns, c.types);
  const auto path = shortest_path(graph, c.source, c.destination, c.config);
  if (c.error.empty()) {
    ASSERT_TRUE(path.ok()) << path.error().message();
    // Presence is compared first, so a found-versus-missing mismatch is reported separately from
    // the path contents.
    EXPECT_EQ(path->has_value(), c.path.has_value());
    if (path->has_value() && c.path) {
      EXPECT_EQ(owned(**path), *c.path);
    }
  } else {
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error().message(), c.error);
  }
  const auto all = all_shortest_paths(graph, c.source, c.destination, c.config);
  // NullWeightBeyondDestination clears error but sets all_error, so only all_shortest_paths must
  // fail there.
  if (c.all_error.empty()) {
    ASSERT_TRUE(all.ok()) << all.error().message();
    Paths got;
    for (const auto& p : *all) got.push_back(owned(p));
    EXPECT_EQ(got, c.paths);
  } else {
    ASSERT_FALSE(all.ok());
    EXPECT_EQ(all.error().message(), c.all_error);
  }
}

INSTANTIATE_TEST_SUITE_P(Algo, ShortestPaths, ::testing::ValuesIn(path_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ShortestPaths, BothAndNoneAgreeOnEveryPair) {
  const Ids ids{"a", "b", "c", "d", "e"};
  // Edges point both ways between neighbours, and there is a self loop b>b, so reaching most pairs
  // needs edges walked backwards.
  const Weftnet graph = graph_of(ids, {{"a", "b"}, {"c", "b"}, {"d", "c"}, {"a", "e"}, {"e", "d"}, {"b", "b"}});
  for (const auto& s : ids) {
    for (const auto& t : ids) {
      const auto both = all_shortest_paths(graph, s, t, with_direction(Direction::Both)).expect("valid");
      const auto none = all_shortest_paths(graph, s, t, with_direction(Direction::None)).expect("valid");
      // All 25 ordered pairs, including each id with itself, must give identical path lists.
      EXPECT_EQ(both, none) << s << " -> " << t;
    }
  }
}

TEST(ShortestPaths, LongChainNeedsNoDeepRecursion) {
  constexpr int kLength = 100000;
  Ids ids;
  Edges chain;
  for (int i = 0; i < kLength; ++i) ids.push_back("n" + std::to_string(i));
  // 99999 edges link consecutive nodes, leaving exactly one path, and it passes through every
  // node.
  for (int i = 0; i + 1 < kLength; ++i) chain.emplace_back(ids[i], ids[i + 1]);
  const Weftnet graph = graph_of(ids, chain);
  // {} runs with the default config.
  const auto paths = all_shortest_paths(graph, ids.front(), ids.back(), {}).expect("valid");
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].size(), static_cast<std::size_t>(kLength));
}

struct HopCase {
  std::string name;
  std::string source, destination;
  // nullopt leaves the hop count unbounded.
  std::optional<std::uint64_t> max_hops;
  bool reachable;
};

class HasPath : public ::testing::TestWithParam<HopCase> {};

TEST_P(HasPath, CountsLevelsAlongOutgoingEdges) {
  const auto& c = GetParam();
  // Edges form a>b>c and d>a with a self loop on c; lone has no edges.
  const Weftnet graph = graph_of({"a", "b", "c", "d", "lone"}, {{"a", "b"}, {"b", "c"}, {"d", "a"}, {"c", "c"}});
  const auto reachable = has_path(graph, c.source, c.destination, c.max_hops);
  ASSERT_TRUE(reachable.ok()) << reachable.error().message();
  EXPECT_EQ(*reachable, c.reachable);
}

// Zero hops still reach the source itself. d reaches c in three hops when unbounded. b cannot
// reach a, because only outgoing edges are followed.
INSTANTIATE_TEST_SUITE_P(Algo, HasPath,
                         ::testing::Values(HopCase{"EqualIdsWithZeroHops", "lone", "lone", 0, true},
                                           HopCase{"ZeroHops", "a", "b", 0, false},
                                           HopCase{"DirectEdgeOneHop", "a", "b", 1, true},
                                           HopCase{"TwoHopsNeedTwo", "a", "c", 1, false},
                                           HopCase{"TwoHopsWithTwo", "a", "c", 2, true},
                                           HopCase{"Unbounded", "d", "c", std::nullopt, true},
                                           HopCase{"AgainstTheEdge", "b", "a", std::nullopt, false},
                                           HopCase{"WithoutEdges", "a", "lone", std::nullopt, false}),
                         [](const auto& info) { return info.param.name; });

TEST(HasPath, ChecksSourceThenDestination) {
  const Weftnet graph = graph_of({"a"}, {});
  // Both ids are missing here, and the error names the source.
  EXPECT_EQ(has_path(graph, "x", "y", std::nullopt).error().message(), "node not found: x");
  EXPECT_EQ(has_path(graph, "a", "y", std::nullopt).error().message(), "node not found: y");
}

}  // namespace
}  // namespace quivel::algo
