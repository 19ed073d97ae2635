#pragma once

#include <string_view>

#include <absl/functional/function_ref.h>

#include "core/query/plan.h"

namespace quivel {

/// One plan-to-plan rewrite of the optimizer. A pass takes the plan by value, rebuilds it bottom-up
/// (inputs first), keeps every field of the nodes it does not rewrite, and cannot fail. A pass must
/// not change what the plan evaluates to; it may only change how the executor gets there. Passes
/// hold no state, so one instance serves any number of plans.
class OptimizerPass {
 public:
  virtual ~OptimizerPass() = default;

  /// The pass's fixed name, e.g. "PredicatePushdown".
  virtual std::string_view name() const = 0;

  /// The rewritten plan; `plan` is consumed.
  virtual LogicalPlan optimize(LogicalPlan plan) const = 0;
};

/// Rebuilds a chain bottom-up in a loop: the first node from the top for which `keep` holds, or
/// else the `Scan`, stays as it is with everything below it; every node above it, innermost
/// first, is replaced by `rewrite(node over its rebuilt input)`. This is the recursion
/// `keep(node) ? node : rewrite(node.with_input(rebuild(input)))` without a call per node.
LogicalPlan rebuild_bottom_up(LogicalPlan plan, absl::FunctionRef<bool(const LogicalPlan&)> keep,
                              absl::FunctionRef<LogicalPlan(LogicalPlan)> rewrite);

}  // namespace quivel
