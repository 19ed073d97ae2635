#pragma once

#include <string_view>

#include "core/query/optimizer/optimizer_pass.h"

namespace quivel {

/// Tells the `Scan` which node and edge columns the plan above it reads: walking down from the
/// root, it carries the set of node columns and the set of edge columns still needed (absent while
/// every column is), and writes them, narrowed to what the scan already lists, into the scan's
/// `node_columns` and `edge_columns`. A requirement only becomes known below a projection or a
/// neighbour aggregation. It also drops a projection directly beneath another projection of the
/// same domain and the same user columns in the same order, the one case where the pair selects
/// exactly what the outer projection alone selects and fails exactly when it fails.
class ProjectionPushdown final : public OptimizerPass {
 public:
  std::string_view name() const override { return "ProjectionPushdown"; }
  LogicalPlan optimize(LogicalPlan plan) const override;
};

}  // namespace quivel
