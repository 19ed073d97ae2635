#include "core/query/optimizer/partition_parallel.h"

#include <utility>
#include <variant>

namespace quivel {
namespace {

bool is_partition_parallel_hint(const LogicalPlan& plan) {
  const auto* hint = plan.get_if<LogicalPlan::Hint>();
  return hint != nullptr && std::holds_alternative<PlanHint::PartitionParallel>(hint->hint.kind);
}

LogicalPlan annotate_parallel(LogicalPlan plan) {
  if (plan.get_if<LogicalPlan::Expand>()) {
    return LogicalPlan::Hint{boxed_plan(std::move(plan)), PlanHint::PartitionParallel{PartitionStrategy::ExpandFrontier}};
  }
  if (plan.get_if<LogicalPlan::PatternMatch>()) {
    return LogicalPlan::Hint{boxed_plan(std::move(plan)), PlanHint::PartitionParallel{PartitionStrategy::PatternRoots}};
  }
  return plan;
}

LogicalPlan parallelize(LogicalPlan plan) {
  if (plan.get_if<LogicalPlan::Scan>() || is_partition_parallel_hint(plan)) return plan;
  return annotate_parallel(rewrite_input(std::move(plan), parallelize));
}

}  // namespace

LogicalPlan PartitionParallel::optimize(LogicalPlan plan) const { return parallelize(std::move(plan)); }

}  // namespace quivel
