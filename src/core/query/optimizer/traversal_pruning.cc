#include "core/query/optimizer/traversal_pruning.h"

#include <utility>

#include "core/table/reserved_columns.h"

namespace quivel {
namespace {

/// Whether a node predicate can be evaluated on a candidate's node row: no pattern column and no
/// reserved edge column anywhere in it.
bool is_legal_pre_filter(const Expr& expr) {
  bool legal = true;
  walk_pre_order(expr, [&](const Expr& node) {
    if (const auto* col = node.get_if<Expr::Col>(); col != nullptr && is_one_of(col->name, kReservedEdgeColumns)) {
      legal = false;
    }
    if (node.get_if<Expr::PatternCol>()) legal = false;
    return legal;
  });
  return legal;
}

LogicalPlan prune(LogicalPlan plan) {
  const auto* filter = plan.get_if<LogicalPlan::FilterNodes>();
  if (filter == nullptr) return plan;
  // After one hop the expansion holds the seeds and the candidates it admitted; the filter above
  // keeps those that pass. Admitting only passing candidates leaves the same survivors, and every
  // candidate the pre-filter tests is one the filter would have tested.
  const auto* expand = filter->input->get_if<LogicalPlan::Expand>();
  if (expand == nullptr || expand->hops != 1 || expand->pre_filter || !is_legal_pre_filter(filter->predicate)) {
    return plan;
  }
  LogicalPlan pruned = *filter->input;
  pruned.get_if<LogicalPlan::Expand>()->pre_filter = filter->predicate;
  return plan.with_input(shared_plan(std::move(pruned)));
}

}  // namespace

LogicalPlan TraversalPruning::optimize(LogicalPlan plan) const {
  return rebuild_bottom_up(std::move(plan), [](const LogicalPlan&) { return false; }, prune);
}

}  // namespace quivel
