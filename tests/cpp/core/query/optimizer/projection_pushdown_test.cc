/*
 * Checks the projection pushdown pass against golden plan texts, plus one test that optimizing a
 * copied plan leaves the original untouched. Each case builds its plan twice: once to confirm the
 * before text, and once for ProjectionPushdown().optimize, whose output must print as after. In
 * the expected texts, the pass gathers the node and edge columns that projections, filters, sort
 * keys, aggregations and pre-filters need, and writes them onto the scan as sorted lists. A node
 * list then also holds _id and _label, and an edge list holds the four reserved edge columns.
 * Nested projections collapse only when they select the same user columns.
 */
#include "core/query/optimizer/projection_pushdown.h"

#include <gtest/gtest.h>

#include "core/query/optimizer/plan_fixture.h"

namespace quivel {
namespace {

using namespace plan_fixture;

// The reserved edge columns in printed order. An edge list written by the pass starts with them
// because underscore sorts before lowercase letters, as in [_direction, _dst, _src, _type, k, w].
const std::string kEdgeReserved = R"("_direction", "_dst", "_src", "_type")";

// Builds the expected scan line from list texts; all stands for an absent list and is the default
// for edges.
std::string scan_text(const std::string& nodes, const std::string& edges = "all") {
  return "Scan(Weftnet, node_columns=" + nodes + ", edge_columns=" + edges + ")";
}

// A table gets a scan list only when a projection or aggregation makes its needs known; filters
// alone leave both lists absent. In ProjectionAndFilterColumnsReachScan, the projection needs name
// and the filter reads age, so the node list becomes [_id, _label, age, name]. Columns read above
// a projection (z) or above an Expand (sort key k) are not added. Pattern columns are not added
// either. Under a PatternMatch, both lists stay absent.
std::vector<GoldenCase> cases() {
  return {
      {"ProjectionAndFilterColumnsReachScan",
       [] { return project_nodes(filter_nodes(scan(), gt(col("age"), lit(30))), {"name"}); },
       "ProjectNodes([\"name\"])\n  FilterNodes(BinaryOp { left: Col { name: \"age\" }, op: Gt, right: Literal { value: "
       "Int(30) } })\n    " + kScan,
       "ProjectNodes([\"name\"])\n  FilterNodes(BinaryOp { left: Col { name: \"age\" }, op: Gt, right: Literal { value: "
       "Int(30) } })\n    " + scan_text(R"(["_id", "_label", "age", "name"])")},
      {"AggregationNeedsReservedEdgeColumnsAndOperand",
       [] { return aggregate(scan(), AggExpr::Sum{col("w")}); },
       "AggregateNeighbors(edge_type=KNOWS, agg=Sum { expr: Col { name: \"w\" } })\n  " + kScan,
       "AggregateNeighbors(edge_type=KNOWS, agg=Sum { expr: Col { name: \"w\" } })\n  " +
           scan_text("all", "[" + kEdgeReserved + ", \"w\"]")},
      // The operand may be read from the neighbour node, so a known node requirement gains it too.
      {"AliasedAggregationUnderProjectionReadsInnermostOperand",
       [] {
         // Both aliases are peeled down to the Mean, whose operand w joins the edge list for the
         // aggregation and also the node list that the outer projection made known.
         return project_nodes(
             aggregate(scan(), AggExpr::alias(AggExpr::alias(AggExpr::Mean{col("w")}, "a"), "b")), {"name"});
       },
       "ProjectNodes([\"name\"])\n  AggregateNeighbors(edge_type=KNOWS, agg=Alias { expr: Alias { expr: Mean { expr: "
       "Col { name: \"w\" } }, name: \"a\" }, name: \"b\" })\n    " + kScan,
       "ProjectNodes([\"name\"])\n  AggregateNeighbors(edge_type=KNOWS, agg=Alias { expr: Alias { expr: Mean { expr: "
       "Col { name: \"w\" } }, name: \"a\" }, name: \"b\" })\n    " +
           scan_text(R"(["_id", "_label", "name", "w"])", "[" + kEdgeReserved + ", \"w\"]")},
      {"CountNeedsOnlyReservedEdgeColumns",
       [] { return aggregate(scan(), AggExpr::Count{}); },
       "AggregateNeighbors(edge_type=KNOWS, agg=Count)\n  " + kScan,
       "AggregateNeighbors(edge_type=KNOWS, agg=Count)\n  " + scan_text("all", "[" + kEdgeReserved + "]")},
      // Merged into [b], the pair would succeed where the outer projection reports c as missing,
      // and the scan must still offer a, which the inner projection checks.
      {"NestedProjectionsOfDifferentColumnsStay",
       [] { return project_nodes(project_nodes(scan(), {"a", "b"}), {"b", "c"}); },
       "ProjectNodes([\"b\", \"c\"])\n  ProjectNodes([\"a\", \"b\"])\n    " + kScan,
       "ProjectNodes([\"b\", \"c\"])\n  ProjectNodes([\"a\", \"b\"])\n    " +
           scan_text(R"(["_id", "_label", "a", "b"])")},
      {"NarrowerOuterProjectionStays",
       [] { return project_nodes(project_nodes(scan(), {"a", "b"}), {"b"}); },
       "ProjectNodes([\"b\"])\n  ProjectNodes([\"a\", \"b\"])\n    " + kScan,
       "ProjectNodes([\"b\"])\n  ProjectNodes([\"a\", \"b\"])\n    " + scan_text(R"(["_id", "_label", "a", "b"])")},
      {"SameColumnsInOtherOrderStay",
       [] { return project_nodes(project_nodes(scan(), {"a", "b"}), {"b", "a"}); },
       "ProjectNodes([\"b\", \"a\"])\n  ProjectNodes([\"a\", \"b\"])\n    " + kScan,
       "ProjectNodes([\"b\", \"a\"])\n  ProjectNodes([\"a\", \"b\"])\n    " + scan_text(R"(["_id", "_label", "a", "b"])")},
      // Reserved names and repeats select nothing more, so these select the same user columns.
      {"ProjectionsOfSameUserColumnsCollapseToOutermost",
       [] { return project_nodes(project_nodes(project_nodes(scan(), {"a", "b", "a"}), {"a", "_label", "b"}), {"_id", "a", "b"}); },
       "ProjectNodes([\"_id\", \"a\", \"b\"])\n  ProjectNodes([\"a\", \"_label\", \"b\"])\n    ProjectNodes([\"a\", \"b\", "
       "\"a\"])\n      " + kScan,
       "ProjectNodes([\"_id\", \"a\", \"b\"])\n  " + scan_text(R"(["_id", "_label", "a", "b"])")},
      {"EdgeProjectionsOfSameColumnsCollapse",
       [] { return project_edges(project_edges(scan(), {"w", "_type"}), {"w"}); },
       "ProjectEdges([\"w\"])\n  ProjectEdges([\"w\", \"_type\"])\n    " + kScan,
       "ProjectEdges([\"w\"])\n  " + scan_text("all", "[" + kEdgeReserved + ", \"w\"]")},
      {"NodeProjectionOverEdgeProjectionStays",
       [] { return project_nodes(project_edges(scan(), {"a"}), {"a"}); },
       "ProjectNodes([\"a\"])\n  ProjectEdges([\"a\"])\n    " + kScan,
       "ProjectNodes([\"a\"])\n  ProjectEdges([\"a\"])\n    " +
           scan_text(R"(["_id", "_label", "a"])", "[" + kEdgeReserved + ", \"a\"]")},
      {"FilterAboveProjectionAndPatternColumnAddNothing",
       [] { return filter_nodes(project_nodes(filter_nodes(scan(), pcol("p", "x")), {"a"}), col("z")); },
       "FilterNodes(Col { name: \"z\" })\n  ProjectNodes([\"a\"])\n    FilterNodes(PatternCol { alias: \"p\", field: "
       "\"x\" })\n      " + kScan,
       "FilterNodes(Col { name: \"z\" })\n  ProjectNodes([\"a\"])\n    FilterNodes(PatternCol { alias: \"p\", field: "
       "\"x\" })\n      " + scan_text(R"(["_id", "_label", "a"])")},
      {"FiltersAloneLeaveScanListsAbsent",
       [] { return filter_edges(filter_nodes(scan(), col("a")), col("w")); },
       "FilterEdges(Col { name: \"w\" })\n  FilterNodes(Col { name: \"a\" })\n    " + kScan,
       "FilterEdges(Col { name: \"w\" })\n  FilterNodes(Col { name: \"a\" })\n    " + kScan},
      {"SortKeyOfNodeTableJoinsNodeRequirement",
       [] { return project_nodes(sort(filter_nodes(scan(), col("a")), "k"), {"a"}); },
       "ProjectNodes([\"a\"])\n  Sort(by=k, descending=false)\n    FilterNodes(Col { name: \"a\" })\n      " + kScan,
       "ProjectNodes([\"a\"])\n  Sort(by=k, descending=false)\n    FilterNodes(Col { name: \"a\" })\n      " +
           scan_text(R"(["_id", "_label", "a", "k"])")},
      {"SortKeyOfEdgeTableSeenThroughLimit",
       [] { return project_edges(sort(limit(filter_edges(scan(), col("w")), 3), "k"), {"w"}); },
       "ProjectEdges([\"w\"])\n  Sort(by=k, descending=false)\n    Limit(3)\n      FilterEdges(Col { name: \"w\" })\n"
       "        " + kScan,
       "ProjectEdges([\"w\"])\n  Sort(by=k, descending=false)\n    Limit(3)\n      FilterEdges(Col { name: \"w\" })\n"
       "        " + scan_text("all", "[" + kEdgeReserved + ", \"k\", \"w\"]")},
      {"SortOverExpansionAddsNothing",
       [] { return project_nodes(sort(expand(scan(), 1), "k"), {"a"}); },
       "ProjectNodes([\"a\"])\n  Sort(by=k, descending=false)\n    Expand(edge_type=Single(\"KNOWS\"), hops=1, "
       "direction=Out, pre_filter=None)\n      " + kScan,
       "ProjectNodes([\"a\"])\n  Sort(by=k, descending=false)\n    Expand(edge_type=Single(\"KNOWS\"), hops=1, "
       "direction=Out, pre_filter=None)\n      " + scan_text(R"(["_id", "_label", "a"])")},
      {"PreFilterColumnsJoinNodeRequirement",
       [] { return project_nodes(expand(scan(), 2, col("p")), {"a"}); },
       "ProjectNodes([\"a\"])\n  Expand(edge_type=Single(\"KNOWS\"), hops=2, direction=Out, pre_filter=Some(Col { "
       "name: \"p\" }))\n    " + kScan,
       "ProjectNodes([\"a\"])\n  Expand(edge_type=Single(\"KNOWS\"), hops=2, direction=Out, pre_filter=Some(Col { "
       "name: \"p\" }))\n    " + scan_text(R"(["_id", "_label", "a", "p"])")},
      {"PatternMatchNeedsEveryColumn",
       [] { return project_nodes(match(scan(), std::nullopt), {"a"}); },
       "ProjectNodes([\"a\"])\n  PatternMatch(pattern=" + debug_string(knows_pattern()) + ", where=None)\n    " + kScan,
       "ProjectNodes([\"a\"])\n  PatternMatch(pattern=" + debug_string(knows_pattern()) + ", where=None)\n    " + kScan},
      {"ExistingScanListKeepsItsOrder",
       [] { return project_nodes(scan(std::nullopt, std::vector<std::string>{"x", "_id", "x", "y"}), {"x"}); },
       "ProjectNodes([\"x\"])\n  " + scan_text(R"(["x", "_id", "x", "y"])"),
       "ProjectNodes([\"x\"])\n  " + scan_text(R"(["x", "_id"])")},
  };
}

// Parameterised fixture with no state of its own; each instance receives one GoldenCase.
class ProjectionPushdownGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ProjectionPushdownGolden, RewritesPlan) {
  const auto& c = GetParam();
  // Stops the case when the fixture text is wrong, so the pass is only judged on a plan that
  // prints as before.
  ASSERT_EQ(plan_text(c.make()), c.before);
  // make() builds a second, fresh plan for the pass.
  EXPECT_EQ(plan_text(ProjectionPushdown().optimize(c.make())), c.after);
}

// Each test is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Optimizer, ProjectionPushdownGolden, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// Optimizes a copy of a plan whose scan already has a list. Afterwards the original must still
// print [x, y] while the result prints [x], so the pass must not change the scan in place through
// the copy.
TEST(ProjectionPushdown, ScanCopyKeepsItsOwnList) {
  LogicalPlan original = project_nodes(scan(std::nullopt, std::vector<std::string>{"x", "y"}), {"x"});
  LogicalPlan copy = original;
  LogicalPlan optimized = ProjectionPushdown().optimize(std::move(copy));
  EXPECT_EQ(plan_text(original), "ProjectNodes([\"x\"])\n  " + scan_text(R"(["x", "y"])"));
  // With an existing list, the pass only removes entries. x stays because the projection needs it,
  // y goes, and _id and _label are not added because the list never held them. In
  // ExistingScanListKeepsItsOrder, [x, _id, x, y] becomes [x, _id] the same way: order is kept and
  // the repeated x is dropped.
  EXPECT_EQ(plan_text(optimized), "ProjectNodes([\"x\"])\n  " + scan_text(R"(["x"])"));
}

}  // namespace
}  // namespace quivel
