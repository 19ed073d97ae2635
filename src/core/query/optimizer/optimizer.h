#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/query/optimizer/optimizer_pass.h"

namespace quivel {

/// Which passes an optimizer runs, one flag per pass in pass order.
struct OptimizerOptions {
  bool predicate_pushdown = true;
  bool projection_pushdown = true;
  bool traversal_pruning = true;
  bool subgraph_caching = false;
  bool early_termination = false;
  bool partition_parallel = false;
  bool pattern_expansion = true;
};

/// The fixed sequence of plan rewrites: PredicatePushdown, ProjectionPushdown, TraversalPruning,
/// SubgraphCaching, EarlyTermination, PartitionParallel, PatternExpansion, each included when its
/// option is on. The order cannot change and no pass repeats, so a pass sees only what the passes
/// before it produced. Holds no state between runs.
class Optimizer {
 public:
  /// The default options: the two pushdowns, traversal pruning and pattern expansion.
  Optimizer() : Optimizer(OptimizerOptions{}) {}
  explicit Optimizer(const OptimizerOptions& options);

  /// Runs every pass once, in order; `plan` is consumed. Cannot fail.
  LogicalPlan run(LogicalPlan plan) const;

  /// The names of the passes `run` applies, in order.
  std::vector<std::string_view> pass_names() const;

 private:
  std::vector<std::unique_ptr<const OptimizerPass>> passes_;
};

}  // namespace quivel
