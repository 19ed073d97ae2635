#pragma once

#include <cstdint>
#include <optional>

#include "algo/fwd.h"
#include "core/base/result.h"
#include "core/table/node_frame.h"

namespace quivel::algo {

struct CommunityConfig {
  std::optional<std::uint64_t> seed;  // shuffles each pass's visiting order; none: index order
  double resolution = 1.0;            // weight of the expected-edges term; finite and > 0
};

/// `_id | _label | community_id` (UInt32) by the Louvain method on the graph taken as undirected
/// and unweighted: every edge row is a link of weight 1 between its endpoints (parallel and
/// opposite edges add up, a self-loop weighs on its node). Levels of local moving, in which each
/// node joins the community of greatest gain w - (total × resolution × k) / 2m among its
/// neighbours' and its own, where w is its link weight to the other members (self-loops left out)
/// and total the other members' degrees (ties within 1e-12 to the lower id; no move without a
/// positive gain over staying), alternate with merging
/// every community into one node, until a level moves nothing or keeps as many communities as it
/// had nodes. With a seed (0 counts as 1) each pass visits the nodes in an order shuffled by a
/// xorshift generator private to the call, so equal seeds give equal results. Community ids are
/// dense, numbered by first appearance over the node rows: node row 0 is in community 0. Without
/// edges node row i is community i.
///
/// Fails only for a resolution that is not finite and positive: `InvalidConfig` "community_detection
/// resolution must be finite and > 0.0, got {}", checked first. Sequential; O(E) per pass.
Result<NodeFrame> community_detection(const Weftnet& graph, const CommunityConfig& config);

}  // namespace quivel::algo
