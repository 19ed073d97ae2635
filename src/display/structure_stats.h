#pragma once

#include "core/base/result.h"
#include "core/graph/fwd.h"
#include "display/model.h"

namespace quivel::display {

/// Degree figures over all nodes (a self-loop adds one to each side, parallel edges count each),
/// the density e / (n (n - 1)) (0 below two nodes) and the weakly connected components. One pass
/// over the edges' endpoints plus the components; no id is looked up and no incoming index built.
/// Fails on no valid graph; the error case is there for callers to handle.
Result<StructureStats> structure_stats(const Weftnet& graph);

}  // namespace quivel::display
