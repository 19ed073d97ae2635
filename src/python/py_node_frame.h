#pragma once

#include <memory>

#include "core/table/node_frame.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

struct NodeFrameTag {
  static ClassSpec spec();
};

/// The Python class `NodeFrame`: one shared, immutable node table.
using PyNodeFrame = PyClass<NodeFrameTag, std::shared_ptr<const NodeFrame>>;

}  // namespace quivel::py
