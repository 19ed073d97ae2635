/*
 * Tests expand_graph directly: it walks from seed nodes over a graph and returns the reached nodes
 * and walked edges as a new graph. Each ExpandCase follows one path. It builds its graph, resolves
 * its seed ids with seeds(), makes an Expand node with no input, and compares the summary() text,
 * which reads "nodes | edges" or "error: message". Further tests check that the result keeps every
 * column, that the _direction column is validated, and that a pre-filter fails on an edge whose
 * destination has no node row.
 */
#include "lazy/expand.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/query/expr.h"
#include "core/query/expr_shorthands.h"
#include "lazy/walk_fixture.h"

namespace quivel::lazy {
namespace {

using namespace walk_fixture;

using expr_shorthands::col;
// Builds an integer literal. The pre-filter cases compare the age column against it.
Expr lit(std::int64_t value) { return Expr::literal(ScalarValue(value)); }
using expr_shorthands::gt;

// x->y coded out, x->z coded in, y->z coded both, z->x coded none, w->x coded out; v has no edges.
Weftnet coded() {
  return graph_of({"x", "y", "z", "w", "v"}, {{"x", "y", "KNOWS", 0},
                                               {"x", "z", "KNOWS", 1},
                                               {"y", "z", "LIKES", 2},
                                               {"z", "x", "KNOWS", 3},
                                               {"w", "x", "KNOWS", 0}});
}

// The defaults let each case name only what it varies: any edge type, no pre-filter, no limit and
// the coded graph.
struct ExpandCase {
  std::string name;
  std::vector<std::string> seeds;
  std::uint32_t hops;
  Direction direction;
  EdgeTypeSpec edge_type = EdgeTypeSpec{EdgeTypeSpec::Any{}};
  // Stored as a factory so the Expr is built fresh each time expand_node runs.
  std::function<std::optional<Expr>()> pre_filter = [] { return std::nullopt; };
  std::optional<std::uint64_t> limit = std::nullopt;
  std::string expected;
  std::function<Weftnet()> graph = coded;
};

// The input is nullptr because expand_graph receives its seed rows directly rather than from a
// child plan.
LogicalPlan::Expand expand_node(const ExpandCase& c) {
  return LogicalPlan::Expand{nullptr, c.edge_type, c.hops, c.direction, c.pre_filter()};
}

// Expected node lists follow the graph's row order (x,y,z,w,v), so IsolatedStartStays prints v
// last even though it is a seed. Edge lists follow edge row order. Trace of LimitStopsMidHop: the
// start x counts 1. Walking Both from x first meets x>y, making 2 nodes, then x>z, making 3 and
// reaching the limit, so z>x and w>x are never taken.
std::vector<ExpandCase> expand_cases() {
  using S = EdgeTypeSpec;
  return {
      // Direction codes: Out takes 0 and 2, In takes 0, 1 and 2, Both and None read no code.
      {.name = "OutSkipsCodedIn", .seeds = {"x"}, .hops = 1, .direction = Direction::Out, .expected = "x,y | x>y"},
      {.name = "OutTakesCodedBoth", .seeds = {"y"}, .hops = 1, .direction = Direction::Out, .expected = "y,z | y>z"},
      {.name = "InSkipsCodedNone", .seeds = {"x"}, .hops = 1, .direction = Direction::In, .expected = "x,w | w>x"},
      {.name = "InTakesCodedInAndBoth", .seeds = {"z"}, .hops = 1, .direction = Direction::In,
       .expected = "x,y,z | x>z,y>z"},
      {.name = "BothReadsNoCode", .seeds = {"x"}, .hops = 1, .direction = Direction::Both,
       .expected = "x,y,z,w | x>y,x>z,z>x,w>x"},
      {.name = "NoneIsBoth", .seeds = {"x"}, .hops = 1, .direction = Direction::None,
       .expected = "x,y,z,w | x>y,x>z,z>x,w>x"},
      // Hops and starts.
      {.name = "ZeroHopsKeepsStartsOnly", .seeds = {"x", "y", "x"}, .hops = 0, .direction = Direction::Both,
       .expected = "x,y |"},
      {.name = "IsolatedStartStays", .seeds = {"v", "x"}, .hops = 2, .direction = Direction::Out,
       .expected = "x,y,z,v | x>y,y>z"},
      {.name = "StopsWhenNothingIsNew", .seeds = {"w"}, .hops = 9, .direction = Direction::Out,
       .expected = "x,y,z,w | x>y,y>z,w>x"},
      // Edge types.
      {.name = "SingleType", .seeds = {"x"}, .hops = 2, .direction = Direction::Both,
       .edge_type = S{S::Single{"LIKES"}}, .expected = "x |"},
      {.name = "MultipleTypes", .seeds = {"w"}, .hops = 2, .direction = Direction::Out,
       .edge_type = S{S::Multiple{{"LIKES", "KNOWS"}}}, .expected = "x,y,w | x>y,w>x"},
      {.name = "EmptyTypeListWalksNothing", .seeds = {"x"}, .hops = 3, .direction = Direction::Both,
       .edge_type = S{S::Multiple{{}}}, .expected = "x |"},
      // Pre-filters guard reached nodes only, and are tested again for nodes reached earlier.
      {.name = "PreFilterTurnsAway", .seeds = {"x"}, .hops = 2, .direction = Direction::Both,
       .pre_filter = [] { return std::optional(gt(col("age"), lit(15))); }, .expected = "x,z,w | x>z,z>x,w>x"},
      {.name = "StartFailingPreFilterStays", .seeds = {"x"}, .hops = 1, .direction = Direction::Out,
       .pre_filter = [] { return std::optional(gt(col("age"), lit(5))); }, .expected = "x,y | x>y"},
      {.name = "PreFilterMustBeBool", .seeds = {"x"}, .hops = 1, .direction = Direction::Out,
       .pre_filter = [] { return std::optional(col("age")); },
       .expected = "error: type mismatch: node pre_filter must evaluate to bool, got Int(10)"},
      {.name = "PreFilterError", .seeds = {"x"}, .hops = 1, .direction = Direction::Out,
       .pre_filter = [] { return std::optional(col("nope")); }, .expected = "error: column not found: nope"},
      // Limits count the starts and stop right after the edge that reaches them.
      {.name = "LimitStopsMidHop", .seeds = {"x"}, .hops = 2, .direction = Direction::Both, .limit = 3,
       .expected = "x,y,z | x>y,x>z"},
      {.name = "LimitReachedByStartsTakesOneEdge", .seeds = {"x", "y", "z"}, .hops = 2,
       .direction = Direction::Both, .limit = 2, .expected = "x,y,z | x>y"},
      {.name = "LimitWithoutCandidates", .seeds = {"v"}, .hops = 2, .direction = Direction::Both, .limit = 1,
       .expected = "v |"},
      {.name = "LimitAboveReach", .seeds = {"y"}, .hops = 1, .direction = Direction::Out, .limit = 10,
       .expected = "y,z | y>z"},
      // Codes outside 0 to 3 fail under Out and In when reached, before the type is looked at.
      {.name = "BadCodeUnderOut", .seeds = {"a"}, .hops = 1, .direction = Direction::Out,
       .edge_type = S{S::Single{"OTHER"}}, .expected = "error: invalid direction value: -1",
       .graph = [] { return graph_of({"a", "b"}, {{"a", "b", "T", -1}}, false); }},
      {.name = "BadCodeUnderIn", .seeds = {"b"}, .hops = 1, .direction = Direction::In,
       .expected = "error: invalid direction value: 7",
       .graph = [] { return graph_of({"a", "b"}, {{"a", "b", "T", 7}}, false); }},
      {.name = "BadCodeUnderBoth", .seeds = {"a"}, .hops = 1, .direction = Direction::Both, .expected = "a,b | a>b",
       .graph = [] { return graph_of({"a", "b"}, {{"a", "b", "T", 7}}, false); }},
      // Only walked edges come back, each once, in row order.
      {.name = "UnwalkedEdgesLeftOut", .seeds = {"x"}, .hops = 1, .direction = Direction::Out,
       .expected = "x,y,z | x>y,x>z",
       .graph = [] { return graph_of({"x", "y", "z"}, {{"x", "y"}, {"x", "z"}, {"y", "z"}}); }},
      {.name = "EdgeMetTwiceOnce", .seeds = {"b", "a"}, .hops = 2, .direction = Direction::Both,
       .expected = "a,b | a>a,b>a,a>b",
       .graph = [] { return graph_of({"a", "b"}, {{"a", "a"}, {"b", "a"}, {"a", "b"}}); }},
  };
}

class Expansion : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expansion, WalksTheHeldGraph) {
  const auto& c = GetParam();
  // The graph is built once, so the seed lookup and the walk use the same rows.
  const auto graph = c.graph();
  EXPECT_EQ(summary(expand_graph(graph, seeds(graph, c.seeds), expand_node(c), c.limit)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lazy, Expansion, ::testing::ValuesIn(expand_cases()),
                         [](const auto& info) { return info.param.name; });

// Expand with an empty edge-type spec and no pre-filter. The result must carry the input's node
// and edge schemas unchanged and have no graph-level schema.
TEST(Expansion, ResultKeepsEveryColumn) {
  const auto graph = coded();
  const auto expanded = expand_graph(graph, seeds(graph, {"w"}),
                                     LogicalPlan::Expand{nullptr, {}, 1, Direction::Out, {}},
                                     std::nullopt);
  ASSERT_TRUE(expanded.ok()) << expanded.error().message();
  EXPECT_EQ(expanded->nodes().schema()->ToString(), graph.nodes().schema()->ToString());
  EXPECT_EQ(expanded->edges().schema()->ToString(), graph.edges().schema()->ToString());
  EXPECT_EQ(expanded->schema(), nullptr);
}

TEST(Expansion, DirectionColumnIsChecked) {
  const auto plain = graph_of({"a", "b"}, {{"a", "b"}});
  // In graph_of's edge batch, column 3 is _direction. Here it is removed entirely, and below it is
  // replaced by an Int64 column.
  auto without = plain.edges().batch()->RemoveColumn(3).ValueOrDie();
  auto retyped = plain.edges().batch()->SetColumn(3, arrow::field("_direction", arrow::int64()),
                                                   json(arrow::int64(), "[0]")).ValueOrDie();
  // With zero hops no edge is walked, so both failures show the column is checked before any
  // walking.
  const LogicalPlan::Expand zero_hops{nullptr, {}, 0, Direction::Both, {}};
  for (const auto& [edges, message] :
       {std::pair{without, "missing reserved column: _direction"},
        std::pair{retyped, "reserved column has wrong type: _direction, expected Int8, got non-Int8 array"}}) {
    const auto graph = Weftnet::make(plain.nodes(), EdgeFrame::from_valid_batch(edges)).expect("graph");
    EXPECT_EQ(summary(expand_graph(graph, seeds(graph, {"a"}), zero_hops, std::nullopt)),
              std::string("error: ") + message);
  }
}

TEST(Expansion, PreFilterNeedsANodeRow) {
  // An unchecked graph may hold an edge to an id that is no node.
  const auto valid = graph_of({"a", "b"}, {{"a", "b"}});
  const auto dangling = Weftnet::make_unchecked(
      valid.nodes(), EdgeFrame::from_record_batch(batch({{"_src", texts(R"(["a"])")},
                                                          {"_dst", texts(R"(["ghost"])")},
                                                          {"_type", texts(R"(["T"])")},
                                                          {"_direction", codes("[0]")}}))
                         .expect("edges"));
  // The pre-filter age > -1 has to read the reached node's row. Because ghost has no row, the walk
  // fails with node not found.
  const LogicalPlan::Expand filtered{nullptr, {}, 1, Direction::Out, gt(col("age"), lit(-1))};
  EXPECT_EQ(summary(expand_graph(dangling, seeds(dangling, {"a"}), filtered, std::nullopt)),
            "error: node not found: ghost");
}

}  // namespace
}  // namespace quivel::lazy
