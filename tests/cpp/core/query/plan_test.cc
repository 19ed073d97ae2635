/*
 * Tests LogicalPlan, a chain of nodes in which each node holds its input through a shared pointer
 * made by shared_plan. The chain ends at a Scan, whose input() is null. The debug-text cases pin
 * how plan hints and partition strategies print. The copy tests show that copying a node shares
 * the chain below it, while a Scan's column lists are copied per node. with_input rebuilds one
 * node over a new input without touching the old plan. A chain of 200001 nodes shows that copying
 * and freeing work on very deep plans.
 */
#include "core/query/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/query/connector.h"
#include "core/base/debug_text.h"
#include "core/base/internal_fault.h"
#include "core/base/overloaded.h"
#include "core/base/result.h"

namespace quivel {
namespace {

// A minimal Connector whose only behaviour is a fixed debug name. It gives Scan nodes a printable
// source, and its shared pointer's use_count shows whether a copy duplicated the source.
class NamedSource final : public Connector {
 public:
  void append_debug_text(std::string& out) const override { out += "NamedSource"; }
};

struct HintCase {
  std::string name;
  PlanHint hint;
  std::string text;
};

class PlanHintText : public ::testing::TestWithParam<HintCase> {};

TEST_P(PlanHintText, PrintsDebugForm) { EXPECT_EQ(debug_string(GetParam().hint), GetParam().text); }

// LimitAwareMax shows the count is printed in full as an unsigned number.
INSTANTIATE_TEST_SUITE_P(
    Query, PlanHintText,
    ::testing::Values(HintCase{"TopK", PlanHint::TopK{10}, "TopK { n: 10 }"},
                      HintCase{"LimitAware", PlanHint::LimitAware{5}, "LimitAware { n: 5 }"},
                      HintCase{"LimitAwareMax", PlanHint::LimitAware{18446744073709551615u},
                               "LimitAware { n: 18446744073709551615 }"},
                      HintCase{"ExpandFrontier", PlanHint::PartitionParallel{PartitionStrategy::ExpandFrontier},
                               "PartitionParallel { strategy: ExpandFrontier }"},
                      HintCase{"PatternRoots", PlanHint::PartitionParallel{PartitionStrategy::PatternRoots},
                               "PartitionParallel { strategy: PatternRoots }"}),
    [](const auto& info) { return info.param.name; });

// A strategy printed alone has no PartitionParallel wrapper.
TEST(PlanHintText, StrategiesAreBare) {
  EXPECT_EQ(debug_string(PartitionStrategy::ExpandFrontier), "ExpandFrontier");
  EXPECT_EQ(debug_string(PartitionStrategy::PatternRoots), "PatternRoots");
}

// Moves a plan into a shared pointer so it can serve as another node's input.
PlanPtr boxed(LogicalPlan plan) { return shared_plan(std::move(plan)); }

// A chain holding every node kind once, the Scan innermost.
LogicalPlan every_kind_plan(std::shared_ptr<const Connector> source) {
  using P = LogicalPlan;
  // The pattern is built first: Traverse copies its steps before PatternMatch takes the pattern by
  // move, so those two lines must stay in that order.
  Pattern pattern =
      Pattern::with_constraints({PatternStep{"a", "e", EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}, Direction::Out, "b"}},
                                {{"a", PatternNodeConstraint{"Person"}}}, {PatternStepConstraint{true, 1, 1}})
          .expect("pattern");
  // The fields are source, node columns and edge columns; std::nullopt for edge columns prints as
  // None.
  LogicalPlan plan = P::Scan{std::move(source), std::vector<std::string>{"_id", "age"}, std::nullopt};
  // Each assignment moves the current plan into a shared box and wraps it in the next node kind,
  // so the finished chain has 13 nodes with the Limit outermost.
  plan = P::Cache{boxed(std::move(plan)), "scan:k"};
  plan = P::Hint{boxed(std::move(plan)), PlanHint::TopK{3}};
  plan = P::FilterNodes{boxed(std::move(plan)), Expr::binary(Expr::col("age"), BinaryOp::Gt, Expr::literal(std::int64_t{30}))};
  plan = P::FilterEdges{boxed(std::move(plan)), Expr::logical_not(Expr::col("w"))};
  plan = P::ProjectNodes{boxed(std::move(plan)), {"name", "age"}};
  plan = P::ProjectEdges{boxed(std::move(plan)), {}};
  // Two hops over either direction, with a literal true as the pre_filter.
  plan = P::Expand{boxed(std::move(plan)), EdgeTypeSpec{EdgeTypeSpec::Multiple{{"A", "B"}}}, 2, Direction::Both,
                   Expr::literal(true)};
  plan = P::Traverse{boxed(std::move(plan)), pattern.steps()};
  plan = P::PatternMatch{boxed(std::move(plan)), std::move(pattern), Expr::pattern_col("a", "age")};
  plan = P::AggregateNeighbors{boxed(std::move(plan)), "KNOWS", AggExpr::alias(AggExpr::Sum{Expr::col("w")}, "total")};
  // Sorts by the aggregate's alias "total", descending.
  plan = P::Sort{boxed(std::move(plan)), "total", true};
  plan = P::Limit{boxed(std::move(plan)), 7};
  return plan;
}

// One line per node, outermost first, with every field but the input.
std::string describe(const LogicalPlan& plan) {
  using P = LogicalPlan;
  std::string out;
  // input() is null only at the Scan, which ends the walk after the innermost node.
  for (const LogicalPlan* node = &plan; node != nullptr; node = node->input()) {
    // std::visit needs a handler for every alternative, so adding a node kind without a case here
    // fails to compile.
    std::visit(Overloaded{
                   [&](const P::Scan& scan) {
                     out += "Scan " + debug_string(*scan.source) + " " + debug_string(scan.node_columns) + " " +
                            debug_string(scan.edge_columns);
                   },
                   [&](const P::Cache& cache) { out += "Cache " + cache.key; },
                   [&](const P::Hint& hint) { out += "Hint " + debug_string(hint.hint); },
                   [&](const P::FilterNodes& filter) { out += "FilterNodes " + debug_string(filter.predicate); },
                   [&](const P::FilterEdges& filter) { out += "FilterEdges " + debug_string(filter.predicate); },
                   [&](const P::ProjectNodes& project) { out += "ProjectNodes " + debug_string(project.columns); },
                   [&](const P::ProjectEdges& project) { out += "ProjectEdges " + debug_string(project.columns); },
                   [&](const P::Expand& expand) {
                     out += "Expand " + debug_string(expand.edge_type) + " " + std::to_string(expand.hops) + " " +
                            debug_string(expand.direction) + " " + debug_string(expand.pre_filter);
                   },
                   [&](const P::Traverse& traverse) { out += "Traverse " + debug_string(traverse.steps); },
                   [&](const P::PatternMatch& match) {
                     out += "PatternMatch " + debug_string(match.pattern) + " " + debug_string(match.where);
                   },
                   [&](const P::AggregateNeighbors& aggregate) {
                     out += "AggregateNeighbors " + aggregate.edge_type + " " + debug_string(aggregate.agg);
                   },
                   [&](const P::Sort& sort) { out += "Sort " + sort.by + " " + debug_string(sort.descending); },
                   [&](const P::Limit& limit) { out += "Limit " + std::to_string(limit.n); },
               },
               node->node);
    // One newline per node makes the line count equal the node count.
    out += '\n';
  }
  return out;
}

TEST(PlanCopy, CopyOfEveryKindSharesItsChainAndOutlivesItsSource) {
  const auto source = std::make_shared<const NamedSource>();
  std::optional<LogicalPlan> plan = every_kind_plan(source);
  const std::string text = describe(*plan);
  // 13 lines means every node kind appeared once. The use_count of 2 is the local pointer plus the
  // Scan's own copy.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
  EXPECT_EQ(source.use_count(), 2);

  // Copying only the top node keeps the same input pointer and leaves use_count at 2, which shows
  // that no part of the chain, Scan included, was duplicated.
  const LogicalPlan copy = *plan;
  const LogicalPlan second = copy;
  EXPECT_EQ(copy.input(), plan->input());
  EXPECT_EQ(source.use_count(), 2);

  // After the original is destroyed, both copies still print the same text, because the shared
  // chain is kept alive by their ownership.
  plan.reset();
  EXPECT_EQ(describe(copy), text);
  EXPECT_EQ(describe(second), text);

  // Walks to the innermost node to confirm that it still refers to the very source object created
  // above.
  const LogicalPlan* scan = &copy;
  while (scan->input() != nullptr) scan = scan->input();
  EXPECT_EQ(scan->get_if<LogicalPlan::Scan>()->source.get(), source.get());
}

// Unlike the shared chain, the Scan's column lists belong to each copy. Appending to the copy's
// node columns and setting its edge columns leave the original at {"a"} and None.
TEST(PlanCopy, ScanColumnListsAreIndependent) {
  const LogicalPlan plan = LogicalPlan::Scan{std::make_shared<NamedSource>(), std::vector<std::string>{"a"}, std::nullopt};
  LogicalPlan copy = plan;
  auto* scan = copy.get_if<LogicalPlan::Scan>();
  scan->node_columns->push_back("b");
  scan->edge_columns = std::vector<std::string>{"w"};
  const auto* original = plan.get_if<LogicalPlan::Scan>();
  EXPECT_EQ(original->node_columns, std::vector<std::string>{"a"});
  EXPECT_EQ(original->edge_columns, std::nullopt);
}

TEST(PlanInput, ScanHasNoneAndWrappersAreRebuiltOverANewOne) {
  const LogicalPlan plan = LogicalPlan::Limit{
      boxed(LogicalPlan::Scan{std::make_shared<NamedSource>(), std::nullopt, std::nullopt}), 3};
  // input() gives a raw pointer into the chain; the Scan's own input() is null, and plan_chain
  // lists nodes outermost first.
  const LogicalPlan* scan = plan.input();
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->input(), nullptr);
  EXPECT_EQ(plan_chain(plan), (std::vector<const LogicalPlan*>{&plan, scan}));

