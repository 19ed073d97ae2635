#include "core/query/optimizer/predicate_pushdown.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/overloaded.h"
#include "core/table/reserved_columns.h"

namespace quivel {
namespace {

/// What the rewrite needs to know about the rows a filter reads: the node or the edge domain.
struct NodeDomain {
  using Filter = LogicalPlan::FilterNodes;
  using Project = LogicalPlan::ProjectNodes;
  static constexpr const auto& kReserved = kReservedNodeColumns;
  /// `_label` is the one reserved column whose cells are lists (never null).
  static bool is_list_column(std::string_view name) { return name == kLabelColumn; }
};

struct EdgeDomain {
  using Filter = LogicalPlan::FilterEdges;
  using Project = LogicalPlan::ProjectEdges;
  static constexpr const auto& kReserved = kReservedEdgeColumns;
  static bool is_list_column(std::string_view) { return false; }
};

/// Whether `expr` yields a `Bool` on every row of a table of the domain without failing
/// (`AlwaysBool`), or some value (`NeverFails`). Only literals and the reserved columns, which
/// every table of the domain has with a readable type, qualify as operands; equality never fails,
/// and the logical operators keep the property. Both are conjunctions over the tree, checked with
/// a stack of pending obligations.
enum class Guarantee : unsigned char { AlwaysBool, NeverFails };

template <class Domain>
bool holds_everywhere(const Expr& root, Guarantee guarantee) {
  std::vector<std::pair<const Expr*, Guarantee>> pending{{&root, guarantee}};
  while (!pending.empty()) {
    const auto [expr, wanted] = pending.back();
    pending.pop_back();
    if (wanted == Guarantee::NeverFails) {
      if (const auto* col = expr->get_if<Expr::Col>()) {
        if (!is_one_of(col->name, Domain::kReserved)) return false;
        continue;
      }
      if (expr->get_if<Expr::Literal>()) continue;
    }
    const bool holds = std::visit(
        Overloaded{
            [](const Expr::Literal& literal) { return std::holds_alternative<bool>(literal.value.value); },
            [&](const Expr::BinaryOp& binary) {
              pending.emplace_back(binary.right.get(), Guarantee::NeverFails);
              pending.emplace_back(binary.left.get(), Guarantee::NeverFails);
              return binary.op == BinaryOp::Eq || binary.op == BinaryOp::NotEq;
            },
            [&](const Expr::ListContains& contains) {
              const auto* list_col = contains.expr->get_if<Expr::Col>();
              const auto* list_literal = contains.expr->get_if<Expr::Literal>();
              pending.emplace_back(contains.item.get(), Guarantee::NeverFails);
              return (list_col != nullptr && Domain::is_list_column(list_col->name)) ||
                     (list_literal != nullptr && std::holds_alternative<ScalarValue::List>(list_literal->value.value));
            },
            [&](const Expr::And& both) {
              pending.emplace_back(both.right.get(), Guarantee::AlwaysBool);
              pending.emplace_back(both.left.get(), Guarantee::AlwaysBool);
              return true;
            },
            [&](const Expr::Or& either) {
              pending.emplace_back(either.right.get(), Guarantee::AlwaysBool);
              pending.emplace_back(either.left.get(), Guarantee::AlwaysBool);
              return true;
            },
            [&](const Expr::Not& negated) {
              pending.emplace_back(negated.expr.get(), Guarantee::AlwaysBool);
              return true;
            },
            [](const auto&) { return false; },
        },
        expr->node);
    if (!holds) return false;
  }
  return true;
}

template <class Domain>
bool always_bool(const Expr& expr) {
  return holds_everywhere<Domain>(expr, Guarantee::AlwaysBool);
}

template <class Domain>
bool uses_only_projected_columns(const Expr& predicate, const std::vector<std::string>& projected) {
  std::set<std::string> columns;
  collect_expr_column_refs(predicate, columns);
  for (const auto& column : columns) {
    if (!is_one_of(column, Domain::kReserved) &&
        std::find(projected.begin(), projected.end(), column) == projected.end()) {
      return false;
    }
  }
  return true;
}

/// The plan that applies `predicate` to the rows of `input` (already rewritten), pushed as far
/// down as that keeps the result.
template <class Domain>
LogicalPlan push_filter(LogicalPlan input, const Expr& predicate) {
  using Filter = typename Domain::Filter;
  using Project = typename Domain::Project;
  // Filtering commutes with a projection that keeps every column the predicate reads: the same
  // rows pass, and a projection naming a missing column still fails.
  std::vector<LogicalPlan> passed;
  while (const auto* project = input.get_if<Project>()) {
    if (!uses_only_projected_columns<Domain>(predicate, project->columns)) break;
    LogicalPlan below = *project->input;
    passed.push_back(std::move(input));
    input = std::move(below);
  }
  // A separate lower filter only evaluates this predicate on the rows it kept; the merged `And`
  // evaluates it on every row, which is the same only when it cannot fail on any row.
  LogicalPlan pushed = [&]() -> LogicalPlan {
    if (auto* lower = input.get_if<Filter>(); lower != nullptr && always_bool<Domain>(predicate)) {
      lower->predicate = Expr::logical_and(std::move(lower->predicate), predicate);
      return std::move(input);
    }
    return Filter{shared_plan(std::move(input)), predicate};
  }();
  for (auto project = passed.rbegin(); project != passed.rend(); ++project) {
    pushed = project->with_input(shared_plan(std::move(pushed)));
  }
  return pushed;
}

}  // namespace

LogicalPlan PredicatePushdown::optimize(LogicalPlan plan) const {
  return rebuild_bottom_up(
      std::move(plan), [](const LogicalPlan&) { return false; },
      [](LogicalPlan node) {
        if (const auto* filter = node.get_if<LogicalPlan::FilterNodes>()) {
          return push_filter<NodeDomain>(*filter->input, filter->predicate);
        }
        if (const auto* filter = node.get_if<LogicalPlan::FilterEdges>()) {
          return push_filter<EdgeDomain>(*filter->input, filter->predicate);
        }
        return node;
      });
}

}  // namespace quivel
