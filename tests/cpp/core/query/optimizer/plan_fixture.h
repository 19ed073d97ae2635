/*
 * Builds small logical plans for the optimizer tests and turns them into text for golden
 * comparison. Each builder moves its input plan through box, so a parent holds its child as a
 * PlanPtr, and a tree is built inside-out by nesting calls such as filter_nodes(scan(), col("a")).
 * The builders fix every detail the tests do not vary: the edge type KNOWS, the outward direction,
 * ascending sort, and no edge column list on a scan. plan_text walks a plan from the root down
 * through each node's input, and GoldenCase holds that text as before and after.
 */
#pragma once

// Small plans for optimizer tests: builders for every node kind, a few expression shorthands, a
// source with an optional cache key, and the plan text (one line per node, root first, each input
// indented two spaces deeper) that golden cases compare.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/query/connector.h"
#include "core/base/debug_text.h"
#include "core/base/overloaded.h"
#include "core/query/expr_shorthands.h"
#include "core/query/plan.h"

namespace quivel::plan_fixture {

// A connector whose only state is the cache key it reports. Constructing it with nullopt gives a
// source with no key, which the subgraph caching cases use to show a plan left alone.
class TestSource final : public Connector {
 public:
  explicit TestSource(std::optional<std::string> key = std::nullopt) : key_(std::move(key)) {}
  // append_plan_text never calls this. It prints a Scan with a fixed source name, so keyed and
  // keyless scans print alike.
  void append_debug_text(std::string& out) const override { out += "TestSource"; }
  std::optional<std::string> cache_source_key() const override { return key_; }

 private:
  std::optional<std::string> key_;
};

// Moves a finished plan into a PlanPtr so that a parent node can hold it as its input.
inline PlanPtr box(LogicalPlan plan) { return shared_plan(std::move(plan)); }

// Each call makes a fresh TestSource. edge_columns always starts absent, so only node_columns can
// begin as a list.
inline LogicalPlan scan(std::optional<std::string> key = std::nullopt,
                        std::optional<std::vector<std::string>> node_columns = std::nullopt) {
  return LogicalPlan::Scan{std::make_shared<TestSource>(std::move(key)), std::move(node_columns), std::nullopt};
}
inline LogicalPlan cache(LogicalPlan in, std::string key) { return LogicalPlan::Cache{box(std::move(in)), std::move(key)}; }
inline LogicalPlan hint(LogicalPlan in, PlanHint h) { return LogicalPlan::Hint{box(std::move(in)), h}; }
inline LogicalPlan filter_nodes(LogicalPlan in, Expr p) { return LogicalPlan::FilterNodes{box(std::move(in)), std::move(p)}; }
inline LogicalPlan filter_edges(LogicalPlan in, Expr p) { return LogicalPlan::FilterEdges{box(std::move(in)), std::move(p)}; }
inline LogicalPlan project_nodes(LogicalPlan in, std::vector<std::string> columns) {
  return LogicalPlan::ProjectNodes{box(std::move(in)), std::move(columns)};
}
inline LogicalPlan project_edges(LogicalPlan in, std::vector<std::string> columns) {
  return LogicalPlan::ProjectEdges{box(std::move(in)), std::move(columns)};
}
// Always expands over KNOWS edges in the Out direction; only the hop count and the optional
// pre-filter vary.
inline LogicalPlan expand(LogicalPlan in, std::uint32_t hops, std::optional<Expr> pre_filter = std::nullopt) {
  return LogicalPlan::Expand{box(std::move(in)), EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}, hops, Direction::Out,
                             std::move(pre_filter)};
}
inline LogicalPlan traverse(LogicalPlan in) {
  // A single step from a to b with an empty edge type list, unlike the steps of knows_pattern.
  return LogicalPlan::Traverse{box(std::move(in)), {PatternStep{"a", std::nullopt, {}, Direction::Out, "b"}}};
}
/// a -KNOWS-> b (and b -> c when `two_steps`).
inline Pattern knows_pattern(bool two_steps = false) {
  std::vector<PatternStep> steps{PatternStep{"a", std::nullopt, {EdgeTypeSpec::Single{"KNOWS"}}, Direction::Out, "b"}};
  if (two_steps) steps.push_back(PatternStep{"b", std::nullopt, {EdgeTypeSpec::Any{}}, Direction::Out, "c"});
  // One default constraint per step, so the constraint list is always as long as the step list.
  std::vector<PatternStepConstraint> constraints(steps.size());
  return Pattern::with_constraints(std::move(steps), {}, std::move(constraints)).expect("test pattern");
}
// When no pattern is given, the single-step a -KNOWS-> b pattern is used.
inline LogicalPlan match(LogicalPlan in, std::optional<Expr> where, Pattern pattern = knows_pattern()) {
  return LogicalPlan::PatternMatch{box(std::move(in)), std::move(pattern), std::move(where)};
}
inline LogicalPlan aggregate(LogicalPlan in, AggExpr agg) {
  return LogicalPlan::AggregateNeighbors{box(std::move(in)), "KNOWS", std::move(agg)};
}
inline LogicalPlan sort(LogicalPlan in, std::string by) { return LogicalPlan::Sort{box(std::move(in)), std::move(by), false}; }
inline LogicalPlan limit(LogicalPlan in, std::uint64_t n) { return LogicalPlan::Limit{box(std::move(in)), n}; }

