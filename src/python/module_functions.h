#pragma once

#include <Python.h>

namespace quivel::py {

// Method-table entries of the module functions that are neither expression, pattern nor
// connector builders.

/// `graph(*, nodes, edges)`: a Weftnet from a node mapping and an edge mapping.
PyMethodDef graph_def();

}  // namespace quivel::py
