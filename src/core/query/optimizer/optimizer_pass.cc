/*
 * Implements the shared chain rebuild: walk down to the kept node, then rewrap each node above it
 * from the inside out.
 */
#include "core/query/optimizer/optimizer_pass.h"

#include <utility>
#include <vector>

namespace quivel {

LogicalPlan rebuild_bottom_up(LogicalPlan plan, absl::FunctionRef<bool(const LogicalPlan&)> keep,
                              absl::FunctionRef<LogicalPlan(LogicalPlan)> rewrite) {
  // The nodes above the kept one, outermost first; they stay alive through `plan`.
  std::vector<const LogicalPlan*> above;
  const LogicalPlan* node = &plan;
  // The node where this stops, kept or input-less, is never passed to `rewrite`.
  while (node->input() != nullptr && !keep(*node)) {
    above.push_back(node);
    node = node->input();
  }
  if (above.empty()) return plan;
  PlanPtr rebuilt = above.back()->shared_input();
  // The outermost entry is `plan` itself and is rebuilt separately below. With three nodes above
  // the kept one, this loop rewrites two of them.
  for (auto wrapper = above.rbegin(); wrapper + 1 != above.rend(); ++wrapper) {
    rebuilt = shared_plan(rewrite((*wrapper)->with_input(std::move(rebuilt))));
  }
  return rewrite(plan.with_input(std::move(rebuilt)));
}

}  // namespace quivel
