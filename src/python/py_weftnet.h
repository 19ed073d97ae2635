#pragma once

#include <memory>

#include "core/graph/weftnet.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

struct WeftnetTag {
  static ClassSpec spec();
};

/// The Python class `Weftnet`: one shared, immutable graph.
using PyWeftnet = PyClass<WeftnetTag, std::shared_ptr<const Weftnet>>;

/// A new Python `Weftnet` holding `graph`.
Ref wrap_weftnet(Weftnet graph);

}  // namespace quivel::py
