#include "core/query/optimizer/projection_pushdown.h"

#include <algorithm>
#include <array>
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

/// The requirement on the input of `node`, given the requirement on `node`'s own result.
void require_for_input(const LogicalPlan& node, Requirements& required) {
  // A projection of either domain needs exactly the columns it names and the reserved ones below
  // it, whatever the nodes above need: they can only read what it keeps, and it reads every name
  // it is given, if only to fail when one is missing.
  const auto named = [](const std::vector<std::string>& columns, const auto& reserved) {
    std::set<std::string> names(reserved.begin(), reserved.end());
    names.insert(columns.begin(), columns.end());
    return names;
  };
  if (const auto* project = node.get_if<LogicalPlan::ProjectNodes>()) {
    required.nodes = named(project->columns, kReservedNodeColumns);
  } else if (const auto* project = node.get_if<LogicalPlan::ProjectEdges>()) {
    required.edges = named(project->columns, kReservedEdgeColumns);
  } else if (const auto* filter = node.get_if<LogicalPlan::FilterNodes>()) {
    widen(required.nodes, column_refs(filter->predicate));
  } else if (const auto* filter = node.get_if<LogicalPlan::FilterEdges>()) {
    widen(required.edges, column_refs(filter->predicate));
  } else if (const auto* expand = node.get_if<LogicalPlan::Expand>()) {
    if (expand->pre_filter) widen(required.nodes, column_refs(*expand->pre_filter));
  } else if (const auto* aggregate = node.get_if<LogicalPlan::AggregateNeighbors>()) {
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
  } else if (const auto* sort = node.get_if<LogicalPlan::Sort>()) {
    const LogicalPlan& domain = sorted_domain(*sort->input);
    if (domain.get_if<LogicalPlan::FilterNodes>() || domain.get_if<LogicalPlan::ProjectNodes>() ||
        domain.get_if<LogicalPlan::AggregateNeighbors>()) {
      widen(required.nodes, {sort->by});
    } else if (domain.get_if<LogicalPlan::FilterEdges>() || domain.get_if<LogicalPlan::ProjectEdges>()) {
      widen(required.edges, {sort->by});
    }
  } else if (node.get_if<LogicalPlan::PatternMatch>()) {
    // Pattern rows carry every column of the tables their aliases bind.
    required = Requirements{};
  }
}

/// `project` over `input`. Selecting the same user columns twice is selecting them once: the same
/// columns come out and the same first missing name fails. Any other pair stays, since merging it
/// would either drop a name the inner projection removed (turning its column-not-found failure
/// into a success) or skip the inner projection's check of names the outer one does not repeat.
template <class Project, std::size_t N>
LogicalPlan project_over(const LogicalPlan& project, LogicalPlan input, const std::array<std::string_view, N>& reserved) {
  const auto& columns = project.get_if<Project>()->columns;
  if (const auto* inner = input.get_if<Project>();
      inner != nullptr && selected_user_columns(inner->columns, reserved) == selected_user_columns(columns, reserved)) {
    return project.with_input(inner->input);
  }
  return project.with_input(shared_plan(std::move(input)));
}

}  // namespace

LogicalPlan ProjectionPushdown::optimize(LogicalPlan plan) const {
  // Requirements flow down the chain to the scan, which is narrowed; the nodes above it are then
  // rebuilt innermost first.
  std::vector<const LogicalPlan*> chain = plan_chain(plan);
  Requirements required;
  for (std::size_t index = 0; index + 1 < chain.size(); ++index) require_for_input(*chain[index], required);
  LogicalPlan rebuilt = *chain.back();
  auto& scan = *rebuilt.get_if<LogicalPlan::Scan>();
  scan.node_columns = narrow_existing_columns(std::move(scan.node_columns), required.nodes);
  scan.edge_columns = narrow_existing_columns(std::move(scan.edge_columns), required.edges);
  for (std::size_t index = chain.size() - 1; index-- > 0;) {
    const LogicalPlan& node = *chain[index];
    if (node.get_if<LogicalPlan::ProjectNodes>()) {
      rebuilt = project_over<LogicalPlan::ProjectNodes>(node, std::move(rebuilt), kReservedNodeColumns);
    } else if (node.get_if<LogicalPlan::ProjectEdges>()) {
      rebuilt = project_over<LogicalPlan::ProjectEdges>(node, std::move(rebuilt), kReservedEdgeColumns);
    } else {
      rebuilt = node.with_input(shared_plan(std::move(rebuilt)));
    }
  }
  return rebuilt;
}

}  // namespace quivel
