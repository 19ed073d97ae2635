#pragma once

#include <string_view>

#include "core/query/optimizer/optimizer_pass.h"

namespace quivel {

/// Moves the conjuncts of a pattern match's `where` that read only fields of the root alias (the
/// first step's `from_alias`) into a node filter below the match, as plain column predicates, so
/// that they narrow the root candidates once per node instead of once per pattern row. The moved
/// predicates form one new filter directly beneath the match; a filter already feeding the match
/// is kept as it is beneath that one, since extending its predicate would evaluate the moved
/// conjuncts on rows it removes. The remaining conjuncts stay in `where`, joined from the left.
class PatternExpansion final : public OptimizerPass {
 public:
  std::string_view name() const override { return "PatternExpansion"; }
  LogicalPlan optimize(LogicalPlan plan) const override;
};

}  // namespace quivel
