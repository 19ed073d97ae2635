/*
 * Runs a logical plan against one held graph. `execute` walks from the plan's root down to its
 * Scan and collects the nodes to apply. It drops cache nodes, hints that change nothing, and the
 * nodes that a hint or a fused Limit stands in for. It then applies the collected nodes from the
 * one nearest the scan outward, starting from the whole graph. The value passed between steps is
 * an `ExecutionValue` holding a graph, node table, edge table or pattern rows. Each step in
 * `apply_node` checks that it can consume that domain, turning a graph into its node or edge table
 * where needed.
 */
#include "lazy/executor.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <arrow/array.h>
#include <arrow/record_batch.h>

#include "core/base/overloaded.h"
#include "core/query/plan.h"
#include "core/base/result.h"
#include "lazy/aggregate_neighbors.h"
#include "lazy/expand.h"
#include "lazy/hinted.h"
#include "lazy/pattern_match.h"
#include "lazy/predicate_mask.h"
#include "lazy/sort_and_limit.h"
#include "lazy/traverse.h"

namespace quivel::lazy {
namespace {

using Plan = LogicalPlan;

// The node table of a graph or a node table; anything else is refused with `refusal`.
Result<NodeFrame> node_input(ExecutionValue value, std::string_view refusal) {
  // A graph is narrowed to its node table, and its edge table is not carried further.
  if (auto* graph = value.get_if<ExecutionValue::Graph>()) return graph->graph.nodes();
  if (auto* nodes = value.get_if<ExecutionValue::Nodes>()) return std::move(nodes->frame);
  // Edge tables and pattern rows end up here, refused with the caller's message.
  return unsupported_plan(refusal);
}

// The edge table of a graph or an edge table; anything else is refused with `refusal`.
Result<EdgeFrame> edge_input(ExecutionValue value, std::string_view refusal) {
  if (auto* graph = value.get_if<ExecutionValue::Graph>()) return graph->graph.edges();
  if (auto* edges = value.get_if<ExecutionValue::Edges>()) return std::move(edges->frame);
  return unsupported_plan(refusal);
}

// The sorted table cut to its first `limit` rows.
Result<ExecutionValue> evaluate_sort(ExecutionValue input, const Plan::Sort& sort,
                                     std::uint64_t limit = std::numeric_limits<std::uint64_t>::max()) {
  // The default limit of uint64 max keeps every row. Only `execute`, when it fuses a Limit into
  // the Sort below it, passes a smaller one.
  if (const auto* nodes = input.get_if<ExecutionValue::Nodes>()) {
    QV_ASSIGN_OR_RETURN(auto sorted, sort_nodes(nodes->frame, sort.by, sort.descending, limit));
    return ExecutionValue::Nodes{std::move(sorted)};
  }
  if (const auto* edges = input.get_if<ExecutionValue::Edges>()) {
    QV_ASSIGN_OR_RETURN(auto sorted, sort_edges(edges->frame, sort.by, sort.descending, limit));
    return ExecutionValue::Edges{std::move(sorted)};
  }
  // Graphs and pattern rows have no single table to order, so they are refused.
  return unsupported_plan("Sort requires a node or edge domain, not a graph or pattern-row domain");
}

Result<ExecutionValue> evaluate_limit(ExecutionValue input, std::uint64_t n) {
  return std::visit(
      Overloaded{
          [&](const ExecutionValue::Graph& graph) -> Result<ExecutionValue> {
            QV_ASSIGN_OR_RETURN(auto limited, limit_graph(graph.graph, n));
            return ExecutionValue::Graph{std::move(limited)};
          },
          [&](const ExecutionValue::Nodes& nodes) -> Result<ExecutionValue> {
            // `limit_nodes` returns a table directly and cannot fail, unlike the graph and edge
            // forms.
            return ExecutionValue::Nodes{limit_nodes(nodes.frame, n)};
          },
          [&](const ExecutionValue::Edges& edges) -> Result<ExecutionValue> {
            QV_ASSIGN_OR_RETURN(auto limited, limit_edges(edges.frame, n));
            return ExecutionValue::Edges{std::move(limited)};
          },
          [&](const ExecutionValue::PatternRows&) -> Result<ExecutionValue> {
            // Pattern rows are refused here just as `evaluate_sort` refuses them.
            return unsupported_plan("Limit does not yet support pattern-row domains");
          },
      },
      input.data);
}

// The `Sort` right below a `Limit`, which then sorts only the rows it keeps; else nullptr.
const Plan::Sort* sort_under_limit(const LogicalPlan& node) {
  // Only a Limit whose direct input is a Sort qualifies. A Limit over anything else, or a Sort on
  // its own, gives nullptr.
  return node.get_if<Plan::Limit>() ? node.input()->get_if<Plan::Sort>() : nullptr;
}

}  // namespace

Result<ExecutionValue> apply_node(const LogicalPlan& plan, ExecutionValue input, const Weftnet& graph) {
  return std::visit(
      Overloaded{
          [&](const Plan::FilterNodes& filter) -> Result<ExecutionValue> {
            // A graph input yields its whole node table, so a filter placed right after the scan
            // tests every node.
            QV_ASSIGN_OR_RETURN(auto nodes,
                                node_input(std::move(input), "FilterNodes cannot consume an edge or pattern-row domain"));
            // The predicate is evaluated over the table's batch into a mask, and `filter` keeps
            // the rows that mask marks.
            QV_ASSIGN_OR_RETURN(const auto mask, predicate_mask(*nodes.batch(), filter.predicate));
            QV_ASSIGN_OR_RETURN(auto kept, nodes.filter(*mask));
            return ExecutionValue::Nodes{std::move(kept)};
          },
          [&](const Plan::FilterEdges& filter) -> Result<ExecutionValue> {
            QV_ASSIGN_OR_RETURN(auto edges,
                                edge_input(std::move(input), "FilterEdges cannot consume a node or pattern-row domain"));
            QV_ASSIGN_OR_RETURN(const auto mask, predicate_mask(*edges.batch(), filter.predicate));
            QV_ASSIGN_OR_RETURN(auto kept, edges.filter(*mask));
            return ExecutionValue::Edges{std::move(kept)};
          },
          [&](const Plan::ProjectNodes& project) -> Result<ExecutionValue> {
            QV_ASSIGN_OR_RETURN(
                auto nodes, node_input(std::move(input), "ProjectNodes cannot consume an edge or pattern-row domain"));
            QV_ASSIGN_OR_RETURN(auto selected, nodes.select(project.columns));
            return ExecutionValue::Nodes{std::move(selected)};
          },
          [&](const Plan::ProjectEdges& project) -> Result<ExecutionValue> {
            QV_ASSIGN_OR_RETURN(
                auto edges, edge_input(std::move(input), "ProjectEdges cannot consume a node or pattern-row domain"));
            QV_ASSIGN_OR_RETURN(auto selected, edges.select(project.columns));
            return ExecutionValue::Edges{std::move(selected)};
          },
          [&](const Plan::Expand& expand) -> Result<ExecutionValue> {
            QV_ASSIGN_OR_RETURN(const auto start,
                                node_input(std::move(input), "Expand cannot consume an edge or pattern-row domain"));
            // Expand and Traverse start from the nodes in hand but follow edges in the full
            // `graph`, and each yields a graph again.
            QV_ASSIGN_OR_RETURN(auto expanded, expand_graph(graph, start, expand, std::nullopt));
            return ExecutionValue::Graph{std::move(expanded)};
          },
          [&](const Plan::Traverse& traverse) -> Result<ExecutionValue> {
            QV_ASSIGN_OR_RETURN(const auto start,
                                node_input(std::move(input), "Traverse cannot consume an edge or pattern-row domain"));
            QV_ASSIGN_OR_RETURN(auto traversed, traverse_graph(graph, start, traverse.steps, std::nullopt));
            return ExecutionValue::Graph{std::move(traversed)};
          },
          [&](const Plan::PatternMatch& match) -> Result<ExecutionValue> {
            // Checked before `node_input` so pattern rows get their own message; `node_input` is
            // then left to refuse only edges.
            if (input.get_if<ExecutionValue::PatternRows>()) {
              return unsupported_plan("PatternMatch cannot consume an existing pattern-row domain");
            }
            QV_ASSIGN_OR_RETURN(const auto roots,
                                node_input(std::move(input), "PatternMatch cannot consume an edge domain"));
            QV_ASSIGN_OR_RETURN(auto rows, execute_pattern_match(graph, roots, match.pattern, match.where));
            return ExecutionValue::PatternRows{std::move(rows)};
          },
          [&](const Plan::AggregateNeighbors& aggregate) -> Result<ExecutionValue> {
            QV_ASSIGN_OR_RETURN(
                const auto nodes,
                node_input(std::move(input), "AggregateNeighbors cannot consume an edge or pattern-row domain"));
            // Neighbours and edges are read from the full `graph`, not from the input table; the
            // input supplies only the rows that receive the new column.
            QV_ASSIGN_OR_RETURN(auto aggregated, aggregate_neighbors(graph, nodes, aggregate.edge_type, aggregate.agg));
            return ExecutionValue::Nodes{std::move(aggregated)};
          },
          [&](const Plan::Sort& sort) { return evaluate_sort(std::move(input), sort); },
          [&](const Plan::Limit& limit) { return evaluate_limit(std::move(input), limit.n); },
          [&](const auto&) -> Result<ExecutionValue> {
            // `execute` never hands these nodes here: the walk stops at Scan, drops Cache, and
            // sends hints through `apply_hint`.
            throw InternalFault("scan, cache and hint nodes are resolved by execute");
          },
      },
      plan.node);
}

Result<ExecutionValue> execute(const LogicalPlan& plan, const std::shared_ptr<const Weftnet>& graph) {
  QV_CHECK(graph != nullptr, "execution needs a held graph");
  // The nodes applied to the scan's graph, outermost first. A cache node is transparent: nothing
  // is stored or looked up under its key; so is a hint over a node it does not change. A hint
  // that does stands for the node it hints, which is skipped, and so does a limit for the sort
  // right below it.
  std::vector<const LogicalPlan*> applied;
  // The walk stops at the first Scan. Each node has a single `input()`, so the plan is followed as
  // a chain from the root down.
  for (const LogicalPlan* node = &plan; !node->get_if<Plan::Scan>();) {
    const LogicalPlan* below = node->input();
    if (const auto* hint = node->get_if<Plan::Hint>()) {
      // `hinted_node` gives the node a hint replaces, or null when the hint changes nothing. A
      // replacing hint is kept, and the walk skips the hinted node by continuing from that node's
      // input.
      if (const LogicalPlan* hinted = hinted_node(*hint)) {
        applied.push_back(node);
        below = hinted->input();
      }
    } else if (!node->get_if<Plan::Cache>()) {
      applied.push_back(node);
      // For a Limit over a Sort, only the Limit is collected and the Sort is skipped; the Sort is
      // replayed together with the Limit below.
      if (sort_under_limit(*node)) below = below->input();
    }
    node = below;
  }
  // Execution starts from the whole held graph; no data of the scan node itself is read.
  ExecutionValue value = ExecutionValue::Graph{*graph};
  // `applied` runs from the root down, so it is replayed in reverse: the node nearest the scan
  // comes first and the root last.
  for (auto node = applied.rbegin(); node != applied.rend(); ++node) {
    if (const auto* hint = (*node)->get_if<Plan::Hint>()) {
      QV_ASSIGN_OR_RETURN(value, apply_hint(*hint, std::move(value), *graph));
    } else if (const auto* sort = sort_under_limit(**node)) {
      // Same rows and errors as sorting everything first: the cut is the full order's prefix.
      QV_ASSIGN_OR_RETURN(value, evaluate_sort(std::move(value), *sort, (*node)->get_if<Plan::Limit>()->n));
      // The Limit then runs over rows already cut to its n by the top-n sort.
      QV_ASSIGN_OR_RETURN(value, apply_node(**node, std::move(value), *graph));
    } else {
      QV_ASSIGN_OR_RETURN(value, apply_node(**node, std::move(value), *graph));
    }
  }
  return value;
}

WNError unsupported_plan(std::string_view message) {
  return WNError(WNError::UnsupportedOperation{std::string(message)});
}

// Reuses `node_input`'s rule, building the refusal from the caller's operation name followed by
// the shared wording.
Result<NodeFrame> extract_node_frontier(ExecutionValue value, std::string_view operation) {
  return node_input(std::move(value), std::string(operation) + " cannot consume an edge or pattern-row domain");
}

}  // namespace quivel::lazy
