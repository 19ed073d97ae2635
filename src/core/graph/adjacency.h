#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/graph/direction.h"
#include "core/graph/fwd.h"
#include "core/table/edge_frame.h"

namespace quivel {

// Walking the edges at a node by direction and edge type: the one way graph queries, lazy
// expansion and traversal, pattern matching, sampling and the Python edge frame pick
// neighbours. Edges lead from `_src` to `_dst`; the stored direction codes count only where a
// caller passes them.

/// One side of a node's adjacency in CSR order: neighbour local indices and, parallel to them, the
/// rows of the edges leading there. Views into the edge table's indexes.
struct AdjacentPairs {
  std::span<const std::uint32_t> neighbors;
  std::span<const std::uint32_t> edge_ids;
};

/// The sides a walk in `direction` reads at local index `node` (the unused one empty): `Out` the
/// outgoing side, `In` the incoming one, `Both` and `None` outgoing then incoming. Empty sides for
/// a node at or past the node count. Every direction but `Out` builds the incoming index on
/// first use. O(1).
std::array<AdjacentPairs, 2> adjacent_pairs(const EdgeFrame& edges, std::uint32_t node, Direction direction);

/// The neighbours of `node` in `direction`, codes not read: `Out` and `In` in CSR order, a
/// neighbour once per parallel edge; `Both` and `None` outgoing then incoming, each neighbour once
/// at its first occurrence (a self-loop lists the node once). O(degree).
std::vector<std::uint32_t> neighbor_locals(const EdgeFrame& edges, std::uint32_t node, Direction direction);

/// Whether a walk in `direction` takes an edge stored with direction code `code`: `Out` takes
/// edges coded out or both, `In` edges coded anything but none, `Both` and `None` every edge.
/// `InvalidDirection` for a code outside 0 to 3.
Result<bool> direction_admits(Direction direction, std::int8_t code);

/// Calls `visit(neighbor, edge_row)` for each edge on the sides `direction` reads at `node`
/// (`adjacent_pairs`) whose type `accepts_type(std::string_view)` accepts, in side then CSR
/// order. With `codes` (the table's `_direction` values by row), `Out` and `In` walks also pass
/// over the edges whose code does not admit them, checked before the type; a code outside 0 to
/// 3 ends the walk with `InvalidDirection`. `Both` and `None` walks read no code. `visit`
/// returns whether to go on (as `bool` or `Result<bool>`, whose error ends the walk); the walk
/// returns false when told to stop, true when it met every edge.
template <class AcceptsType, class Visit>
Result<bool> walk_adjacent(const EdgeFrame& edges, std::uint32_t node, Direction direction,
                           std::span<const std::int8_t> codes, AcceptsType&& accepts_type, Visit&& visit) {
  const bool reads_codes = !codes.empty() && (direction == Direction::Out || direction == Direction::In);
  for (const AdjacentPairs& side : adjacent_pairs(edges, node, direction)) {
    for (std::size_t k = 0; k < side.neighbors.size(); ++k) {
      const std::uint32_t edge_row = side.edge_ids[k];
      if (reads_codes) {
        QV_ASSIGN_OR_RETURN(const bool admitted, direction_admits(direction, codes[edge_row]));
        if (!admitted) continue;
      }
      if (!accepts_type(edges.edge_type_at(edge_row))) continue;
      QV_ASSIGN_OR_RETURN(const bool go_on, Result<bool>(visit(side.neighbors[k], edge_row)));
      if (!go_on) return false;
    }
  }
  return true;
}

}  // namespace quivel
