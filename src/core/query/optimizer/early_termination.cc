#include "core/query/optimizer/early_termination.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quivel {
namespace {

/// The plan that replaces a `Limit` of `n` over the already rewritten `input`.
LogicalPlan rewrite_limit(LogicalPlan input, std::uint64_t n) {
  // The first m elements' first n are the first min(m, n), for tables and graphs alike.
  if (auto* inner = input.get_if<LogicalPlan::Limit>()) {
    return rewrite_limit(std::move(*inner->input), std::min(inner->n, n));
  }
  if (auto* hint = input.get_if<LogicalPlan::Hint>()) return rewrite_limit(std::move(*hint->input), n);
  if (input.get_if<LogicalPlan::Sort>()) {
    input = LogicalPlan::Hint{boxed_plan(std::move(input)), PlanHint::TopK{n}};
  }
  return LogicalPlan::Limit{boxed_plan(std::move(input)), n};
}

LogicalPlan terminate_early(LogicalPlan plan) {
  if (plan.get_if<LogicalPlan::Scan>() || plan.get_if<LogicalPlan::Hint>()) return plan;
  if (auto* limit = plan.get_if<LogicalPlan::Limit>()) {
    return rewrite_limit(terminate_early(std::move(*limit->input)), limit->n);
  }
  return rewrite_input(std::move(plan), terminate_early);
}

}  // namespace

LogicalPlan EarlyTermination::optimize(LogicalPlan plan) const { return terminate_early(std::move(plan)); }

}  // namespace quivel
