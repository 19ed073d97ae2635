#include "core/query/optimizer/predicate_pushdown.h"

#include <utility>
#include <variant>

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

template <class Domain>
bool never_fails(const Expr& expr);

/// Whether `expr` yields a `Bool` on every row of a table of the domain without failing. Only
/// literals and the reserved columns, which every table of the domain has with a readable type,
/// qualify as operands; equality never fails, and the logical operators keep the property.
template <class Domain>
bool always_bool(const Expr& expr) {
  return std::visit(
      Overloaded{
          [](const Expr::Literal& literal) { return std::holds_alternative<bool>(literal.value.value); },
          [](const Expr::BinaryOp& binary) {
            return (binary.op == BinaryOp::Eq || binary.op == BinaryOp::NotEq) &&
                   never_fails<Domain>(*binary.left) && never_fails<Domain>(*binary.right);
          },
          [](const Expr::ListContains& contains) {
            const auto* list_col = contains.expr->get_if<Expr::Col>();
            const auto* list_literal = contains.expr->get_if<Expr::Literal>();
            const bool is_list =
                (list_col != nullptr && Domain::is_list_column(list_col->name)) ||
                (list_literal != nullptr && std::holds_alternative<ScalarValue::List>(list_literal->value.value));
            return is_list && never_fails<Domain>(*contains.item);
          },
          [](const Expr::And& both) { return always_bool<Domain>(*both.left) && always_bool<Domain>(*both.right); },
          [](const Expr::Or& either) {
            return always_bool<Domain>(*either.left) && always_bool<Domain>(*either.right);
          },
          [](const Expr::Not& negated) { return always_bool<Domain>(*negated.expr); },
          [](const auto&) { return false; },
      },
      expr.node);
}

/// Whether `expr` yields some value on every row of a table of the domain without failing.
template <class Domain>
bool never_fails(const Expr& expr) {
  if (const auto* col = expr.get_if<Expr::Col>()) return is_one_of(col->name, Domain::kReserved);
  return expr.get_if<Expr::Literal>() != nullptr || always_bool<Domain>(expr);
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
LogicalPlan push_filter(LogicalPlan input, Expr predicate) {
  using Filter = typename Domain::Filter;
  using Project = typename Domain::Project;
  // Filtering commutes with a projection that keeps every column the predicate reads: the same
  // rows pass, and a projection naming a missing column still fails.
  if (auto* project = input.get_if<Project>();
      project != nullptr && uses_only_projected_columns<Domain>(predicate, project->columns)) {
    *project->input = push_filter<Domain>(std::move(*project->input), std::move(predicate));
    return input;
  }
  // A separate lower filter only evaluates this predicate on the rows it kept; the merged `And`
  // evaluates it on every row, which is the same only when it cannot fail on any row.
  if (auto* lower = input.get_if<Filter>(); lower != nullptr && always_bool<Domain>(predicate)) {
    lower->predicate = Expr::logical_and(std::move(lower->predicate), std::move(predicate));
    return input;
  }
  return Filter{boxed_plan(std::move(input)), std::move(predicate)};
}

LogicalPlan push_down(LogicalPlan plan) {
  if (auto* filter = plan.get_if<LogicalPlan::FilterNodes>()) {
    return push_filter<NodeDomain>(push_down(std::move(*filter->input)), std::move(filter->predicate));
  }
  if (auto* filter = plan.get_if<LogicalPlan::FilterEdges>()) {
    return push_filter<EdgeDomain>(push_down(std::move(*filter->input)), std::move(filter->predicate));
  }
  return rewrite_input(std::move(plan), push_down);
}

}  // namespace

LogicalPlan PredicatePushdown::optimize(LogicalPlan plan) const { return push_down(std::move(plan)); }

void collect_expr_column_refs(const Expr& expr, std::set<std::string>& columns) {
  std::visit(Overloaded{
                 [&](const Expr::Col& col) { columns.insert(col.name); },
                 [](const Expr::Literal&) {},
                 [](const Expr::PatternCol&) {},
                 [&](const Expr::BinaryOp& binary) {
                   collect_expr_column_refs(*binary.left, columns);
                   collect_expr_column_refs(*binary.right, columns);
                 },
                 [&](const Expr::UnaryOp& unary) { collect_expr_column_refs(*unary.expr, columns); },
                 [&](const Expr::ListContains& contains) {
                   collect_expr_column_refs(*contains.expr, columns);
                   collect_expr_column_refs(*contains.item, columns);
                 },
                 [&](const Expr::Cast& cast) { collect_expr_column_refs(*cast.expr, columns); },
                 [&](const Expr::And& both) {
                   collect_expr_column_refs(*both.left, columns);
                   collect_expr_column_refs(*both.right, columns);
                 },
                 [&](const Expr::Or& either) {
                   collect_expr_column_refs(*either.left, columns);
                   collect_expr_column_refs(*either.right, columns);
                 },
                 [&](const Expr::Not& negated) { collect_expr_column_refs(*negated.expr, columns); },
                 [&](const Expr::StringOp& test) {
                   collect_expr_column_refs(*test.expr, columns);
                   collect_expr_column_refs(*test.pattern, columns);
                 },
             },
             expr.node);
}

}  // namespace quivel
