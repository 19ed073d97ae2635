/*
 * Builds lazy graph queries by wrapping a logical plan one node at a time, and runs them through
 * the optimizer and the executor. Each builder consumes the lazy graph, boxes the current plan as
 * the input of a new root node, and passes the shared graph pointer on unchanged. The collect
 * forms consume plan and graph, optimise the plan, execute it against the held graph, then keep
 * the result only if its variant fits the requested domain. `explain` and `format_plan` render the
 * optimized plan as indented text by following each node's single input from the root down to the
 * scan.
 */
#include "lazy/lazy_weftnet.h"

#include <algorithm>
#include <utility>

#include <arrow/record_batch.h>

#include "core/base/debug_text.h"
#include "core/base/overloaded.h"
#include "core/base/result.h"
#include "core/graph/weftnet.h"
#include "lazy/executor.h"
#include "lazy/in_memory_connector.h"

namespace quivel::lazy {
namespace {

using Plan = LogicalPlan;

// Hands the plan to `shared_plan` by move, so the caller must not read the argument afterwards;
// the builders rely on `wrap` never reading `plan_` again.
PlanPtr boxed(LogicalPlan& plan) { return shared_plan(std::move(plan)); }

// Optimises and executes the plan of a consumed lazy graph; `name` is the collect form's name.
Result<ExecutionValue> run_plan(LogicalPlan plan, std::shared_ptr<const Weftnet> graph, const OptimizerOptions& options,
                                std::string_view name) {
  // A null graph means the plan has nothing to execute against, so this fails before any optimizer
  // pass runs; for `name` "collect_nodes" the message starts "collect_nodes requires physical
  // planning".
  if (!graph) {
    return unsupported_plan(std::string(name) + " requires physical planning/execution, which is not implemented yet");
  }
  // The optimizer takes the plan by value, and only its output is executed against `graph`.
  const LogicalPlan optimized = Optimizer(options).run(std::move(plan));
  return execute(optimized, graph);
}

// An absent list means every column and prints as "all"; a given list prints in its debug form,
// even when it is empty.
void append_columns(std::string& out, const std::optional<std::vector<std::string>>& columns) {
  if (columns) {
    debug_append(out, *columns);
  } else {
    out += "all";
  }
}

// Prints only the node itself, never its input; `format_plan` supplies the chain and the
// indentation.
void append_node_line(std::string& out, const LogicalPlan& plan) {
  std::visit(Overloaded{
                 [&](const Plan::Scan& scan) {
                   // The source is never inspected, so the line reads "Scan(Weftnet, ...)" for any
                   // connector; a scan made by `from_graph` prints "Scan(Weftnet,
                   // node_columns=all, edge_columns=all)".
                   out += "Scan(Weftnet, node_columns=";
                   append_columns(out, scan.node_columns);
                   out += ", edge_columns=";
                   append_columns(out, scan.edge_columns);
                   out += ')';
                 },
                 [&](const Plan::Cache& cache) { out += "Cache(key=" + cache.key + ")"; },
                 [&](const Plan::Hint& hint) { debug_tuple(out, "Hint", hint.hint); },
                 [&](const Plan::FilterNodes& filter) { debug_tuple(out, "FilterNodes", filter.predicate); },
                 [&](const Plan::FilterEdges& filter) { debug_tuple(out, "FilterEdges", filter.predicate); },
                 [&](const Plan::ProjectNodes& project) { debug_tuple(out, "ProjectNodes", project.columns); },
                 [&](const Plan::ProjectEdges& project) { debug_tuple(out, "ProjectEdges", project.columns); },
                 [&](const Plan::Expand& expand) {
                   out += "Expand(edge_type=" + debug_string(expand.edge_type) + ", hops=" + std::to_string(expand.hops) +
                          ", direction=" + debug_string(expand.direction) +
                          ", pre_filter=" + debug_string(expand.pre_filter) + ")";
                 },
                 [&](const Plan::Traverse& traverse) { debug_tuple(out, "Traverse", traverse.steps); },
                 [&](const Plan::PatternMatch& match) {
                   out += "PatternMatch(pattern=" + debug_string(match.pattern) + ", where=" +
                          debug_string(match.where) + ")";
                 },
                 [&](const Plan::AggregateNeighbors& aggregate) {
                   // Unlike `Expand`, the edge type here is a plain string and is appended raw,
                   // without debug formatting.
                   out += "AggregateNeighbors(edge_type=" + aggregate.edge_type + ", agg=" +
                          debug_string(aggregate.agg) + ")";
                 },
                 [&](const Plan::Sort& sort) {
                   // `by` is appended unquoted, so `sort("name", false)` prints "Sort(by=name,
                   // descending=false)".
                   out += "Sort(by=" + sort.by + ", descending=" + (sort.descending ? "true" : "false") + ")";
                 },
                 [&](const Plan::Limit& limit) { out += "Limit(" + std::to_string(limit.n) + ")"; },
             },
             plan.node);
}

}  // namespace

LazyWeftnet::LazyWeftnet(LogicalPlan plan, std::shared_ptr<const Weftnet> graph)
    : plan_(std::move(plan)), graph_(std::move(graph)) {}

// Both column lists are empty optionals, meaning all columns. The graph is copied once into a new
// shared const value, and every lazy graph derived from this one shares that copy.
LazyWeftnet LazyWeftnet::from_graph(const Weftnet& graph) {
  return LazyWeftnet(Plan::Scan{std::make_shared<InMemoryConnector>(), std::nullopt, std::nullopt},
                     std::make_shared<const Weftnet>(graph));
}

// Copies the plan value and adds one owner to the graph pointer, so either result can later be
// consumed on its own.
LazyWeftnet LazyWeftnet::copy() const { return LazyWeftnet(plan_, graph_); }

// Moves `graph_` into the result, leaving this object with no graph. The previous plan must
// already be boxed into `root` by the caller.
LazyWeftnet LazyWeftnet::wrap(LogicalPlan root) && { return LazyWeftnet(std::move(root), std::move(graph_)); }

LazyWeftnet LazyWeftnet::filter_nodes(Expr predicate) && {
  // `boxed(plan_)` runs while the argument is being built, before `wrap` is entered, so the old
  // plan becomes the new node's input before `graph_` is moved out.
  return std::move(*this).wrap(Plan::FilterNodes{boxed(plan_), std::move(predicate)});
}

LazyWeftnet LazyWeftnet::filter_edges(Expr predicate) && {
  return std::move(*this).wrap(Plan::FilterEdges{boxed(plan_), std::move(predicate)});
}

LazyWeftnet LazyWeftnet::select_nodes(std::vector<std::string> columns) && {
  return std::move(*this).wrap(Plan::ProjectNodes{boxed(plan_), std::move(columns)});
}

LazyWeftnet LazyWeftnet::select_edges(std::vector<std::string> columns) && {
  return std::move(*this).wrap(Plan::ProjectEdges{boxed(plan_), std::move(columns)});
}

LazyWeftnet LazyWeftnet::expand(EdgeTypeSpec edge_type, std::uint32_t hops, Direction direction) && {
  // The pre-filter starts empty; the builder gives no way to set it.
  return std::move(*this).wrap(Plan::Expand{boxed(plan_), std::move(edge_type), hops, direction, std::nullopt});
}

LazyWeftnet LazyWeftnet::match_pattern(Pattern pattern, std::optional<Expr> where) && {
  return std::move(*this).wrap(Plan::PatternMatch{boxed(plan_), std::move(pattern), std::move(where)});
}

LazyWeftnet LazyWeftnet::aggregate_neighbors(std::string edge_type, AggExpr agg) && {
  return std::move(*this).wrap(Plan::AggregateNeighbors{boxed(plan_), std::move(edge_type), std::move(agg)});
}

LazyWeftnet LazyWeftnet::sort(std::string by, bool descending) && {
  return std::move(*this).wrap(Plan::Sort{boxed(plan_), std::move(by), descending});
}

// `n` is not checked here, so 0 is accepted and left to the executor.
LazyWeftnet LazyWeftnet::limit(std::uint64_t n) && { return std::move(*this).wrap(Plan::Limit{boxed(plan_), n}); }

Result<Weftnet> LazyWeftnet::collect_with_options(const OptimizerOptions& options) && {
  // Consumes both plan and graph; an error from the optimizer or the executor is returned as it
  // is.
  QV_ASSIGN_OR_RETURN(auto value, run_plan(std::move(plan_), std::move(graph_), options, "collect"));
  if (auto* graph = value.get_if<ExecutionValue::Graph>()) return std::move(graph->graph);
  return unsupported_plan(
      "collect() requires a graph-domain plan; use collect_nodes() or collect_edges() for tabular domains");
}

Result<NodeFrame> LazyWeftnet::collect_nodes_with_options(const OptimizerOptions& options) && {
  QV_ASSIGN_OR_RETURN(auto value, run_plan(std::move(plan_), std::move(graph_), options, "collect_nodes"));
  if (auto* nodes = value.get_if<ExecutionValue::Nodes>()) return std::move(nodes->frame);
  // A graph-domain result also satisfies this call: its node table is returned.
  if (const auto* graph = value.get_if<ExecutionValue::Graph>()) return graph->graph.nodes();
  return unsupported_plan("collect_nodes() cannot materialize an edge-domain or pattern-row plan");
}

Result<EdgeFrame> LazyWeftnet::collect_edges_with_options(const OptimizerOptions& options) && {
  QV_ASSIGN_OR_RETURN(auto value, run_plan(std::move(plan_), std::move(graph_), options, "collect_edges"));
  if (auto* edges = value.get_if<ExecutionValue::Edges>()) return std::move(edges->frame);
  if (const auto* graph = value.get_if<ExecutionValue::Graph>()) return graph->graph.edges();
  return unsupported_plan("collect_edges() cannot materialize a node-domain or pattern-row plan");
}

Result<std::shared_ptr<arrow::RecordBatch>> LazyWeftnet::collect_pattern_rows_with_options(
    const OptimizerOptions& options) && {
  QV_ASSIGN_OR_RETURN(auto value, run_plan(std::move(plan_), std::move(graph_), options, "collect_pattern_rows"));
  // Unlike the node and edge forms, there is no fallback from a graph result.
  if (auto* rows = value.get_if<ExecutionValue::PatternRows>()) return std::move(rows->batch);
  return unsupported_plan("collect_pattern_rows() requires a pattern-row domain plan");
}

// Each default form forwards to its `_with_options` form with default-constructed
// `OptimizerOptions`.
Result<Weftnet> LazyWeftnet::collect() && { return std::move(*this).collect_with_options(OptimizerOptions{}); }
Result<NodeFrame> LazyWeftnet::collect_nodes() && {
  return std::move(*this).collect_nodes_with_options(OptimizerOptions{});
}
Result<EdgeFrame> LazyWeftnet::collect_edges() && {
  return std::move(*this).collect_edges_with_options(OptimizerOptions{});
}
Result<std::shared_ptr<arrow::RecordBatch>> LazyWeftnet::collect_pattern_rows() && {
  return std::move(*this).collect_pattern_rows_with_options(OptimizerOptions{});
}

// The method is const, so the default optimizer runs on a copy of `plan_`; it needs no graph, so
// it also works after `collect` has moved the graph out.
LogicalPlan LazyWeftnet::optimized_plan() const { return Optimizer().run(plan_); }

std::string LazyWeftnet::explain() const { return format_plan(optimized_plan(), 0); }

std::string format_plan(const LogicalPlan& plan, int depth) {
  std::string out;
  // Follows `input()` until it returns null at the scan, one level deeper per node;
  // `Limit(Sort(Scan))` from depth 0 yields three lines indented by 0, 2 and 4 spaces.
  for (const LogicalPlan* node = &plan; node != nullptr; node = node->input(), ++depth) {
    // A line feed goes only before each line after the first, so the text never ends with one.
    if (node != &plan) out += '\n';
    // Depth is capped at `kMaxPlanIndent`, so no line gets more than 128 leading spaces however
    // long the chain.
    out.append(2 * static_cast<std::size_t>(std::min(depth, kMaxPlanIndent)), ' ');
    append_node_line(out, *node);
  }
  return out;
}

}  // namespace quivel::lazy
