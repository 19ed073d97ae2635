#include "algo/components/connected_components.h"

#include <algorithm>
#include <numeric>

#include "algo/result_table.h"

namespace quivel::algo {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// Union-find over local indices with path halving. Linking the larger root under the smaller
// keeps every root the lowest local index of its set, which makes the forest independent of the
// order in which edges arrive.
class DisjointSets {
 public:
  explicit DisjointSets(std::uint32_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), 0u); }

  std::uint32_t find(std::uint32_t node) {
    while (parent_[node] != node) {
      parent_[node] = parent_[parent_[node]];
      node = parent_[node];
    }
    return node;
  }

  void join(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a < b) std::swap(a, b);
    parent_[a] = b;
  }

 private:
  std::vector<std::uint32_t> parent_;
};

}  // namespace

ComponentLabels compute_components(const Weftnet& graph) {
  const EdgeFrame& edges = graph.edges();
  const auto& endpoints = edges.endpoint_locals();
  DisjointSets sets(edges.node_count());
  for (std::size_t row = 0; row < endpoints.src.size(); ++row) sets.join(endpoints.src[row], endpoints.dst[row]);

  std::vector<std::uint32_t> local_of_row(graph.node_count(), kNone);
  const auto rows_of_locals = node_rows_of_locals(graph);
  for (std::uint32_t local = 0; local < rows_of_locals.size(); ++local) {
    if (rows_of_locals[local] != kNoRow) local_of_row[rows_of_locals[local]] = local;
  }

  // A component is numbered when its lowest row is met; its set's root carries the number.
  ComponentLabels labels;
  labels.component_of_row.resize(graph.node_count());
  std::vector<std::uint32_t> number_of_root(edges.node_count(), kNone);
  for (std::uint32_t row = 0; row < graph.node_count(); ++row) {
    if (local_of_row[row] == kNone) {
      labels.component_of_row[row] = labels.count++;
      continue;
    }
    std::uint32_t& number = number_of_root[sets.find(local_of_row[row])];
    if (number == kNone) number = labels.count++;
    labels.component_of_row[row] = number;
  }
  return labels;
}

Result<NodeFrame> connected_components(const Weftnet& graph) {
  return u32_result_table(graph.nodes(), "component_id", compute_components(graph).component_of_row);
}

Result<Weftnet> largest_connected_component(const Weftnet& graph) {
  const ComponentLabels labels = compute_components(graph);
  std::vector<std::uint32_t> sizes(labels.count, 0);
  for (const std::uint32_t component : labels.component_of_row) ++sizes[component];
  // max_element keeps the first of equal sizes: the lowest component number.
  const auto chosen = static_cast<std::uint32_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
  std::vector<std::uint32_t> rows;
  rows.reserve(labels.count == 0 ? 0 : sizes[chosen]);
  for (std::uint32_t row = 0; row < labels.component_of_row.size(); ++row) {
    if (labels.component_of_row[row] == chosen) rows.push_back(row);
  }
  return graph.induced_by_rows(rows);
}

}  // namespace quivel::algo
