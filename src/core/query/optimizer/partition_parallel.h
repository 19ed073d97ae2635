#pragma once

#include <string_view>

#include "core/query/optimizer/optimizer_pass.h"

namespace quivel {

/// Marks every expansion for evaluation in parallel partitions of its frontier, and every pattern
/// match for partitioning by its root candidates, with a `PartitionParallel` hint directly above
/// it. Never looks below an existing `PartitionParallel` hint, so running it twice adds nothing.
class PartitionParallel final : public OptimizerPass {
 public:
  std::string_view name() const override { return "PartitionParallel"; }
  LogicalPlan optimize(LogicalPlan plan) const override;
};

}  // namespace quivel
