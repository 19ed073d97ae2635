#pragma once

#include <string_view>

#include "core/query/optimizer/optimizer_pass.h"

namespace quivel {

/// Lets a one-hop expansion turn away, while it runs, the candidate nodes that the node filter
/// directly above it would remove from its result anyway: the filter's predicate becomes the
/// expansion's `pre_filter`, and the filter stays above it, since it alone still tests the seed
/// nodes and keeps the result a node table. Over more hops a rejected candidate would also stop
/// the walk from reaching the nodes behind it, so only expansions of exactly one hop are pruned;
/// an expansion that already has a `pre_filter` is left alone, and so is a predicate that reads a
/// pattern column or a reserved edge column.
class TraversalPruning final : public OptimizerPass {
 public:
  std::string_view name() const override { return "TraversalPruning"; }
  LogicalPlan optimize(LogicalPlan plan) const override;
};

}  // namespace quivel
