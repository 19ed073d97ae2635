#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/query/optimizer/optimizer_pass.h"

namespace quivel {

/// Wraps every expansion, traversal, pattern match and neighbour aggregation whose result is
/// identified by a fingerprint in a `Cache` node keyed by it. Never looks below an existing
/// `Cache`. Plans over a source without a cache key have no fingerprints and come back unchanged.
class SubgraphCaching final : public OptimizerPass {
 public:
  std::string_view name() const override { return "SubgraphCaching"; }
  LogicalPlan optimize(LogicalPlan plan) const override;
};

/// The canonical text of everything `plan` computes, nesting the fingerprint of its input, e.g.
/// `expand(scan:K:nodes=None:edges=None;Single("KNOWS");2;Out;None)`; nothing when the chain ends in
/// a scan whose source reports no cache key. A `Cache` stands for its subtree by its key.
std::optional<std::string> fingerprint(const LogicalPlan& plan);

}  // namespace quivel
