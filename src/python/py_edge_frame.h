#pragma once

#include <memory>

#include "core/table/edge_frame.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

/// What a Python `EdgeFrame` holds: the immutable edge table, whose columns and indexes it shares
/// with the graph or table it came from. Neighbour ids are read from the table's own endpoint
/// columns, never copied into a list of their own.
struct EdgeFrameHandle {
  std::shared_ptr<const EdgeFrame> frame;
};

struct EdgeFrameTag {
  static ClassSpec spec();
};

/// The Python class `EdgeFrame`.
using PyEdgeFrame = PyClass<EdgeFrameTag, EdgeFrameHandle>;

/// A new Python `EdgeFrame` holding `frame`.
Ref wrap_edge_frame(EdgeFrame frame);

}  // namespace quivel::py
