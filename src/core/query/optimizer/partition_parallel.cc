/*
 * Puts a partition-parallel hint over each expansion and pattern match in the chain, using the
 * shared bottom-up rebuild and stopping at any such hint already present.
 */
#include "core/query/optimizer/partition_parallel.h"

#include <utility>
#include <variant>

namespace quivel {
namespace {

bool is_partition_parallel_hint(const LogicalPlan& plan) {
  const auto* hint = plan.get_if<LogicalPlan::Hint>();
  return hint != nullptr && std::holds_alternative<PlanHint::PartitionParallel>(hint->hint.kind);
}

// Other node kinds come back unchanged. A wrapped node becomes the hint's input, so the node above
// receives the hint.
LogicalPlan annotate_parallel(LogicalPlan plan) {
  if (plan.get_if<LogicalPlan::Expand>()) {
    return LogicalPlan::Hint{shared_plan(std::move(plan)), PlanHint::PartitionParallel{PartitionStrategy::ExpandFrontier}};
  }
  if (plan.get_if<LogicalPlan::PatternMatch>()) {
    return LogicalPlan::Hint{shared_plan(std::move(plan)), PlanHint::PartitionParallel{PartitionStrategy::PatternRoots}};
  }
  return plan;
}

}  // namespace

LogicalPlan PartitionParallel::optimize(LogicalPlan plan) const {
  return rebuild_bottom_up(std::move(plan), is_partition_parallel_hint, annotate_parallel);
}

}  // namespace quivel
