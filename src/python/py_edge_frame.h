#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/table/edge_frame.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

/// What a Python `EdgeFrame` holds: the immutable edge table, and the id of each of its local
/// node numbers (entry k is the id numbered k). The list is always built from the very table
/// beside it, never carried over from another.
struct EdgeFrameHandle {
  std::shared_ptr<const EdgeFrame> frame;
  std::shared_ptr<const std::vector<std::string>> node_ids;
};

struct EdgeFrameTag {
  static ClassSpec spec();
};

/// The Python class `EdgeFrame`.
using PyEdgeFrame = PyClass<EdgeFrameTag, EdgeFrameHandle>;

/// The ids of `frame`'s local node numbers, in number order. O(distinct endpoints).
std::vector<std::string> build_edge_node_ids(const EdgeFrame& frame);

/// A new Python `EdgeFrame` holding `frame` and the node id list built from it.
Ref wrap_edge_frame(EdgeFrame frame);

}  // namespace quivel::py
