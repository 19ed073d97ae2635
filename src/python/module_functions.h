#pragma once

#include <Python.h>

#include <filesystem>

#include "core/graph/weftnet.h"

namespace quivel::py {

// Method-table entries of the module functions that are neither expression nor pattern builders.

/// `graph(*, nodes, edges)`: a Weftnet from a node mapping and an edge mapping.
PyMethodDef graph_def();
/// `read_wn(path)`: the graph of a `.wn` text file.
PyMethodDef read_wn_def();
/// `write_wn(graph, path)`: the graph as `.wn` text, replacing the file.
PyMethodDef write_wn_def();

/// The body of both `.wn` writers: renders the graph, then replaces the file with the text.
void write_wn_file(const Weftnet& graph, const std::filesystem::path& path);

/// `read_neo4j`, `read_arangodb`, `read_sparql`: a LazyWeftnet over a store connector, which
/// cannot be collected in this build (no store client is linked).
PyMethodDef read_neo4j_def();
PyMethodDef read_arangodb_def();
PyMethodDef read_sparql_def();

}  // namespace quivel::py
