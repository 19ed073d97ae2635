#pragma once

#include <memory>

#include "core/node_frame.h"
#include "python/py_class.h"

namespace quivel::py {

struct NodeFrameTag {
  static ClassSpec spec();
};

/// The Python class `NodeFrame`: one shared, immutable node table.
using PyNodeFrame = PyClass<NodeFrameTag, std::shared_ptr<const NodeFrame>>;

}  // namespace quivel::py
