/*
 * Golden tests for the pass that adds parallel-execution hints. Each expansion gets an
 * `ExpandFrontier` hint directly above it, and each pattern match gets a `PatternRoots` hint above
 * it. Traversal and neighbour-aggregation nodes are left as they are. The pass goes down through
 * other hints and through caches to annotate what lies beneath them. Each case checks the plan
 * text before and after, and a second test requires that a repeat run adds no further hints.
 */
#include "core/query/optimizer/partition_parallel.h"

#include <gtest/gtest.h>

#include "core/query/optimizer/plan_fixture.h"

namespace quivel {
namespace {

using namespace plan_fixture;

// Printed node and hint forms shared by the expected texts below.
const std::string kExpand = R"(Expand(edge_type=Single("KNOWS"), hops=1, direction=Out, pre_filter=None))";
const std::string kMatch = "PatternMatch(pattern=" + debug_string(knows_pattern()) + ", where=None)";
const std::string kFrontier = "Hint(PartitionParallel { strategy: ExpandFrontier })";
const std::string kRoots = "Hint(PartitionParallel { strategy: PatternRoots })";

// In the first case both stacked expansions and the match are annotated. The filter between them
// is not, so each hint sits directly above the node it names.
std::vector<GoldenCase> cases() {
  return {
      {"EveryExpansionAndMatchIsAnnotated",
       [] { return match(filter_nodes(expand(expand(scan(), 1), 1), col("a")), std::nullopt); },
       kMatch + "\n  FilterNodes(Col { name: \"a\" })\n    " + kExpand + "\n      " + kExpand + "\n        " + kScan,
       kRoots + "\n  " + kMatch + "\n    FilterNodes(Col { name: \"a\" })\n      " + kFrontier + "\n        " + kExpand +
           "\n          " + kFrontier + "\n            " + kExpand + "\n              " + kScan},
      {"TraversalAndAggregationAreNot",
       [] { return aggregate(traverse(scan()), AggExpr::Count{}); },
       "AggregateNeighbors(edge_type=KNOWS, agg=Count)\n  Traverse(" +
           debug_string(std::vector<PatternStep>{PatternStep{"a", std::nullopt, {}, Direction::Out, "b"}}) + ")\n    " +
           kScan,
       "AggregateNeighbors(edge_type=KNOWS, agg=Count)\n  Traverse(" +
           debug_string(std::vector<PatternStep>{PatternStep{"a", std::nullopt, {}, Direction::Out, "b"}}) + ")\n    " +
           kScan},
      {"OtherHintsAndCachesAreEntered",
       [] { return hint(cache(expand(scan(), 1), "C"), PlanHint::LimitAware{2}); },
       "Hint(LimitAware { n: 2 })\n  Cache(key=C)\n    " + kExpand + "\n      " + kScan,
       "Hint(LimitAware { n: 2 })\n  Cache(key=C)\n    " + kFrontier + "\n      " + kExpand + "\n        " + kScan},
  };
}

class PartitionParallelGolden : public ::testing::TestWithParam<GoldenCase> {};

// The ASSERT on the unchanged plan stops the case before the rewrite is compared, if the fixture's
// output has changed.
TEST_P(PartitionParallelGolden, RewritesPlan) {
  const auto& c = GetParam();
  ASSERT_EQ(plan_text(c.make()), c.before);
  EXPECT_EQ(plan_text(PartitionParallel().optimize(c.make())), c.after);
}

// A node already under its hint must not be wrapped a second time.
TEST_P(PartitionParallelGolden, SecondRunChangesNothing) {
  const auto& c = GetParam();
  EXPECT_EQ(plan_text(PartitionParallel().optimize(PartitionParallel().optimize(c.make()))), c.after);
}

// Case names become test suffixes.
INSTANTIATE_TEST_SUITE_P(Optimizer, PartitionParallelGolden, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel
