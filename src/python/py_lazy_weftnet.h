#pragma once

#include <Python.h>

#include "lazy/lazy_weftnet.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

struct LazyWeftnetTag {
  static ClassSpec spec();
};

/// The Python class `LazyWeftnet`: a lazy query, never changed. Every builder and collect works on
/// a copy of the plan and one more reference to the graph, so one object may root several chains
/// and be collected any number of times. A query over a connector holds no graph.
using PyLazyWeftnet = PyClass<LazyWeftnetTag, lazy::LazyWeftnet>;

}  // namespace quivel::py
