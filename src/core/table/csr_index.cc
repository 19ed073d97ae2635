#include "core/table/csr_index.h"

#include <algorithm>
#include <string>

#include <oneapi/tbb/parallel_sort.h>

#include "core/base/internal_fault.h"

namespace quivel {
namespace {

void check_edge_lists(std::span<const std::uint32_t> src_rows, std::span<const std::uint32_t> dst_rows) {
  if (src_rows.size() != dst_rows.size()) {
    throw InternalFault("assertion failed: src_rows and dst_rows must have equal length (left: " +
                        std::to_string(src_rows.size()) + ", right: " + std::to_string(dst_rows.size()) + ")");
  }
  QV_CHECK(src_rows.size() <= UINT32_MAX, "a CSR index holds at most 2^32 - 1 edges");
}

// offsets[key + 1] counts the entries of each key, then a prefix sum turns counts into starts.
std::vector<std::uint32_t> offsets_of_keys(std::span<const std::uint32_t> keys, std::uint32_t node_count) {
  std::vector<std::uint32_t> offsets(std::size_t{node_count} + 1, 0);
  for (const std::uint32_t key : keys) {
    QV_CHECK(key < node_count, "CSR key must be below the node count");
    ++offsets[std::size_t{key} + 1];
  }
  for (std::size_t node = 1; node < offsets.size(); ++node) offsets[node] += offsets[node - 1];
  return offsets;
}

struct SortedEdge {
  std::uint32_t key, neighbor, edge_id;
  auto operator<=>(const SortedEdge&) const = default;
};

}  // namespace

CsrIndex CsrIndex::build(std::span<const std::uint32_t> src_rows, std::span<const std::uint32_t> dst_rows,
                         std::uint32_t node_count) {
  check_edge_lists(src_rows, dst_rows);
  CsrIndex index;
  index.offsets_ = offsets_of_keys(src_rows, node_count);

  // Bucket the edges by key; within a bucket, (neighbour << 32 | edge id) sorts into CSR order.
  // Buckets are filled in input order, so sorting them costs only their own degree.
  std::vector<std::uint64_t> entries(src_rows.size());
  std::vector<std::uint32_t> cursor(index.offsets_.begin(), index.offsets_.end() - 1);
  for (std::uint32_t edge_id = 0; edge_id < src_rows.size(); ++edge_id) {
    entries[cursor[src_rows[edge_id]]++] = std::uint64_t{dst_rows[edge_id]} << 32 | edge_id;
  }
  for (std::uint32_t node = 0; node < node_count; ++node) {
    std::sort(entries.begin() + index.offsets_[node], entries.begin() + index.offsets_[node + 1]);
  }

  index.neighbors_.resize(entries.size());
  index.edge_ids_.resize(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    index.neighbors_[k] = static_cast<std::uint32_t>(entries[k] >> 32);
    index.edge_ids_[k] = static_cast<std::uint32_t>(entries[k]);
  }
  return index;
}

CsrIndex CsrIndex::build_reverse(std::span<const std::uint32_t> src_rows, std::span<const std::uint32_t> dst_rows,
                                 std::uint32_t node_count) {
  check_edge_lists(src_rows, dst_rows);
  CsrIndex index;
  index.offsets_ = offsets_of_keys(dst_rows, node_count);

  std::vector<SortedEdge> edges(src_rows.size());
  for (std::uint32_t edge_id = 0; edge_id < src_rows.size(); ++edge_id) {
    edges[edge_id] = SortedEdge{dst_rows[edge_id], src_rows[edge_id], edge_id};
  }
  // Edge ids are unique, so the order is total and an unstable parallel sort is deterministic.
  // Sorted by key, position k in the sorted list is already the entry's place in the index.
  tbb::parallel_sort(edges.begin(), edges.end());
  index.neighbors_.resize(edges.size());
  index.edge_ids_.resize(edges.size());
  for (std::size_t k = 0; k < edges.size(); ++k) {
    index.neighbors_[k] = edges[k].neighbor;
    index.edge_ids_[k] = edges[k].edge_id;
  }
  return index;
}

std::uint32_t CsrIndex::node_count() const {
  return offsets_.empty() ? 0 : static_cast<std::uint32_t>(offsets_.size() - 1);
}

std::uint32_t CsrIndex::degree(std::uint32_t node) const {
  return node < node_count() ? offsets_[node + 1] - offsets_[node] : 0;
}

std::span<const std::uint32_t> CsrIndex::neighbors_of(std::uint32_t node) const {
  if (node >= node_count()) return {};
  return std::span(neighbors_).subspan(offsets_[node], degree(node));
}

std::span<const std::uint32_t> CsrIndex::edge_ids_of(std::uint32_t node) const {
  if (node >= node_count()) return {};
  return std::span(edge_ids_).subspan(offsets_[node], degree(node));
}

}  // namespace quivel
