#pragma once

#include <string_view>

#include "core/query/optimizer/optimizer_pass.h"

namespace quivel {

/// Moves node and edge filters below the projections of their own domain when the predicate reads
/// only columns the projection keeps, and merges a filter into the filter directly beneath it when
/// that cannot change the result (the merged `And` evaluates both predicates on every row, so the
/// upper predicate must be one that evaluates to a boolean on any row without failing). A filter
/// never moves below any other node kind.
class PredicatePushdown final : public OptimizerPass {
 public:
  std::string_view name() const override { return "PredicatePushdown"; }
  LogicalPlan optimize(LogicalPlan plan) const override;
};

}  // namespace quivel
