#include "core/query/optimizer/traversal_pruning.h"

#include <utility>
#include <variant>

#include "core/base/overloaded.h"
#include "core/table/reserved_columns.h"

namespace quivel {
namespace {

/// Whether a node predicate can be evaluated on a candidate's node row: no pattern column and no
/// reserved edge column anywhere in it.
bool is_legal_pre_filter(const Expr& expr) {
  return std::visit(
      Overloaded{
          [](const Expr::Col& col) { return !is_one_of(col.name, kReservedEdgeColumns); },
          [](const Expr::Literal&) { return true; },
          [](const Expr::PatternCol&) { return false; },
          [](const Expr::UnaryOp& unary) { return is_legal_pre_filter(*unary.expr); },
          [](const Expr::Not& negated) { return is_legal_pre_filter(*negated.expr); },
          [](const Expr::Cast& cast) { return is_legal_pre_filter(*cast.expr); },
          [](const Expr::BinaryOp& binary) {
            return is_legal_pre_filter(*binary.left) && is_legal_pre_filter(*binary.right);
          },
          [](const Expr::And& both) { return is_legal_pre_filter(*both.left) && is_legal_pre_filter(*both.right); },
          [](const Expr::Or& either) {
            return is_legal_pre_filter(*either.left) && is_legal_pre_filter(*either.right);
          },
          [](const Expr::ListContains& contains) {
            return is_legal_pre_filter(*contains.expr) && is_legal_pre_filter(*contains.item);
          },
          [](const Expr::StringOp& test) {
            return is_legal_pre_filter(*test.expr) && is_legal_pre_filter(*test.pattern);
          },
      },
      expr.node);
}

LogicalPlan prune(LogicalPlan plan) {
  plan = rewrite_input(std::move(plan), prune);
  auto* filter = plan.get_if<LogicalPlan::FilterNodes>();
  if (filter == nullptr) return plan;
  // After one hop the expansion holds the seeds and the candidates it admitted; the filter above
  // keeps those that pass. Admitting only passing candidates leaves the same survivors, and every
  // candidate the pre-filter tests is one the filter would have tested.
  auto* expand = filter->input->get_if<LogicalPlan::Expand>();
  if (expand != nullptr && expand->hops == 1 && !expand->pre_filter && is_legal_pre_filter(filter->predicate)) {
    expand->pre_filter = filter->predicate.deep_copy();
  }
  return plan;
}

}  // namespace

LogicalPlan TraversalPruning::optimize(LogicalPlan plan) const { return prune(std::move(plan)); }

}  // namespace quivel
