#include "python/module_functions.h"

#include "python/runtime/function.h"
#include "python/py_weftnet.h"
#include "python/convert/record_batch_conversion.h"
#include "connect/arangodb_connector.h"
#include "connect/neo4j_connector.h"
#include "connect/sparql_connector.h"
#include "python/connector_adapter.h"
#include "python/py_lazy_weftnet.h"

namespace quivel::py {
namespace {

const Function kGraph{{"graph", {{"nodes", {}, true}, {"edges", {}, true}}},
                      "Build a Weftnet from a node mapping and an edge mapping of column lists.",
                      [](PyObject*, const Args& args) {
                        return PyWeftnet::wrap(graph_from_py_mappings(args.get(0), args.get(1)));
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

}  // namespace

PyMethodDef graph_def() { return method_def<kGraph>(Receiver::Module); }
PyMethodDef read_neo4j_def() { return method_def<kReadNeo4j>(Receiver::Module); }
PyMethodDef read_arangodb_def() { return method_def<kReadArangodb>(Receiver::Module); }
PyMethodDef read_sparql_def() { return method_def<kReadSparql>(Receiver::Module); }

}  // namespace quivel::py
