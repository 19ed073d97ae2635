#include "python/module_functions.h"

#include <string>

#include "connect/arangodb_connector.h"
#include "connect/neo4j_connector.h"
#include "connect/sparql_connector.h"
#include "io/parquet/parquet_graph.h"
#include "io/wnb/wnb_reader.h"
#include "io/wnb/wnb_writer.h"
#include "python/connector_adapter.h"
#include "python/convert/record_batch_conversion.h"
#include "python/py_lazy_weftnet.h"
#include "python/py_partitioned_graph.h"
#include "python/py_weftnet.h"
#include "python/runtime/function.h"

namespace quivel::py {
namespace {

const Weftnet& graph_arg(const Args& args, std::size_t index) {
  if (!PyWeftnet::check(args.get(index))) args.type_error(index, "Weftnet");
  return *PyWeftnet::value(args.get(index));
}

const Function kGraph{{"graph", {{"nodes", {}, true}, {"edges", {}, true}}},
                      "Build a Weftnet from a node mapping and an edge mapping of column lists.",
                      [](PyObject*, const Args& args) {
                        return PyWeftnet::wrap(graph_from_py_mappings(args.get(0), args.get(1)));
                      }};

const Function kReadWnb{{"read_wnb_py", {{"path"}}}, "Read a Weftnet from a .wnb file.",
                        [](PyObject*, const Args& args) { return wrap_weftnet(unwrap(io::read_wnb(args.path(0)))); }};

const Function kReadParquetGraph{{"read_parquet_graph_py", {{"nodes_path"}, {"edges_path"}}},
                                 "Read a Weftnet from a Parquet node file and a Parquet edge file.",
                                 [](PyObject*, const Args& args) {
                                   const auto nodes_path = args.path(0);
                                   const auto edges_path = args.path(1);
                                   return wrap_weftnet(unwrap(io::read_parquet_graph(nodes_path, edges_path)));
                                 }};

const Function kWriteWnb{{"write_wnb_py", {{"graph"}, {"path"}}}, "Write a Weftnet to a zstd-compressed .wnb file.",
                         [](PyObject*, const Args& args) {
                           const Weftnet& graph = graph_arg(args, 0);
                           unwrap(io::write_wnb(graph, args.path(1), io::WnbWriteOptions{}));
                           return Ref::borrow(Py_None);
                         }};

const Function kWriteParquetGraph{{"write_parquet_graph_py", {{"graph"}, {"nodes_path"}, {"edges_path"}}},
                                  "Write a Weftnet as a Parquet node file and a Parquet edge file.",
                                  [](PyObject*, const Args& args) {
                                    const Weftnet& graph = graph_arg(args, 0);
                                    const auto nodes_path = args.path(1);
                                    const auto edges_path = args.path(2);
                                    unwrap(io::write_parquet_graph(graph, nodes_path, edges_path));
                                    return Ref::borrow(Py_None);
                                  }};

const Function kWriteRdf{{"write_rdf", {{"graph"}, {"path"}}}, "Not implemented yet.",
                         [](PyObject*, const Args& args) -> Ref {
                           graph_arg(args, 0);
                           unsupported_write_impl("write_rdf", args.path(1));
                         }};

const Function kWriteOwl{{"write_owl", {{"graph"}, {"path"}}}, "Not implemented yet.",
                         [](PyObject*, const Args& args) -> Ref {
                           graph_arg(args, 0);
                           unsupported_write_impl("write_owl", args.path(1));
                         }};

/// A lazy graph scanning `connector` through the adapter, with no graph to run on.
Ref lazy_over(std::shared_ptr<const connect::Connector> connector) {
  LogicalPlan plan = LogicalPlan::Scan{std::make_shared<BackendConnectorAdapter>(std::move(connector)), std::nullopt,
                                       std::nullopt};
  return PyLazyWeftnet::wrap(lazy::LazyWeftnet(std::move(plan), nullptr));
}

const Function kReadNeo4j{
    {"read_neo4j", {{"uri"}, {"user"}, {"password"}, {"database", "None"}}},
    "Create a lazy frame backed by a Neo4j database; nothing runs until .collect() is called.\n\n"
    "    lazy = read_neo4j(\"bolt://localhost:7687\", \"neo4j\", password)\n"
    "    lazy.filter_nodes(col(\"age\") > 30)",
    [](PyObject*, const Args& args) {
      connect::Neo4jConfig config{args.str(0), args.str(1), args.str(2), args.optional_str(3)};
      return lazy_over(std::make_shared<const connect::Neo4jConnector>(std::move(config)));
    }};

const Function kReadArangodb{
    {"read_arangodb",
     {{"endpoint"}, {"database"}, {"graph"}, {"vertex_collection"}, {"edge_collection"}, {"username", "\"\""},
      {"password", "\"\""}}},
    "Create a lazy frame backed by an ArangoDB graph; nothing runs until .collect() is called.\n\n"
    "    lazy = read_arangodb(\"http://localhost:8529\", \"db\", \"social\", \"people\", \"knows\")\n"
    "    lazy.expand(\"knows\", hops=2)",
    [](PyObject*, const Args& args) {
      const auto str_or_empty = [&](std::size_t index) { return args.get(index) ? args.str(index) : std::string(); };
      connect::ArangoConfig config{args.str(0), args.str(1), args.str(2), args.str(3),
                                   args.str(4), str_or_empty(5), str_or_empty(6)};
      return lazy_over(std::make_shared<const connect::ArangoConnector>(std::move(config)));
    }};

const Function kReadSparql{
    {"read_sparql", {{"endpoint"}, {"node_template"}, {"edge_template"}, {"expand_template", "None"}}},
    "Create a lazy frame backed by a SPARQL endpoint; nothing runs until .collect() is called. The\n"
    "templates hold {{projection}} and {{filters}}, and {{limit}} and {{offset}} to be paged.\n\n"
    "    lazy = read_sparql(\"http://localhost:3030/ds/query\", node_template, edge_template)\n"
    "    lazy.filter_nodes(col(\"_label\").contains(\"Person\"))",
    [](PyObject*, const Args& args) {
      connect::SparqlConfig config{args.str(0), args.str(1), args.str(2), args.optional_str(3)};
      return lazy_over(std::make_shared<const connect::SparqlConnector>(std::move(config)));
    }};

const Function kPartitionGraph{{"partition_graph", {{"graph"}, {"n_shards"}, {"strategy", "\"hash\""}}},
                               "Partition `graph` into `n_shards` shards by \"hash\", \"range\" or \"label\".",
                               [](PyObject*, const Args& args) {
                                 if (!PyWeftnet::check(args.get(0))) args.type_error(0, "Weftnet");
                                 return partition_for_python(*PyWeftnet::value(args.get(0)), args, 1);
                               }};

}  // namespace

PyMethodDef graph_def() { return method_def<kGraph>(Receiver::Module); }
PyMethodDef read_wnb_py_def() { return method_def<kReadWnb>(Receiver::Module); }
PyMethodDef read_parquet_graph_py_def() { return method_def<kReadParquetGraph>(Receiver::Module); }
PyMethodDef write_wnb_py_def() { return method_def<kWriteWnb>(Receiver::Module); }
PyMethodDef write_parquet_graph_py_def() { return method_def<kWriteParquetGraph>(Receiver::Module); }
PyMethodDef write_rdf_def() { return method_def<kWriteRdf>(Receiver::Module); }
PyMethodDef write_owl_def() { return method_def<kWriteOwl>(Receiver::Module); }

void unsupported_write_impl(std::string_view name, const std::filesystem::path& path) {
  raise(PyExc_NotImplementedError, std::string(name) + " is not implemented in weftnet-core yet (requested path: " +
                                       path.string() + ")");
}

PyMethodDef read_neo4j_def() { return method_def<kReadNeo4j>(Receiver::Module); }
PyMethodDef read_arangodb_def() { return method_def<kReadArangodb>(Receiver::Module); }
PyMethodDef read_sparql_def() { return method_def<kReadSparql>(Receiver::Module); }
PyMethodDef partition_graph_def() { return method_def<kPartitionGraph>(Receiver::Module); }

}  // namespace quivel::py