using expr_shorthands::col;
inline Expr pcol(std::string alias, std::string field) { return Expr::pattern_col(std::move(alias), std::move(field)); }
// The int is widened to int64, and the golden texts print it as Int(n); the const char* overload
// prints as String("...").
inline Expr lit(int value) { return Expr::literal(ScalarValue(std::int64_t{value})); }
inline Expr lit(const char* value) { return Expr::literal(ScalarValue(value)); }
inline Expr eq(Expr left, Expr right) { return Expr::binary(std::move(left), BinaryOp::Eq, std::move(right)); }
using expr_shorthands::gt;
// Joins two predicates with logical AND, printed as And { left: ..., right: ... } with the first
// argument on the left.
inline Expr both(Expr left, Expr right) { return Expr::logical_and(std::move(left), std::move(right)); }
inline Expr starts_with(Expr text, const char* prefix) {
  return Expr::string_op(StringOp::StartsWith, std::move(text), lit(prefix));
}

/// Texts the golden cases expect: the plain scan `scan()` prints as, and two column expressions.
inline const std::string kScan = "Scan(Weftnet, node_columns=all, edge_columns=all)";
inline const std::string kA = R"(Col { name: "a" })";
inline const std::string kB = R"(Col { name: "b" })";

// Writes 2 * depth spaces and then the node's own text. It then recurses one level deeper into the
// input, so a filter over a projection over a scan gets indents of 0, 2 and 4.
inline void append_plan_text(std::string& out, const LogicalPlan& plan, int depth) {
  out.append(2 * depth, ' ');
  using P = LogicalPlan;
  // An absent list prints as all, so a scan with no list prints differently from one whose list is
  // present.
  auto columns = [&](const std::optional<std::vector<std::string>>& list) {
    if (list) {
      debug_append(out, *list);
    } else {
      out += "all";
    }
  };
  // std::visit needs a lambda that accepts each alternative of plan.node; each lambda appends that
  // node's text without its input.
  std::visit(Overloaded{
                 [&](const P::Scan& scan) {
                   // The source name is fixed text, so the scan's cache key never shows in plan
                   // text.
                   out += "Scan(Weftnet, node_columns=";
                   columns(scan.node_columns);
                   out += ", edge_columns=";
                   columns(scan.edge_columns);
                   out += ')';
                 },
                 [&](const P::Cache& node) { out += "Cache(key=" + node.key + ")"; },
                 [&](const P::Hint& node) { debug_tuple(out, "Hint", node.hint); },
                 [&](const P::FilterNodes& node) { debug_tuple(out, "FilterNodes", node.predicate); },
                 [&](const P::FilterEdges& node) { debug_tuple(out, "FilterEdges", node.predicate); },
                 [&](const P::ProjectNodes& node) { debug_tuple(out, "ProjectNodes", node.columns); },
                 [&](const P::ProjectEdges& node) { debug_tuple(out, "ProjectEdges", node.columns); },
                 [&](const P::Expand& node) {
                   out += "Expand(edge_type=" + debug_string(node.edge_type) + ", hops=" + std::to_string(node.hops) +
                          ", direction=" + debug_string(node.direction) + ", pre_filter=" +
                          debug_string(node.pre_filter) + ")";
                 },
                 [&](const P::Traverse& node) { debug_tuple(out, "Traverse", node.steps); },
                 [&](const P::PatternMatch& node) {
                   out += "PatternMatch(pattern=" + debug_string(node.pattern) + ", where=" + debug_string(node.where) +
                          ")";
                 },
                 [&](const P::AggregateNeighbors& node) {
                   out += "AggregateNeighbors(edge_type=" + node.edge_type + ", agg=" + debug_string(node.agg) + ")";
                 },
                 [&](const P::Sort& node) {
                   // descending prints as true or false; the sort builder always sets it to false.
                   out += "Sort(by=" + node.by + ", descending=" + (node.descending ? "true" : "false") + ")";
                 },
                 [&](const P::Limit& node) { out += "Limit(" + std::to_string(node.n) + ")"; },
             },
             plan.node);
  // The walk stops when input() returns null; only one input per node is followed.
  if (const LogicalPlan* input = plan.input()) {
    out += '\n';
    append_plan_text(out, *input, depth + 1);
  }
}

// Starts at depth 0, so the root line has no indent, and no newline is added after the last line.
inline std::string plan_text(const LogicalPlan& plan) {
  std::string out;
  append_plan_text(out, plan, 0);
  return out;
}

/// A golden case: the plan `make` builds prints as `before`, and the pass under test turns it
/// into a plan that prints as `after`.
struct GoldenCase {
  // Used as the test name suffix, so each name must be unique within a suite and contain only
  // letters, digits and underscores.
  std::string name;
  // A factory rather than a plan, so each test can build a fresh plan for the before check and
  // another one for the pass.
  std::function<LogicalPlan()> make;
  std::string before;
  std::string after;
};

}  // namespace quivel::plan_fixture
