/*
 * Tests which passes the optimizer builds from its options, the fixed order in which it runs them,
 * and how their outputs combine. The default options select four passes, and turning all seven
 * flags on inserts the other three at fixed places in the same sequence. Each flag on its own
 * selects only its own pass, checked through a pointer-to-member table. The whole-plan tests show
 * that each pass works on the previous pass's output and that no pass runs twice. They also show
 * where caching and parallel hints end up when everything is enabled.
 */
#include "core/query/optimizer/optimizer.h"

#include <gtest/gtest.h>

#include "core/query/optimizer/plan_fixture.h"

namespace quivel {
namespace {

using namespace plan_fixture;

using Names = std::vector<std::string_view>;

// A default-built optimizer and one given default-built options must agree.
TEST(Optimizer, DefaultRunsFourPassesInFixedOrder) {
  const Names expected{"PredicatePushdown", "ProjectionPushdown", "TraversalPruning", "PatternExpansion"};
  EXPECT_EQ(Optimizer().pass_names(), expected);
  EXPECT_EQ(Optimizer(OptimizerOptions{}).pass_names(), expected);
}

// With every flag set, the names come back in this fixed order.
TEST(Optimizer, AllOnRunsSevenPassesInFixedOrder) {
  EXPECT_EQ(Optimizer(OptimizerOptions{true, true, true, true, true, true, true}).pass_names(),
            (Names{"PredicatePushdown", "ProjectionPushdown", "TraversalPruning", "SubgraphCaching",
                   "EarlyTermination", "PartitionParallel", "PatternExpansion"}));
}

// `flag` points at one `bool` member of the options, so a single test body can switch on any one
// of the seven.
struct SingleFlagCase {
  std::string name;
  bool OptimizerOptions::*flag;
  std::string_view pass;
};

class OptimizerSingleFlag : public ::testing::TestWithParam<SingleFlagCase> {};

TEST_P(OptimizerSingleFlag, SelectsExactlyThatPass) {
  // Starts with all seven off and switches on just the flag named by the case.
  OptimizerOptions options{false, false, false, false, false, false, false};
  options.*GetParam().flag = true;
  EXPECT_EQ(Optimizer(options).pass_names(), Names{GetParam().pass});
}

INSTANTIATE_TEST_SUITE_P(
    Optimizer, OptimizerSingleFlag,
    ::testing::Values(SingleFlagCase{"PredicatePushdown", &OptimizerOptions::predicate_pushdown, "PredicatePushdown"},
                      SingleFlagCase{"ProjectionPushdown", &OptimizerOptions::projection_pushdown, "ProjectionPushdown"},
                      SingleFlagCase{"TraversalPruning", &OptimizerOptions::traversal_pruning, "TraversalPruning"},
                      SingleFlagCase{"SubgraphCaching", &OptimizerOptions::subgraph_caching, "SubgraphCaching"},
                      SingleFlagCase{"EarlyTermination", &OptimizerOptions::early_termination, "EarlyTermination"},
                      SingleFlagCase{"PartitionParallel", &OptimizerOptions::partition_parallel, "PartitionParallel"},
                      SingleFlagCase{"PatternExpansion", &OptimizerOptions::pattern_expansion, "PatternExpansion"}),
    [](const auto& info) { return info.param.name; });

// With no passes selected, `run` must return a plan whose printed text matches a freshly built
// one.
TEST(Optimizer, AllOffReturnsPlanUnchanged) {
  const Optimizer optimizer(OptimizerOptions{false, false, false, false, false, false, false});
  EXPECT_TRUE(optimizer.pass_names().empty());
  // Built twice by the factory, so the expected text comes from a plan the optimizer never
  // touched.
  auto make = [] { return limit(filter_nodes(project_nodes(expand(scan("K"), 1), {"a"}), col("a")), 3); };
  EXPECT_EQ(plan_text(optimizer.run(make())), plan_text(make()));
}

// The filter only reaches the expansion after predicate pushdown has moved it below the
// projection, and projection pushdown sees it there.
TEST(Optimizer, DefaultPassesSeeEachOthersOutput) {
  // Predicate pushdown moves the filter below the projection and copies it into the expansion's
  // `pre_filter`. Projection pushdown then narrows the scan's node columns to `_id`, `_label` and
  // `a`.
  LogicalPlan plan = Optimizer().run(filter_nodes(project_nodes(expand(scan(), 1), {"a"}), col("a")));
  EXPECT_EQ(plan_text(plan),
            "ProjectNodes([\"a\"])\n"
            "  FilterNodes(Col { name: \"a\" })\n"
            "    Expand(edge_type=Single(\"KNOWS\"), hops=1, direction=Out, pre_filter=Some(Col { name: \"a\" }))\n"
            "      Scan(Weftnet, node_columns=[\"_id\", \"_label\", \"a\"], edge_columns=all)");
}

// Pattern expansion runs last, so predicate pushdown never merges the filter it creates, even
// where it would merge the same two filters written by hand.
TEST(Optimizer, NoPassRunsTwice) {
  // Expected printed form of `_id == "x"` once pattern expansion has turned the pattern column
  // into a plain column.
  const std::string id_is_x =
      R"(BinaryOp { left: Col { name: "_id" }, op: Eq, right: Literal { value: String("x") } })";
  // Pattern expansion moves `a._id == "x"` into a new filter above the existing `q` filter. It
  // runs last, so the two filters stay separate.
  LogicalPlan plan =
      Optimizer().run(match(filter_nodes(scan(), col("q")), eq(pcol("a", "_id"), lit("x"))));
  EXPECT_EQ(plan_text(plan), "PatternMatch(pattern=" + debug_string(knows_pattern()) + ", where=None)\n  FilterNodes(" +
                                 id_is_x + ")\n    FilterNodes(Col { name: \"q\" })\n      " + kScan);
  // The same two filters written by hand reach predicate pushdown, which merges them into one
  // `And` with `q` on the left.
  LogicalPlan by_hand = Optimizer().run(filter_nodes(filter_nodes(scan(), col("q")), eq(col("_id"), lit("x"))));
  EXPECT_EQ(plan_text(by_hand), "FilterNodes(And { left: Col { name: \"q\" }, right: " + id_is_x + " })\n  " + kScan);
}

// Caching runs after pruning (its key holds the pre-filter) and before pattern expansion (its key
// holds the `where` that expansion then moves); the parallel hint lands inside the cache.
TEST(Optimizer, AllPassesRunInTableOrder) {
  // The plan is a limit over a match over a filtered expansion, with every pass enabled.
  LogicalPlan plan = Optimizer(OptimizerOptions{true, true, true, true, true, true, true})
                         .run(limit(match(filter_nodes(expand(scan("K"), 1), col("a")), pcol("a", "x")), 2));
  const std::string pattern = debug_string(knows_pattern());
  // The expansion's cache key ends with the `pre_filter` that pruning placed there.
  const std::string expand_key =
      R"(expand(scan:K:nodes=None:edges=None;Single("KNOWS");1;Out;Some(Col { name: "a" })))";
  // The outer cache key still holds the `where` that pattern expansion later moves out. Each
  // parallel hint sits inside its cache, and the limit gets no `TopK` hint because no sort is
  // present.
  EXPECT_EQ(plan_text(plan),
            "Limit(2)\n"
            "  Cache(key=pattern_match(filter_nodes(" + expand_key + ";Col { name: \"a\" });" + pattern +
                ";Some(PatternCol { alias: \"a\", field: \"x\" })))\n"
                "    Hint(PartitionParallel { strategy: PatternRoots })\n"
                "      PatternMatch(pattern=" + pattern + ", where=None)\n"
                "        FilterNodes(Col { name: \"x\" })\n"
                "          FilterNodes(Col { name: \"a\" })\n"
                "            Cache(key=" + expand_key + ")\n"
                "              Hint(PartitionParallel { strategy: ExpandFrontier })\n"
                "                Expand(edge_type=Single(\"KNOWS\"), hops=1, direction=Out, pre_filter=Some(Col { name: "
                "\"a\" }))\n"
                "                  Scan(Weftnet, node_columns=all, edge_columns=all)");
}

}  // namespace
}  // namespace quivel
