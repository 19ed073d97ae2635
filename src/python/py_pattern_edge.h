#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>

#include "python/runtime/py_class.h"

namespace quivel::py {

/// An edge item of a Python pattern list: one edge type or any, the alias the edge is bound to,
/// whether the step may be absent, and its hop bounds (`min_hops` >= 1, `max_hops` >= `min_hops`
/// when given; absent means exactly `min_hops`).
struct PatternEdgeStep {
  std::optional<std::string> edge_type;
  std::optional<std::string> alias;
  bool optional = false;
  std::uint32_t min_hops = 1;
  std::optional<std::uint32_t> max_hops;
};

struct PatternEdgeTag {
  static ClassSpec spec();
};
/// `PatternEdge`: an immutable edge step with read-only attributes; its alias is neither shown nor
/// readable, only used when a pattern is assembled.
using PyPatternEdge = PyClass<PatternEdgeTag, PatternEdgeStep>;

}  // namespace quivel::py
