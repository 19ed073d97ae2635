/*
 * Checks the subgraph caching pass and its fingerprint function against golden plan texts. Under a
 * scan whose source reports a cache key, the cases expect each Expand, Traverse, PatternMatch and
 * AggregateNeighbors to be wrapped in a Cache whose key is the fingerprint of that subtree.
 * Filters, sorts and limits appear only inside those keys. Each case also runs the pass on its own
 * output to check that a second run adds nothing.
 */
#include "core/query/optimizer/subgraph_caching.h"

#include <gtest/gtest.h>

#include "core/query/optimizer/plan_fixture.h"

namespace quivel {
namespace {

using namespace plan_fixture;

// The text that expand(..., 1) prints as.
const std::string kExpand = R"(Expand(edge_type=Single("KNOWS"), hops=1, direction=Out, pre_filter=None))";
// Fingerprint of scan("K"): the source key followed by the node and edge column lists, each None
// when absent.
const std::string kScanKey = "scan:K:nodes=None:edges=None";
// An Expand's fingerprint wraps its input's key, followed by the edge type, hops, direction and
// pre-filter, separated by semicolons.
const std::string kExpandKey = "expand(" + kScanKey + R"(;Single("KNOWS");1;Out;None))";

// In CheapNodesAppearOnlyInsideKeys, the filter, sort and limit below the Expand are written into
// its key as filter_nodes(...;predicate), sort(...;column;descending) and limit(...;n), but none
// of them gets its own Cache.
std::vector<GoldenCase> cases() {
  return {
      {"SourceWithoutKeyLeavesPlanAlone",
       [] { return aggregate(expand(scan(), 1), AggExpr::Count{}); },
       "AggregateNeighbors(edge_type=KNOWS, agg=Count)\n  " + kExpand + "\n    " + kScan,
       "AggregateNeighbors(edge_type=KNOWS, agg=Count)\n  " + kExpand + "\n    " + kScan},
      {"ExpansionOverKeyedScanIsCached",
       [] { return expand(scan("K"), 1); },
       kExpand + "\n  " + kScan,
       "Cache(key=" + kExpandKey + ")\n  " + kExpand + "\n    " + kScan},
      {"OuterKeyNestsInnerKey",
       [] { return expand(expand(scan("K"), 1), 1); },
       kExpand + "\n  " + kExpand + "\n    " + kScan,
       "Cache(key=expand(" + kExpandKey + R"(;Single("KNOWS");1;Out;None))" + ")\n  " + kExpand + "\n    Cache(key=" +
           kExpandKey + ")\n      " + kExpand + "\n        " + kScan},
      {"CheapNodesAppearOnlyInsideKeys",
       [] { return expand(limit(sort(filter_nodes(scan("K", std::vector<std::string>{"a"}), col("a")), "a"), 5), 1); },
       kExpand + "\n  Limit(5)\n    Sort(by=a, descending=false)\n      FilterNodes(Col { name: \"a\" })\n        " +
           R"(Scan(Weftnet, node_columns=["a"], edge_columns=all))",
       R"(Cache(key=expand(limit(sort(filter_nodes(scan:K:nodes=Some(["a"]):edges=None;Col { name: "a" });a;false);5);Single("KNOWS");1;Out;None)))" +
           std::string("\n  ") + kExpand +
           "\n    Limit(5)\n      Sort(by=a, descending=false)\n        FilterNodes(Col { name: \"a\" })\n          " +
           R"(Scan(Weftnet, node_columns=["a"], edge_columns=all))"},
      {"AggregationTraversalAndMatchAreCached",
       [] { return aggregate(traverse(match(scan("K"), std::nullopt)), AggExpr::Count{}); },
       "AggregateNeighbors(edge_type=KNOWS, agg=Count)\n  Traverse(" +
           debug_string(std::vector<PatternStep>{PatternStep{"a", std::nullopt, {}, Direction::Out, "b"}}) +
           ")\n    PatternMatch(pattern=" + debug_string(knows_pattern()) + ", where=None)\n      " + kScan,
       "Cache(key=aggregate_neighbors(traverse(pattern_match(" + kScanKey + ";" + debug_string(knows_pattern()) +
           ";None);" + debug_string(std::vector<PatternStep>{PatternStep{"a", std::nullopt, {}, Direction::Out, "b"}}) +
           ");KNOWS;Count))\n  AggregateNeighbors(edge_type=KNOWS, agg=Count)\n    Cache(key=traverse(pattern_match(" +
           kScanKey + ";" + debug_string(knows_pattern()) + ";None);" +
           debug_string(std::vector<PatternStep>{PatternStep{"a", std::nullopt, {}, Direction::Out, "b"}}) +
           "))\n      Traverse(" +
           debug_string(std::vector<PatternStep>{PatternStep{"a", std::nullopt, {}, Direction::Out, "b"}}) +
           ")\n        Cache(key=pattern_match(" + kScanKey + ";" + debug_string(knows_pattern()) +
           ";None))\n          PatternMatch(pattern=" + debug_string(knows_pattern()) + ", where=None)\n            " +
           kScan},
      // The pass stops at a cache, whose key stands for its subtree even over a keyless source.
      {"ExistingCacheIsNotEnteredAndLendsItsKey",
       [] { return expand(cache(expand(scan(), 1), "C"), 1); },
       kExpand + "\n  Cache(key=C)\n    " + kExpand + "\n      " + kScan,
       R"(Cache(key=expand(C;Single("KNOWS");1;Out;None)))" + std::string("\n  ") + kExpand + "\n    Cache(key=C)\n      " +
           kExpand + "\n        " + kScan},
  };
}

class SubgraphCachingGolden : public ::testing::TestWithParam<GoldenCase> {};

// Builds the plan once for the before check and again for the pass, as in the other golden suites.
TEST_P(SubgraphCachingGolden, RewritesPlan) {
  const auto& c = GetParam();
  ASSERT_EQ(plan_text(c.make()), c.before);
  EXPECT_EQ(plan_text(SubgraphCaching().optimize(c.make())), c.after);
}

// Feeding the pass its own output must give the same text, so Cache nodes it already added are
// neither wrapped again nor entered.
TEST_P(SubgraphCachingGolden, SecondRunChangesNothing) {
  const auto& c = GetParam();
  EXPECT_EQ(plan_text(SubgraphCaching().optimize(SubgraphCaching().optimize(c.make()))), c.after);
}

INSTANTIATE_TEST_SUITE_P(Optimizer, SubgraphCachingGolden, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// One chain through the node kinds the golden cases skip. The quote in the source key appears
// unescaped in the fingerprint, and the project lists and the TopK hint appear in their debug
// forms.
TEST(SubgraphCaching, FingerprintsEveryNodeKind) {
  LogicalPlan plan = limit(
      hint(project_edges(filter_edges(project_nodes(expand(scan("K\"1"), 2, col("p")), {"a"}), col("w")), {"w"}),
           PlanHint::TopK{3}),
      7);
  EXPECT_EQ(fingerprint(plan),
            R"(limit(hint(project_edges(filter_edges(project_nodes(expand(scan:K"1:nodes=None:edges=None;Single("KNOWS");2;Out;Some(Col { name: "p" }));["a"]);Col { name: "w" });["w"]);TopK { n: 3 });7))");
  // A limit over a keyless source has no fingerprint, so fingerprint returns nullopt instead of a
  // key.
  EXPECT_EQ(fingerprint(limit(scan(), 1)), std::nullopt);
}

}  // namespace
}  // namespace quivel
