/*
 * Builds the optimizer's pass list once, at construction, and applies it to plans. The constructor
 * appends each enabled pass in a fixed order. `run` threads one plan through them by value, and
 * `pass_names` reports the same sequence.
 */
#include "core/query/optimizer/optimizer.h"

#include <utility>

#include "core/query/optimizer/early_termination.h"
#include "core/query/optimizer/partition_parallel.h"
#include "core/query/optimizer/pattern_expansion.h"
#include "core/query/optimizer/predicate_pushdown.h"
#include "core/query/optimizer/projection_pushdown.h"
#include "core/query/optimizer/subgraph_caching.h"
#include "core/query/optimizer/traversal_pruning.h"

namespace quivel {
namespace {

template <class Pass>
void add_if(std::vector<std::unique_ptr<const OptimizerPass>>& passes, bool enabled) {
  if (enabled) passes.push_back(std::make_unique<const Pass>());
}

}  // namespace

// The order of these calls is the order `run` applies the passes. A disabled pass leaves no entry,
// so with every flag off `run` returns its plan unchanged.
Optimizer::Optimizer(const OptimizerOptions& options) {
  add_if<PredicatePushdown>(passes_, options.predicate_pushdown);
  add_if<ProjectionPushdown>(passes_, options.projection_pushdown);
  add_if<TraversalPruning>(passes_, options.traversal_pruning);
  add_if<SubgraphCaching>(passes_, options.subgraph_caching);
  add_if<EarlyTermination>(passes_, options.early_termination);
  add_if<PartitionParallel>(passes_, options.partition_parallel);
  add_if<PatternExpansion>(passes_, options.pattern_expansion);
}

LogicalPlan Optimizer::run(LogicalPlan plan) const {
  for (const auto& pass : passes_) plan = pass->optimize(std::move(plan));
  return plan;
}

std::vector<std::string_view> Optimizer::pass_names() const {
  std::vector<std::string_view> names;
  names.reserve(passes_.size());
  for (const auto& pass : passes_) names.push_back(pass->name());
  return names;
}

}  // namespace quivel
