#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/table/fwd.h"

namespace quivel {

/// Compressed-sparse-row adjacency over dense 32-bit node indices. The entries of node `i` are
/// positions offsets[i] .. offsets[i+1] - 1 of the parallel lists `neighbors` and `edge_ids`,
/// in CSR order: ascending by neighbour, parallel edges ascending by edge id. Edge ids are the
/// positions of the edges in the lists the index was built from (edge rows, for an edge table).
///
/// Knows nothing of ids, types or direction codes. Immutable once built and safe to read from any
/// number of threads; reads are constant-time views without allocation. At most 2^32 - 1 edges.
class CsrIndex {
 public:
  /// An index over no nodes: `node_count()` is 0 and every query answers 0 or empty.
  CsrIndex() = default;

  /// Outgoing index: key src_rows[i], neighbour dst_rows[i], edge id i. Runs on the calling
  /// thread in O(E + N + sum of d log d) over node degrees d. Lists of unequal length, a key not
  /// below `node_count` or more than 2^32 - 1 edges are internal faults.
  static CsrIndex build(std::span<const std::uint32_t> src_rows, std::span<const std::uint32_t> dst_rows,
                        std::uint32_t node_count);

  /// Incoming index: key dst_rows[i], neighbour src_rows[i], edge id i; the same result as
  /// `build(dst_rows, src_rows, node_count)`. Sorts in parallel on the process-wide pool and
  /// returns once the sort is complete; callable from any thread, pool threads included.
  static CsrIndex build_reverse(std::span<const std::uint32_t> src_rows, std::span<const std::uint32_t> dst_rows,
                                std::uint32_t node_count);

  /// Number of nodes: offsets length minus one, 0 for a default-built index.
  std::uint32_t node_count() const;
  std::uint32_t edge_count() const { return static_cast<std::uint32_t>(neighbors_.size()); }

  /// Number of entries of `node`; 0 when `node` is not below `node_count()`.
  std::uint32_t degree(std::uint32_t node) const;
  /// The neighbours of `node` in CSR order; empty when `node` is not below `node_count()`.
  std::span<const std::uint32_t> neighbors_of(std::uint32_t node) const;
  /// The edge ids of `node`, parallel to `neighbors_of(node)`; empty when out of range.
  std::span<const std::uint32_t> edge_ids_of(std::uint32_t node) const;

  std::span<const std::uint32_t> offsets() const { return offsets_; }
  std::span<const std::uint32_t> neighbors() const { return neighbors_; }
  std::span<const std::uint32_t> edge_ids() const { return edge_ids_; }

  bool operator==(const CsrIndex&) const = default;

 private:
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> neighbors_;
  std::vector<std::uint32_t> edge_ids_;
};

}  // namespace quivel
