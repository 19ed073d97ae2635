#include "core/query/optimizer/projection_pushdown.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/query/optimizer/predicate_pushdown.h"
#include "core/table/reserved_columns.h"

namespace quivel {
namespace {

/// The columns still needed below a node; absent when every column is.
using Requirement = std::optional<std::set<std::string>>;

struct Requirements {
  Requirement nodes;
  Requirement edges;
};

/// Adds `columns` to a known requirement; a requirement of every column stays one.
void widen(Requirement& required, const std::set<std::string>& columns) {
  if (required) required->insert(columns.begin(), columns.end());
}

std::set<std::string> column_refs(const Expr& expr) {
  std::set<std::string> columns;
  collect_expr_column_refs(expr, columns);
  return columns;
}

/// A scan's column list narrowed to the requirement: the listed names that are required, in the
/// list's order and once each; the required names in byte order when the scan lists none.
std::optional<std::vector<std::string>> narrow_existing_columns(std::optional<std::vector<std::string>> existing,
                                                                const Requirement& required) {
  if (!required) return existing;
  if (!existing) return std::vector<std::string>(required->begin(), required->end());
  std::vector<std::string> narrowed;
  for (auto& name : *existing) {
    if (required->contains(name) && std::find(narrowed.begin(), narrowed.end(), name) == narrowed.end()) {
      narrowed.push_back(std::move(name));
    }
  }
  return narrowed;
}

/// The user columns a projection of this list yields, in their order: table selection always
/// puts the reserved columns first and keeps the first occurrence of a repeated name.
template <std::size_t N>
std::vector<std::string_view> selected_user_columns(const std::vector<std::string>& columns,
                                                    const std::array<std::string_view, N>& reserved) {
  std::vector<std::string_view> selected;
  for (const auto& name : columns) {
    if (!is_one_of(name, reserved) && std::find(selected.begin(), selected.end(), name) == selected.end()) {
      selected.push_back(name);
    }
  }
  return selected;
}

/// The domain a `Sort` orders: the first node below it that is not a cache, sort, hint or limit.
const LogicalPlan& sorted_domain(const LogicalPlan& input) {
  const LogicalPlan* node = &input;
  while (node->get_if<LogicalPlan::Cache>() || node->get_if<LogicalPlan::Sort>() ||
         node->get_if<LogicalPlan::Hint>() || node->get_if<LogicalPlan::Limit>()) {
    node = node->input();
  }
  return *node;
}

LogicalPlan push_down(LogicalPlan plan, Requirements required);

/// A projection of either domain needs exactly the columns it names and the reserved ones below it,
/// whatever the nodes above need: they can only read what it keeps, and it reads every name it is
/// given, if only to fail when one is missing. `own` selects the requirement of its domain.
template <class Project, std::size_t N>
LogicalPlan push_through_projection(Project project, Requirements required, Requirement Requirements::*own,
                                    const std::array<std::string_view, N>& reserved) {
  std::set<std::string> named(reserved.begin(), reserved.end());
  named.insert(project.columns.begin(), project.columns.end());
  required.*own = std::move(named);
  LogicalPlan input = push_down(std::move(*project.input), std::move(required));
  // Selecting the same user columns twice is selecting them once: the same columns come out and
  // the same first missing name fails. Any other pair stays, since merging it would either drop a
  // name the inner projection removed (turning its column-not-found failure into a success) or
  // skip the inner projection's check of names the outer one does not repeat.
  if (auto* inner = input.get_if<Project>();
      inner != nullptr &&
      selected_user_columns(inner->columns, reserved) == selected_user_columns(project.columns, reserved)) {
    LogicalPlan below = std::move(*inner->input);
    *project.input = std::move(below);
    return project;
  }
  *project.input = std::move(input);
  return project;
}

LogicalPlan push_down(LogicalPlan plan, Requirements required) {
  if (auto* scan = plan.get_if<LogicalPlan::Scan>()) {
    scan->node_columns = narrow_existing_columns(std::move(scan->node_columns), required.nodes);
    scan->edge_columns = narrow_existing_columns(std::move(scan->edge_columns), required.edges);
    return plan;
  }
  if (auto* project = plan.get_if<LogicalPlan::ProjectNodes>()) {
    return push_through_projection(std::move(*project), std::move(required), &Requirements::nodes,
                                   kReservedNodeColumns);
  }
  if (auto* project = plan.get_if<LogicalPlan::ProjectEdges>()) {
    return push_through_projection(std::move(*project), std::move(required), &Requirements::edges,
                                   kReservedEdgeColumns);
  }
  if (const auto* filter = plan.get_if<LogicalPlan::FilterNodes>()) {
    widen(required.nodes, column_refs(filter->predicate));
  } else if (const auto* filter = plan.get_if<LogicalPlan::FilterEdges>()) {
    widen(required.edges, column_refs(filter->predicate));
  } else if (const auto* expand = plan.get_if<LogicalPlan::Expand>()) {
    if (expand->pre_filter) widen(required.nodes, column_refs(*expand->pre_filter));
  } else if (const auto* aggregate = plan.get_if<LogicalPlan::AggregateNeighbors>()) {
    // The aggregation walks the edges by their reserved columns and reads its operand from the
    // edge or, failing that, from the neighbour node, so both requirements gain the operand.
    std::set<std::string> operand;
    if (const Expr* expr = aggregate->agg.unaliased().operand()) operand = column_refs(*expr);
    std::set<std::string> edge_columns(kReservedEdgeColumns.begin(), kReservedEdgeColumns.end());
    edge_columns.insert(operand.begin(), operand.end());
    widen(required.nodes, operand);
    if (required.edges) {
      required.edges->insert(edge_columns.begin(), edge_columns.end());
    } else {
      required.edges = std::move(edge_columns);
    }
  } else if (const auto* sort = plan.get_if<LogicalPlan::Sort>()) {
    const LogicalPlan& domain = sorted_domain(*sort->input);
    if (domain.get_if<LogicalPlan::FilterNodes>() || domain.get_if<LogicalPlan::ProjectNodes>() ||
        domain.get_if<LogicalPlan::AggregateNeighbors>()) {
      widen(required.nodes, {sort->by});
    } else if (domain.get_if<LogicalPlan::FilterEdges>() || domain.get_if<LogicalPlan::ProjectEdges>()) {
      widen(required.edges, {sort->by});
    }
  } else if (plan.get_if<LogicalPlan::PatternMatch>()) {
    // Pattern rows carry every column of the tables their aliases bind.
    required = Requirements{};
  }
  return rewrite_input(std::move(plan),
                       [&](LogicalPlan input) { return push_down(std::move(input), std::move(required)); });
}

}  // namespace

LogicalPlan ProjectionPushdown::optimize(LogicalPlan plan) const {
  return push_down(std::move(plan), Requirements{});
}

}  // namespace quivel
