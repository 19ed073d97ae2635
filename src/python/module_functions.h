#pragma once

#include <Python.h>

#include <filesystem>
#include <string_view>

#include "core/graph/weftnet.h"

namespace quivel::py {

// Method-table entries of the module's functions, one each.

/// `col(name)`: an expression reading a column ("alias.field" reads a pattern column).
PyMethodDef col_def();
/// `node(alias, label=None, props=None)`: a node step of a pattern list.
PyMethodDef node_def();
/// `edge(edge_type=None, *, alias=None, optional=False, min_hops=1, max_hops=None)`: an edge
/// step of a pattern list.
PyMethodDef edge_def();
/// `graph(*, nodes, edges)`: a Weftnet from a node mapping and an edge mapping.
PyMethodDef graph_def();
/// The neighbour aggregations `count()`, `sum(expr)`, `mean(expr)`, `list(expr)`, `first(expr)`
/// and `last(expr)`.
PyMethodDef count_def();
PyMethodDef sum_def();
PyMethodDef mean_def();
PyMethodDef list_def();
PyMethodDef first_def();
PyMethodDef last_def();
/// `read_wn(path)`: the graph of a `.wn` text file.
PyMethodDef read_wn_def();
/// `write_wn(graph, path)`: the graph as `.wn` text, replacing the file.
PyMethodDef write_wn_def();

/// The body of both `.wn` writers: renders the graph, then replaces the file with the text.
void write_wn_file(const Weftnet& graph, const std::filesystem::path& path);

/// `read_wnb_py(path)`, `read_parquet_graph_py(nodes_path, edges_path)`, `write_wnb_py(graph,
/// path)` (zstd, no schema, no metadata), `write_parquet_graph_py(graph, nodes_path,
/// edges_path)`, and `write_rdf(graph, path)`, `write_owl(graph, path)`, which are not
/// implemented.
PyMethodDef read_wnb_py_def();
PyMethodDef read_parquet_graph_py_def();
PyMethodDef write_wnb_py_def();
PyMethodDef write_parquet_graph_py_def();
PyMethodDef write_rdf_def();
PyMethodDef write_owl_def();

/// Always raises NotImplementedError "{name} is not implemented in weftnet-core yet (requested
/// path: {path})"; the module functions and the Weftnet methods of the unwritten formats share it.
[[noreturn]] void unsupported_write_impl(std::string_view name, const std::filesystem::path& path);

/// `read_neo4j`, `read_arangodb`, `read_sparql`: a LazyWeftnet over a store connector, which
/// cannot be collected in this build (no store client is linked).
PyMethodDef read_neo4j_def();
PyMethodDef read_arangodb_def();
PyMethodDef read_sparql_def();

/// `partition_graph(graph, n_shards, strategy="hash")`: `graph.partition(n_shards, strategy)`.
PyMethodDef partition_graph_def();

}  // namespace quivel::py