  // A rewrite builds the node over a new input, keeping the node's own fields and the old plan.
  const LogicalPlan rebuilt = plan.with_input(boxed(LogicalPlan::Sort{plan.shared_input(), "age", false}));
  // The rebuilt chain shows the Sort inserted between Limit 3 and the Scan, while the original
  // plan still prints without it.
  EXPECT_EQ(describe(rebuilt), "Limit 3\nSort age false\nScan NamedSource None None\n");
  EXPECT_EQ(describe(plan), "Limit 3\nScan NamedSource None None\n");
  // A Scan has no input to replace, so with_input on it raises InternalFault.
  EXPECT_THROW((void)scan->with_input(plan.shared_input()), InternalFault);
}

// Builds 200000 Limit nodes over one Scan, giving 200001 nodes in the chain. Resetting the
// original only drops a reference, because the copy shares the chain. Resetting the copy then
// frees every node, and a destructor that recursed once per node would be likely to exhaust the
// stack at this depth.
TEST(PlanDepth, LongChainCopiesAndFreesWithoutRecursion) {
  std::optional<LogicalPlan> plan = LogicalPlan::Scan{std::make_shared<NamedSource>(), std::nullopt, std::nullopt};
  for (int step = 0; step < 200000; ++step) plan = LogicalPlan::Limit{boxed(std::move(*plan)), 5};
  EXPECT_EQ(plan_chain(*plan).size(), 200001u);
  std::optional<LogicalPlan> copy = *plan;
  plan.reset();
  EXPECT_EQ(plan_chain(*copy).size(), 200001u);
  copy.reset();
}

}  // namespace
}  // namespace quivel
