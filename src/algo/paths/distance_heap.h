#pragma once

#include <cstdint>
#include <queue>
#include <vector>

namespace quivel::algo {

/// The tolerance of every distance comparison of the weighted searches.
inline constexpr double kDistanceEpsilon = 1e-10;

/// A tentative distance of a node (a local index).
struct HeapEntry {
  double distance;
  std::uint32_t node;
};

/// Ranks a larger distance, then a larger local index, lower, so that the max-heap below yields
/// the smallest distance first and, among exactly equal distances, the smallest local index.
struct RanksLower {
  bool operator()(const HeapEntry& a, const HeapEntry& b) const {
    return a.distance > b.distance || (a.distance == b.distance && a.node > b.node);
  }
};

/// The Dijkstra heap of the path searches and betweenness: lazy deletion, no decrease-key.
using DistanceHeap = std::priority_queue<HeapEntry, std::vector<HeapEntry>, RanksLower>;

}  // namespace quivel::algo
