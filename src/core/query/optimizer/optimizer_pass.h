#pragma once

#include <memory>
#include <string_view>
#include <utility>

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

/// `plan` with its input (if it has one) replaced by `rewrite(input)`; every other field stays.
template <class Rewrite>
LogicalPlan rewrite_input(LogicalPlan plan, Rewrite&& rewrite) {
  if (std::unique_ptr<LogicalPlan>* input = plan.mutable_input()) {
    **input = rewrite(std::move(**input));
  }
  return plan;
}

/// The plan as the owned input of a new node.
inline std::unique_ptr<LogicalPlan> boxed_plan(LogicalPlan plan) {
  return std::make_unique<LogicalPlan>(std::move(plan));
}

}  // namespace quivel
