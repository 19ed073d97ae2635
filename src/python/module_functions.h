#pragma once

#include <Python.h>

namespace quivel::py {

// Method-table entries of the module functions that are neither expression, pattern nor
// connector builders.

/// `graph(*, nodes, edges)`: a Weftnet from a node mapping and an edge mapping.
PyMethodDef graph_def();

/// `partition_graph(graph, n_shards, strategy="hash")`: `graph.partition(n_shards, strategy)`.
PyMethodDef partition_graph_def();

}  // namespace quivel::py
