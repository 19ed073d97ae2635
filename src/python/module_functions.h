#pragma once

#include <Python.h>

#include <filesystem>

#include "core/graph/weftnet.h"

namespace quivel::py {

// Method-table entries of the module functions that are neither expression, pattern nor
// connector builders.

/// `graph(*, nodes, edges)`: a Weftnet from a node mapping and an edge mapping.
PyMethodDef graph_def();
/// `read_wn(path)`: the graph of a `.wn` text file.
PyMethodDef read_wn_def();
/// `write_wn(graph, path)`: the graph as `.wn` text, replacing the file.
PyMethodDef write_wn_def();

/// The body of both `.wn` writers: renders the graph, then replaces the file with the text.
void write_wn_file(const Weftnet& graph, const std::filesystem::path& path);

}  // namespace quivel::py
