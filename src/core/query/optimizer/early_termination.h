#pragma once

#include <string_view>

#include "core/query/optimizer/optimizer_pass.h"

namespace quivel {

/// Lets the executor stop early under a `Limit`: nested limits merge into one with the smaller
/// count, and a `Limit` of n directly over a `Sort` gets a `TopK` hint of n between them, so the
/// sort selects its first n rows instead of ordering all of them. An existing hint directly under
/// a limit is dropped and placed anew. The `Limit` itself always stays. No hint lets an expansion
/// or traversal stop once enough nodes are reached: which nodes a limit then keeps would depend on
/// the walk order rather than on the full result.
class EarlyTermination final : public OptimizerPass {
 public:
  std::string_view name() const override { return "EarlyTermination"; }
  LogicalPlan optimize(LogicalPlan plan) const override;
};

}  // namespace quivel
