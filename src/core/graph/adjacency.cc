#include "core/graph/adjacency.h"

#include "core/base/internal_fault.h"
#include "core/table/edge_frame.h"

namespace quivel {

std::array<AdjacentPairs, 2> adjacent_pairs(const EdgeFrame& edges, std::uint32_t node, Direction direction) {
  const AdjacentPairs out{edges.out_neighbors(node), edges.out_edge_ids(node)};
  switch (direction) {
    case Direction::Out: return {out, AdjacentPairs{}};
    case Direction::In: return {AdjacentPairs{edges.in_neighbors(node), edges.in_edge_ids(node)}, AdjacentPairs{}};
    case Direction::Both:
    case Direction::None: return {out, AdjacentPairs{edges.in_neighbors(node), edges.in_edge_ids(node)}};
  }
  throw InternalFault("unknown direction");
}

}  // namespace quivel
