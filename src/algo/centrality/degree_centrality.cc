/*
 * Scores each node row by its outgoing, incoming or summed edge count, divided by n - 1 for each
 * counted direction.
 */
#include "algo/centrality/degree_centrality.h"

#include <vector>

#include "algo/result_table.h"
#include "core/graph/weftnet.h"

namespace quivel::algo {

Result<NodeFrame> degree_centrality(const Weftnet& graph, Direction direction) {
  const std::uint64_t n = graph.node_count();
  std::vector<double> values(n, 0.0);
  // Below two nodes the divisor would be zero, so every score stays 0.0.
  if (n >= 2) {
    const EdgeFrame& edges = graph.edges();
    const auto rows = node_rows_of_locals(graph);
    const bool both = direction == Direction::Both || direction == Direction::None;
    // For example, n = 5 under Both with out 3 and in 1 gives 4 / 8 = 0.5.
    const double divisor = static_cast<double>(both ? 2 * n - 2 : n - 1);
    for (std::uint32_t local = 0; local < rows.size(); ++local) {
      // Locals without a node row are skipped.
      if (rows[local] == kNoRow) continue;
      std::uint64_t count = 0;
      if (direction != Direction::In) count += edges.out_degree(local);
      if (direction != Direction::Out) count += edges.in_degree(local);
      values[rows[local]] = static_cast<double>(count) / divisor;
    }
  }
  return f64_result_table(graph.nodes(), "degree_centrality", std::move(values));
}

}  // namespace quivel::algo
