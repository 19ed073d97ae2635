/*
 * Reads a node's adjacency from the edge table's outgoing and incoming indexes by direction, drops
 * repeated neighbours for two-sided walks, and decides whether a stored direction code admits a
 * walk. adjacent_pairs is the base that neighbor_locals and walk_adjacent build on.
 */
#include "core/graph/adjacency.h"

#include <absl/container/flat_hash_set.h>

#include "core/base/internal_fault.h"

namespace quivel {

std::array<AdjacentPairs, 2> adjacent_pairs(const EdgeFrame& edges, std::uint32_t node, Direction direction) {
  const auto outgoing = [&] { return AdjacentPairs{edges.out_neighbors(node), edges.out_edge_ids(node)}; };
  const auto incoming = [&] { return AdjacentPairs{edges.in_neighbors(node), edges.in_edge_ids(node)}; };
  switch (direction) {
    // The second side stays empty so that callers can loop over both sides the same way.
    case Direction::Out: return {outgoing(), AdjacentPairs{}};
    case Direction::In: return {incoming(), AdjacentPairs{}};
    case Direction::Both:
    case Direction::None: return {outgoing(), incoming()};
  }
  throw InternalFault("unknown direction");
}

std::vector<std::uint32_t> neighbor_locals(const EdgeFrame& edges, std::uint32_t node, Direction direction) {
  const auto sides = adjacent_pairs(edges, node, direction);
  // One-sided walks keep a neighbour once per parallel edge.
  if (direction == Direction::Out || direction == Direction::In) {
    return {sides[0].neighbors.begin(), sides[0].neighbors.end()};
  }
  // Local indices stand for ids one to one, so they decide repeats.
  std::vector<std::uint32_t> distinct;
  absl::flat_hash_set<std::uint32_t> seen;
  seen.reserve(sides[0].neighbors.size() + sides[1].neighbors.size());
  for (const AdjacentPairs& side : sides) {
    for (const std::uint32_t neighbor : side.neighbors) {
      // insert reports whether the neighbour is new, so first-occurrence order is kept and a
      // self-loop seen on the outgoing side is skipped on the incoming one.
      if (seen.insert(neighbor).second) distinct.push_back(neighbor);
    }
  }
  return distinct;
}

Result<bool> direction_admits(Direction direction, std::int8_t code) {
  const auto stored = direction_from_code(code);
  // A code outside 0 to 3 is returned as an error instead of false, so bad stored data is
  // reported.
  if (!stored) return WNError(WNError::InvalidDirection{code});
  switch (direction) {
    case Direction::Out: return *stored == Direction::Out || *stored == Direction::Both;
    // An In walk takes edges coded Out, In or Both; only None is left out.
    case Direction::In: return *stored != Direction::None;
    case Direction::Both:
    case Direction::None: return true;
  }
  throw InternalFault("unknown direction");
}

}  // namespace quivel
