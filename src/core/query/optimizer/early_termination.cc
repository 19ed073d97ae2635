#include "core/query/optimizer/early_termination.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quivel {
namespace {

/// The plan that replaces a `Limit` of `n` over the already rewritten `input`.
LogicalPlan rewrite_limit(PlanPtr input, std::uint64_t n) {
  // The first m elements' first n are the first min(m, n), for tables and graphs alike.
  while (true) {
    if (const auto* inner = input->get_if<LogicalPlan::Limit>()) {
      n = std::min(inner->n, n);
      PlanPtr below = inner->input;
      input = std::move(below);
    } else if (const auto* hint = input->get_if<LogicalPlan::Hint>()) {
      PlanPtr below = hint->input;
      input = std::move(below);
    } else {
      break;
    }
  }
  if (input->get_if<LogicalPlan::Sort>()) input = shared_plan(LogicalPlan::Hint{std::move(input), PlanHint::TopK{n}});
  return LogicalPlan::Limit{std::move(input), n};
}

}  // namespace

LogicalPlan EarlyTermination::optimize(LogicalPlan plan) const {
  return rebuild_bottom_up(
      std::move(plan), [](const LogicalPlan& node) { return node.get_if<LogicalPlan::Hint>() != nullptr; },
      [](LogicalPlan node) {
        if (const auto* limit = node.get_if<LogicalPlan::Limit>()) return rewrite_limit(limit->input, limit->n);
        return node;
      });
}

}  // namespace quivel
