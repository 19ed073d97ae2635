/*
 * Golden tests for the TraversalPruning optimizer pass. Each case builds a plan with a factory,
 * checks that plan's printed form, then checks the printed form after `optimize`. A second test
 * runs the pass twice to show the result is stable. Across the cases, a FilterNodes sitting
 * directly on a one-hop Expand that has no pre_filter gets its predicate copied into that Expand,
 * and the filter itself stays in place. The legality suite then fixes which predicates may be
 * copied. Any mention of a reserved edge column or a pattern column blocks the copy, while names
 * that only look like reserved ones do not.
 */
#include "core/query/optimizer/traversal_pruning.h"

#include <arrow/type_fwd.h>
#include <gtest/gtest.h>

#include "core/query/optimizer/plan_fixture.h"

namespace quivel {
namespace {

using namespace plan_fixture;

// Builds the expected printed form of an outgoing KNOWS expansion. The default "None" is the
// unpruned form, and a caller passes "Some(...)" for a pruned one. For example, expand_text(1,
// "Some(x)") yields Expand(edge_type=Single("KNOWS"), hops=1, direction=Out, pre_filter=Some(x)).
std::string expand_text(int hops, const std::string& pre_filter = "None") {
  return "Expand(edge_type=Single(\"KNOWS\"), hops=" + std::to_string(hops) +
         ", direction=Out, pre_filter=" + pre_filter + ")";
}

// Each case holds a name, a factory lambda, the expected text before the rewrite and the expected
// text after it. In the printed text each child sits on its own line, indented two spaces deeper
// than its parent. The factory lets every test build a fresh plan instead of sharing one.
std::vector<GoldenCase> cases() {
  // Only a one-hop Expand with an empty pre_filter directly below a node filter changes. Zero or
  // several hops, an existing pre_filter, an edge filter, a pattern column, or any node between
  // the filter and the Expand all leave the plan as it was.
  return {
      // The filter stays: it alone tests the seeds, and the result stays a node table.
      {"OneHopExpansionTakesFilterAsPreFilter",
       [] { return filter_nodes(expand(scan(), 1), col("a")); },
       "FilterNodes(" + kA + ")\n  " + expand_text(1) + "\n    " + kScan,
       "FilterNodes(" + kA + ")\n  " + expand_text(1, "Some(" + kA + ")") + "\n    " + kScan},
      {"IdAndLabelFiltersArePreFilters",
       [] { return filter_nodes(expand(scan(), 1), both(col("_id"), col("_label"))); },
       "FilterNodes(And { left: Col { name: \"_id\" }, right: Col { name: \"_label\" } })\n  " + expand_text(1) +
           "\n    " + kScan,
       "FilterNodes(And { left: Col { name: \"_id\" }, right: Col { name: \"_label\" } })\n  " +
           expand_text(1, "Some(And { left: Col { name: \"_id\" }, right: Col { name: \"_label\" } })") + "\n    " +
           kScan},
      // Pruning a candidate would also hide the nodes reachable only through it.
      {"MultiHopExpansionIsNotPruned",
       [] { return filter_nodes(expand(scan(), 2), col("a")); },
       "FilterNodes(" + kA + ")\n  " + expand_text(2) + "\n    " + kScan,
       "FilterNodes(" + kA + ")\n  " + expand_text(2) + "\n    " + kScan},
      {"ZeroHopExpansionIsNotPruned",
       [] { return filter_nodes(expand(scan(), 0), col("a")); },
       "FilterNodes(" + kA + ")\n  " + expand_text(0) + "\n    " + kScan,
       "FilterNodes(" + kA + ")\n  " + expand_text(0) + "\n    " + kScan},
      {"ExistingPreFilterIsKept",
       [] { return filter_nodes(expand(scan(), 1, col("b")), col("a")); },
       "FilterNodes(" + kA + ")\n  " + expand_text(1, "Some(" + kB + ")") + "\n    " + kScan,
       "FilterNodes(" + kA + ")\n  " + expand_text(1, "Some(" + kB + ")") + "\n    " + kScan},
      {"OnlyTheLowestOfStackedFiltersIsCopied",
       [] { return filter_nodes(filter_nodes(expand(scan(), 1), col("a")), col("b")); },
       "FilterNodes(" + kB + ")\n  FilterNodes(" + kA + ")\n    " + expand_text(1) + "\n      " + kScan,
       "FilterNodes(" + kB + ")\n  FilterNodes(" + kA + ")\n    " + expand_text(1, "Some(" + kA + ")") + "\n      " +
           kScan},
      {"PatternColumnBlocksPruning",
       [] { return filter_nodes(expand(scan(), 1), pcol("p", "a")); },
       "FilterNodes(PatternCol { alias: \"p\", field: \"a\" })\n  " + expand_text(1) + "\n    " + kScan,
       "FilterNodes(PatternCol { alias: \"p\", field: \"a\" })\n  " + expand_text(1) + "\n    " + kScan},
      {"EdgeFilterIsNotPruning",
       [] { return filter_edges(expand(scan(), 1), col("a")); },
       "FilterEdges(" + kA + ")\n  " + expand_text(1) + "\n    " + kScan,
       "FilterEdges(" + kA + ")\n  " + expand_text(1) + "\n    " + kScan},
      {"NodeBetweenFilterAndExpansionBlocksPruning",
       [] { return filter_nodes(limit(expand(scan(), 1), 3), col("a")); },
       "FilterNodes(" + kA + ")\n  Limit(3)\n    " + expand_text(1) + "\n      " + kScan,
       "FilterNodes(" + kA + ")\n  Limit(3)\n    " + expand_text(1) + "\n      " + kScan},
      {"EveryExpansionInTheChainIsPruned",
       [] { return sort(filter_nodes(expand(filter_nodes(expand(scan(), 1), col("b")), 1), col("a")), "a"); },
       "Sort(by=a, descending=false)\n  FilterNodes(" + kA + ")\n    " + expand_text(1) + "\n      FilterNodes(" + kB +
           ")\n        " + expand_text(1) + "\n          " + kScan,
       "Sort(by=a, descending=false)\n  FilterNodes(" + kA + ")\n    " + expand_text(1, "Some(" + kA + ")") +
           "\n      FilterNodes(" + kB + ")\n        " + expand_text(1, "Some(" + kB + ")") + "\n          " + kScan},
  };
}

class TraversalPruningGolden : public ::testing::TestWithParam<GoldenCase> {};

// The ASSERT on the input text comes first so that a change in the fixture's plan shape stops the
// test before the after-text comparison can mislead.
TEST_P(TraversalPruningGolden, RewritesPlan) {
  const auto& c = GetParam();
  ASSERT_EQ(plan_text(c.make()), c.before);
  // make() is called again so the pass works on a fresh plan rather than one already printed
  // above.
  EXPECT_EQ(plan_text(TraversalPruning().optimize(c.make())), c.after);
}

// The pass must be idempotent: on an already-pruned plan the Expand already has a pre_filter,
// which, as ExistingPreFilterIsKept shows, is neither replaced nor duplicated.
TEST_P(TraversalPruningGolden, SecondRunChangesNothing) {
  const auto& c = GetParam();
  EXPECT_EQ(plan_text(TraversalPruning().optimize(TraversalPruning().optimize(c.make()))), c.after);
}

// Each test is named after its case name, so case names must be valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Optimizer, TraversalPruningGolden, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// prunes states whether the Expand is expected to end up with a pre_filter; predicate is a factory
// so each run gets a fresh expression.
struct LegalityCase {
  std::string name;
  std::function<Expr()> predicate;
  bool prunes;
};

class TraversalPruningLegality : public ::testing::TestWithParam<LegalityCase> {};

// A predicate naming a reserved edge column anywhere cannot be evaluated on a node row; names
// that only resemble one can.
TEST_P(TraversalPruningLegality, PrunesOnlyNodePredicates) {
  const auto& c = GetParam();
  // The plan uses the shape that prunes in the golden cases, a node filter directly over a one-hop
  // Expand, so only the predicate decides the outcome.
  LogicalPlan plan = TraversalPruning().optimize(filter_nodes(expand(scan(), 1), c.predicate()));
  // The filter's input is the Expand; get_if yields null if the rewrite left a different node kind
  // there, and the ASSERT stops before that pointer is used.
  const auto* expand = plan.input()->get_if<LogicalPlan::Expand>();
  ASSERT_NE(expand, nullptr);
  // Only whether a pre_filter was set is checked, not its content.
  EXPECT_EQ(expand->pre_filter.has_value(), c.prunes);
}

// The blocking cases hide the reserved name under a not and a cast, inside a string test, as a
// list item, and as the right operand of an or, so the whole expression tree must be searched. The
// passing cases show that matching is exact: a different case, a plural, a missing underscore or
// no column at all still prunes.
INSTANTIATE_TEST_SUITE_P(
    Optimizer, TraversalPruningLegality,
    ::testing::Values(
        LegalityCase{"TypeInsideNotAndCast",
                     [] { return Expr::logical_not(Expr::cast(col("_type"), arrow::boolean())); }, false},
        LegalityCase{"SrcInStringTest", [] { return starts_with(col("_src"), "x"); }, false},
        LegalityCase{"DstAsListItem", [] { return Expr::list_contains(col("_label"), col("_dst")); }, false},
        LegalityCase{"DirectionRightOfOr",
                     [] { return Expr::logical_or(col("a"), eq(col("_direction"), lit(0))); }, false},
        LegalityCase{"NegatedPatternColumn",
                     [] { return Expr::unary(UnaryOp::Neg, pcol("p", "x")); }, false},
        LegalityCase{"CapitalisedType", [] { return eq(col("_Type"), lit("x")); }, true},
        LegalityCase{"PluralTypes", [] { return eq(col("_types"), lit("x")); }, true},
        LegalityCase{"PlainType", [] { return eq(col("type"), lit("x")); }, true},
        LegalityCase{"LiteralOnly", [] { return eq(lit(1), lit(1)); }, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel
