#pragma once

#include <Python.h>

#include <memory>

#include "core/graph/mutable_weftnet.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

/// What a Python `MutableWeftnet` holds: the graph while the object is active (null once frozen)
/// and whether a call is using it right now.
struct MutableWeftnetHandle {
  std::unique_ptr<MutableWeftnet> graph;
  bool in_use = false;
};

struct MutableWeftnetTag {
  static ClassSpec spec();
};

/// The Python class `MutableWeftnet`: an editable graph made by `Weftnet.into_mutable`.
using PyMutableWeftnet = PyClass<MutableWeftnetTag, MutableWeftnetHandle>;

}  // namespace quivel::py
