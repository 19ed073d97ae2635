#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/graph/direction.h"
#include "core/graph/fwd.h"
#include "core/query/edge_type_spec.h"

namespace quivel::algo {

/// `walks_per_node` uniform random walks from every start id, in one list: walk j of start i at
/// position i x `walks_per_node` + j. A walk is a list of local indices of the edge table's own
/// numbering: the start, then up to `length` steps, each along a candidate edge of the current
/// node (as `filtered_neighbor_candidates_with_spec` lists them) drawn uniformly, ending early at
/// a node without candidates. A start without edges gives empty walks.
///
/// Fails, before any walk, with `NodeNotFound` for the first start id that is not a node. A walk
/// takes memory only for the steps it really makes, however large `length`. Like any list, the
/// result throws std::length_error when its walks number more than a list can hold (the product
/// of starts and `walks_per_node` included), and std::bad_alloc when memory runs out. The walks
/// run as independent jobs on the process-wide pool, each drawing from its pool thread's own
/// generator; the call returns when all are done. Reads the graph only.
Result<std::vector<std::vector<std::uint32_t>>> random_walk(const Weftnet& graph, std::span<const std::string> starts,
                                                            std::size_t length, std::size_t walks_per_node,
                                                            Direction direction, const EdgeTypeSpec& edge_type);

}  // namespace quivel::algo
