#pragma once

#include <Python.h>

namespace quivel::py {

// Method-table entries of the module functions that are neither expression nor pattern builders.

/// `graph(*, nodes, edges)`: a Weftnet from a node mapping and an edge mapping.
PyMethodDef graph_def();

/// `read_neo4j`, `read_arangodb`, `read_sparql`: a LazyWeftnet over a store connector, which
/// cannot be collected in this build (no store client is linked).
PyMethodDef read_neo4j_def();
PyMethodDef read_arangodb_def();
PyMethodDef read_sparql_def();

}  // namespace quivel::py
