#include "display/structure_stats.h"

#include <algorithm>

#include "algo/components/connected_components.h"
#include "core/graph/weftnet.h"

namespace quivel::display {
namespace {

/// The median of `totals` (reordered): the middle one, or the mean of the two middle ones formed
/// from their integer sum.
double median_of(std::vector<std::uint64_t>& totals) {
  const std::size_t m = totals.size();
  if (m == 0) return 0;
  const auto upper = totals.begin() + static_cast<std::ptrdiff_t>(m / 2);
  std::nth_element(totals.begin(), upper, totals.end());
  if (m % 2 == 1) return static_cast<double>(*upper);
  const std::uint64_t lower = *std::max_element(totals.begin(), upper);
  return static_cast<double>(lower + *upper) * 0.5;
}

}  // namespace

Result<StructureStats> structure_stats(const Weftnet& graph) {
  StructureStats stats;
  const EdgeFrame& edges = graph.edges();
  const EdgeFrame::EndpointLocals& locals = edges.endpoint_locals();
  // Every endpoint is a node and every other node has degree 0, so the degrees come from the
  // endpoint numbering alone: no id is looked up.
  std::vector<std::uint64_t> totals(edges.node_count());
  for (std::uint32_t row = 0; row < edges.num_rows(); ++row) {
    ++totals[locals.src[row]];
    ++totals[locals.dst[row]];
  }
  const std::uint64_t n = graph.node_count();
  totals.resize(n, 0);
  if (n > 0) {
    stats.max_degree = *std::max_element(totals.begin(), totals.end());
    stats.mean_out_degree = static_cast<double>(graph.edge_count()) / static_cast<double>(n);
    stats.mean_in_degree = stats.mean_out_degree;
  }
  stats.median_degree = median_of(totals);
  if (n >= 2) stats.density = static_cast<double>(graph.edge_count()) / static_cast<double>(n * (n - 1));

  const algo::ComponentLabels components = algo::compute_components(graph);
  std::vector<std::uint64_t> sizes(components.count);
  for (std::uint32_t component : components.component_of_row) ++sizes[component];
  stats.components = components.count;
  if (components.count > 0) {
    const std::uint64_t largest = *std::max_element(sizes.begin(), sizes.end());
    stats.largest_component_share = static_cast<double>(largest) / static_cast<double>(std::max<std::uint64_t>(n, 1));
  }
  return stats;
}

}  // namespace quivel::display
