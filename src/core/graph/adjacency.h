#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/graph/direction.h"
#include "core/graph/fwd.h"

namespace quivel {

/// One list of adjacent pairs of a node: neighbour local indices and the edge rows that lead
/// there, parallel, in CSR order.
struct AdjacentPairs {
  std::span<const std::uint32_t> neighbors;
  std::span<const std::uint32_t> edge_ids;
};

/// The pairs a walk in `direction` takes from local index `node`: `Out` the outgoing list, `In`
/// the incoming one, `Both` and `None` the outgoing list and then the incoming one (the second
/// entry is empty for `Out` and `In`). Reading incoming pairs builds the edge table's incoming
/// index on first use. The spans live as long as `edges`.
std::array<AdjacentPairs, 2> adjacent_pairs(const EdgeFrame& edges, std::uint32_t node, Direction direction);

}  // namespace quivel
