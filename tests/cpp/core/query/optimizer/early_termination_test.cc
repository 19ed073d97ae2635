/*
 * Golden tests for the limit rewrite pass, each checking a plan's printed form before and after
 * `EarlyTermination().optimize`. The cases show what the pass does. Nested limits merge into the
 * smaller one, and a limit over a sort gains a `TopK` hint of the same size. A limit over an
 * expansion gets no hint, and an existing parallel hint under a limit is removed. A `Hint` node
 * stops the pass from going below it, and limits found anywhere else in the chain are still
 * rewritten. A second test requires that running the pass twice gives the same result as running
 * it once.
 */
#include "core/query/optimizer/early_termination.h"

#include <gtest/gtest.h>

#include "core/query/optimizer/plan_fixture.h"

namespace quivel {
namespace {

using namespace plan_fixture;

// Printed forms of the plan nodes the fixture builds, reused across the expected texts.
const std::string kExpand = R"(Expand(edge_type=Single("KNOWS"), hops=1, direction=Out, pre_filter=None))";
const std::string kFilter = R"(FilterNodes(Col { name: "a" }))";
const std::string kSort = "Sort(by=a, descending=false)";

// Each case gives a name, a plan factory, the plan's text before the pass and its text after. For
// example, Limit(5) over Limit(10) becomes one Limit(5), and Limit(9) over Limit(2) keeps
// Limit(2).
std::vector<GoldenCase> cases() {
  return {
      {"NestedLimitsMergeToSmaller",
       [] { return limit(limit(expand(scan(), 1), 10), 5); },
       "Limit(5)\n  Limit(10)\n    " + kExpand + "\n      " + kScan,
       "Limit(5)\n  " + kExpand + "\n    " + kScan},
      {"InnerSmallerLimitWins",
       [] { return limit(limit(filter_nodes(scan(), col("a")), 2), 9); },
       "Limit(9)\n  Limit(2)\n    " + kFilter + "\n      " + kScan,
       "Limit(2)\n  " + kFilter + "\n    " + kScan},
      {"LimitOverSortSelectsTopK",
       [] { return limit(sort(filter_nodes(scan(), col("a")), "a"), 3); },
       "Limit(3)\n  " + kSort + "\n    " + kFilter + "\n      " + kScan,
       "Limit(3)\n  Hint(TopK { n: 3 })\n    " + kSort + "\n      " + kFilter + "\n        " + kScan},
      // Stopping a walk early would let the limit keep other nodes than those of the full result.
      {"LimitOverExpansionGetsNoHint",
       [] { return limit(expand(scan(), 1), 3); },
       "Limit(3)\n  " + kExpand + "\n    " + kScan,
       "Limit(3)\n  " + kExpand + "\n    " + kScan},
      {"LimitOverFilterOverExpansionGetsNoHint",
       [] { return limit(filter_nodes(expand(scan(), 1), col("a")), 3); },
       "Limit(3)\n  " + kFilter + "\n    " + kExpand + "\n      " + kScan,
       "Limit(3)\n  " + kFilter + "\n    " + kExpand + "\n      " + kScan},
      {"HintUnderLimitIsPlacedAnew",
       [] { return limit(hint(expand(scan(), 1), PlanHint::PartitionParallel{PartitionStrategy::ExpandFrontier}), 4); },
       "Limit(4)\n  Hint(PartitionParallel { strategy: ExpandFrontier })\n    " + kExpand + "\n      " + kScan,
       "Limit(4)\n  " + kExpand + "\n    " + kScan},
      {"PassStopsAtHint",
       [] { return hint(limit(limit(sort(filter_nodes(scan(), col("a")), "a"), 2), 3), PlanHint::TopK{1}); },
       "Hint(TopK { n: 1 })\n  Limit(3)\n    Limit(2)\n      " + kSort + "\n        " + kFilter + "\n          " + kScan,
       "Hint(TopK { n: 1 })\n  Limit(3)\n    Limit(2)\n      " + kSort + "\n        " + kFilter + "\n          " + kScan},
      {"LimitsDeepInChainAreRewritten",
       [] { return expand(limit(sort(filter_nodes(scan(), col("a")), "a"), 3), 1); },
       kExpand + "\n  Limit(3)\n    " + kSort + "\n      " + kFilter + "\n        " + kScan,
       kExpand + "\n  Limit(3)\n    Hint(TopK { n: 3 })\n      " + kSort + "\n        " + kFilter + "\n          " +
           kScan},
      {"PlanWithoutLimitIsUnchanged",
       [] { return sort(filter_nodes(scan(), col("a")), "a"); },
       kSort + "\n  " + kFilter + "\n    " + kScan,
       kSort + "\n  " + kFilter + "\n    " + kScan},
  };
}

class EarlyTerminationGolden : public ::testing::TestWithParam<GoldenCase> {};

// `make` is called twice, giving each step its own plan. The ASSERT stops the case when the
// fixture's output no longer matches `before`, so the rewrite is never judged against the wrong
// input.
TEST_P(EarlyTerminationGolden, RewritesPlan) {
  const auto& c = GetParam();
  ASSERT_EQ(plan_text(c.make()), c.before);
  EXPECT_EQ(plan_text(EarlyTermination().optimize(c.make())), c.after);
}

// Idempotence: in the `after` plans a limit over a sort already sits above a `TopK` hint, and the
// second run must not add another.
TEST_P(EarlyTerminationGolden, SecondRunChangesNothing) {
  const auto& c = GetParam();
  EXPECT_EQ(plan_text(EarlyTermination().optimize(EarlyTermination().optimize(c.make()))), c.after);
}

// Case names become test suffixes.
INSTANTIATE_TEST_SUITE_P(Optimizer, EarlyTerminationGolden, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel
