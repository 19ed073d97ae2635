/*
 * Defines the module-level Python functions, each as a Function descriptor holding its name, its
 * signature with default texts and keyword-only flags, a docstring and a body. Each descriptor is
 * exposed through a `*_def` accessor that turns it into a PyMethodDef with `method_def` and a
 * module receiver. Bodies read their arguments through Args and build core values: expressions,
 * pattern steps, graphs, aggregations, or lazy plans over store connectors. They return these
 * wrapped as Python objects, or None for the writers. Results of fallible I/O calls pass through
 * `unwrap`, and argument problems raise Python exceptions. Readers go from a file or mapping to a
 * Weftnet and `wrap_weftnet`, while writers first check their graph argument with `graph_arg`.
 */
#include "python/module_functions.h"

#include <optional>
#include <string>
#include <vector>

#include <arrow/buffer.h>

#include "io/file_io.h"
#include "io/text_file.h"
#include "io/wn/frame_builder.h"
#include "io/wn/parser.h"
#include "io/wn/writer.h"
#include "connect/arangodb_connector.h"
#include "connect/neo4j_connector.h"
#include "connect/sparql_connector.h"
#include "io/parquet/parquet_graph.h"
#include "io/wnb/wnb_reader.h"
#include "io/wnb/wnb_writer.h"
#include "python/connector_adapter.h"
#include "python/convert/record_batch_conversion.h"
#include "python/convert/values.h"
#include "python/py_agg_expr.h"
#include "python/py_expr.h"
#include "python/py_lazy_weftnet.h"
#include "python/py_partitioned_graph.h"
#include "python/py_pattern_edge.h"
#include "python/py_pattern_node.h"
#include "python/py_weftnet.h"
#include "python/runtime/function.h"

namespace quivel::py {
namespace {

// Checks the argument's type before dereferencing its value; a non-Weftnet goes to
// `args.type_error`, which names "Weftnet" as the expected type for argument `index`.
const Weftnet& graph_arg(const Args& args, std::size_t index) {
  if (!PyWeftnet::check(args.get(index))) args.type_error(index, "Weftnet");
  return *PyWeftnet::value(args.get(index));
}

// Only the argument type is checked here; the name text, dotted or not, goes whole to
// `expr_from_col_name`.
const Function kCol{
    {"col", {{"name"}}},
    "",
    [](PyObject*, const Args& args) { return PyExpr::wrap(expr_from_col_name(args.str(0))); },
};

// Nothing is checked beyond the argument types: an empty alias or label is a name like any other.
const Function kNode{
    {"node", {{"alias"}, {"label", "None"}, {"props", "None"}}},
    "",
    [](PyObject*, const Args& args) {
      // The designated initialisers must follow PatternNodeStep's field order. A None label
      // becomes an empty optional, and None props become an empty list rather than an error.
      PatternNodeStep step{.alias = args.str(0),
                           .label = args.optional_str(1),
                           .props = args.is_none(2) ? std::vector<std::string>{} : args.str_list(2)};
      return PyPatternNode::wrap(std::move(step));
    },
};

// The `true` entries mark keyword-only parameters, matching the `*` in the documented signature.
// The default texts are only part of the signature; the body supplies the actual defaults when an
// argument is absent.
const Function kEdge{
    {"edge",
     {{"edge_type", "None"},
      {"alias", "None", true},
      {"optional", "False", true},
      {"min_hops", "1", true},
      {"max_hops", "None", true}}},
    "",
    [](PyObject*, const Args& args) {
      // Every argument is converted, in signature order, before the hop bounds are checked.
      PatternEdgeStep step{
          .edge_type = args.optional_str(0),
          .alias = args.optional_str(1),
          .optional = args.get(2) != nullptr && args.boolean(2),
          .min_hops = args.get(3) == nullptr ? 1 : args.u32(3),
          .max_hops = args.is_none(4) ? std::nullopt : std::optional(args.u32(4)),
      };
      // `u32` accepts zero, so a zero lower bound has to be rejected here.
      if (step.min_hops == 0) raise(PyExc_ValueError, "min_hops must be greater than zero");
      // For example, min_hops=2 with max_hops=1 raises, max_hops=2 allows exactly two hops, and a
      // None max_hops leaves the bound unset, so nothing is compared.
      if (step.max_hops && *step.max_hops < step.min_hops) {
        raise(PyExc_ValueError, "max_hops must be greater than or equal to min_hops");
      }
      return PyPatternEdge::wrap(std::move(step));
    },
};

const Function kGraph{{"graph", {{"nodes", {}, true}, {"edges", {}, true}}},
                      "Build a Weftnet from a node mapping and an edge mapping of column lists.",
                      [](PyObject*, const Args& args) {
                        // The raw argument objects go unconverted to `graph_from_py_mappings`,
                        // which does all the checking of the node and edge mappings.
                        return PyWeftnet::wrap(graph_from_py_mappings(args.get(0), args.get(1)));
                      }};

const Function kReadWn{{"read_wn", {{"path"}}}, "Read a graph from a .wn text file.",
                       [](PyObject*, const Args& args) {
                         // The text is released once parsed: the tables are built from the document alone.
                         const io::ParsedWnDocument document = [&] {
                           // The file's bytes and the parse are kept inside one lambda because the
                           // string_view below borrows `text`'s buffer, so `parse_wn` must finish
                           // while `text` is still alive.
                           const auto text = unwrap(io::read_utf8_file(args.path(0)));
                           return unwrap(io::parse_wn(std::string_view(text->data_as<char>(), text->size())));
                         }();
                         // A document that parses but cannot become tables still raises, through
                         // `unwrap`.
                         return wrap_weftnet(unwrap(io::to_weftnet(document)));
                       }};

const Function kWriteWn{{"write_wn", {{"graph"}, {"path"}}}, "Write a graph as a .wn text file.",
                        [](PyObject*, const Args& args) {
                          // The graph is checked before the path is converted, so a wrong graph
                          // argument is reported first.
                          const Weftnet& graph = graph_arg(args, 0);
                          write_wn_file(graph, args.path(1));
                          return Ref::borrow(Py_None);
                        }};

// Registered under `read_wnb_py`; module.cc also exports the same object under the name
// `read_wnb`.
const Function kReadWnb{{"read_wnb_py", {{"path"}}}, "Read a Weftnet from a .wnb file.",
                        [](PyObject*, const Args& args) { return wrap_weftnet(unwrap(io::read_wnb(args.path(0)))); }};

const Function kReadParquetGraph{{"read_parquet_graph_py", {{"nodes_path"}, {"edges_path"}}},
                                 "Read a Weftnet from a Parquet node file and a Parquet edge file.",
                                 [](PyObject*, const Args& args) {
                                   // The paths are read into named locals because C++ leaves the
                                   // evaluation order of call arguments unspecified; this way a
                                   // bad `nodes_path` is always reported before a bad
                                   // `edges_path`.
                                   const auto nodes_path = args.path(0);
                                   const auto edges_path = args.path(1);
                                   return wrap_weftnet(unwrap(io::read_parquet_graph(nodes_path, edges_path)));
                                 }};

const Function kWriteWnb{{"write_wnb_py", {{"graph"}, {"path"}}}, "Write a Weftnet to a zstd-compressed .wnb file.",
                         [](PyObject*, const Args& args) {
                           const Weftnet& graph = graph_arg(args, 0);
                           // Default-constructed options.
                           unwrap(io::write_wnb(graph, args.path(1), io::WnbWriteOptions{}));
                           return Ref::borrow(Py_None);
                         }};

const Function kWriteParquetGraph{{"write_parquet_graph_py", {{"graph"}, {"nodes_path"}, {"edges_path"}}},
                                  "Write a Weftnet as a Parquet node file and a Parquet edge file.",
                                  [](PyObject*, const Args& args) {
                                    const Weftnet& graph = graph_arg(args, 0);
                                    // Named locals again fix the conversion order: graph, then
                                    // `nodes_path`, then `edges_path`.
                                    const auto nodes_path = args.path(1);
                                    const auto edges_path = args.path(2);
                                    unwrap(io::write_parquet_graph(graph, nodes_path, edges_path));
                                    return Ref::borrow(Py_None);
                                  }};

const Function kWriteRdf{{"write_rdf", {{"graph"}, {"path"}}}, "Not implemented yet.",
                         [](PyObject*, const Args& args) -> Ref {
                           // Called only for its check, so a wrong graph still gives TypeError
                           // rather than NotImplementedError. Because `unsupported_write_impl` is
                           // noreturn, this lambda needs no return statement despite its Ref
                           // result.
                           graph_arg(args, 0);
                           unsupported_write_impl("write_rdf", args.path(1));
                         }};

const Function kWriteOwl{{"write_owl", {{"graph"}, {"path"}}}, "Not implemented yet.",
                         [](PyObject*, const Args& args) -> Ref {
                           graph_arg(args, 0);
                           unsupported_write_impl("write_owl", args.path(1));
                         }};


/// What an aggregation reads per neighbour: an expression (copied) or a column name, so that a
/// dotted name aggregates a pattern column.
Expr normalize_agg_expr_input(PyObject* value) {
  // An existing expression is copied out of its Python wrapper, so the aggregation does not share
  // it.
  if (PyExpr::check(value)) return PyExpr::value(value);
  // A string is turned into a column expression exactly as `col(name)` would do.
  if (PyUnicode_Check(value)) return expr_from_col_name(utf8_of(value));
  raise(PyExc_TypeError, "aggregate helpers expect an Expr or column name string");
}

// Shared body of `sum`, `mean`, `list`, `first` and `last`: one instantiation per aggregation
// kind, each wrapping `Aggregation{expr}` in an AggExpr.
template <class Aggregation>
Ref aggregate_of(PyObject*, const Args& args) {
  return PyAggExpr::wrap(AggExpr(Aggregation{normalize_agg_expr_input(args.get(0))}));
}

// Takes no arguments and reads no expression.
const Function kCount{{"count", {}}, "", [](PyObject*, const Args&) { return PyAggExpr::wrap(AggExpr::Count{}); }};
const Function kSum{{"sum", {{"expr"}}}, "", &aggregate_of<AggExpr::Sum>};
const Function kMean{{"mean", {{"expr"}}}, "", &aggregate_of<AggExpr::Mean>};
const Function kList{{"list", {{"expr"}}}, "", &aggregate_of<AggExpr::List>};
const Function kFirst{{"first", {{"expr"}}}, "", &aggregate_of<AggExpr::First>};
const Function kLast{{"last", {{"expr"}}}, "", &aggregate_of<AggExpr::Last>};
/// A lazy graph scanning `connector` through the adapter, with no graph to run on.
Ref lazy_over(std::shared_ptr<const connect::Connector> connector) {
  // The connector is moved into a BackendConnectorAdapter, and the Scan node holds that adapter
  // through a shared_ptr. Each call builds its own plan and adapter.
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
      // Fields are filled positionally: uri, user, password, then a database that is an empty
      // optional when None.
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
      // The `""` defaults are only signature text; when username or password is omitted, `get`
      // returns null and the body substitutes an empty string. For example, `read_arangodb(e, d,
      // g, v, ed)` ends up with both credentials empty.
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
      // A None `expand_template` becomes an empty optional; the other three arguments must be str.
      connect::SparqlConfig config{args.str(0), args.str(1), args.str(2), args.optional_str(3)};
      return lazy_over(std::make_shared<const connect::SparqlConnector>(std::move(config)));
    }};

const Function kPartitionGraph{{"partition_graph", {{"graph"}, {"n_shards"}, {"strategy", "\"hash\""}}},
                               "Partition `graph` into `n_shards` shards by \"hash\", \"range\" or \"label\".",
                               [](PyObject*, const Args& args) {
                                 // `partition_for_python` reads `n_shards` and `strategy` from
                                 // `args`, starting at index 1.
                                 return partition_for_python(graph_arg(args, 0), args, 1);
                               }};

}  // namespace

void write_wn_file(const Weftnet& graph, const std::filesystem::path& path) {
  // The whole graph is serialised before the file is touched, so a serialisation failure raises
  // and leaves any existing file as it was.
  unwrap(io::replace_file(path, unwrap(io::serialise_graph(graph))));
}

// Each call builds a fresh table entry from the descriptor; `Receiver::Module` makes it a
// module-level function. module.cc keeps one static copy per export.
PyMethodDef col_def() { return method_def<kCol>(Receiver::Module); }
PyMethodDef node_def() { return method_def<kNode>(Receiver::Module); }
PyMethodDef edge_def() { return method_def<kEdge>(Receiver::Module); }
PyMethodDef graph_def() { return method_def<kGraph>(Receiver::Module); }
PyMethodDef read_wnb_py_def() { return method_def<kReadWnb>(Receiver::Module); }
PyMethodDef read_parquet_graph_py_def() { return method_def<kReadParquetGraph>(Receiver::Module); }
PyMethodDef write_wnb_py_def() { return method_def<kWriteWnb>(Receiver::Module); }
PyMethodDef write_parquet_graph_py_def() { return method_def<kWriteParquetGraph>(Receiver::Module); }
PyMethodDef write_rdf_def() { return method_def<kWriteRdf>(Receiver::Module); }
PyMethodDef write_owl_def() { return method_def<kWriteOwl>(Receiver::Module); }

void unsupported_write_impl(std::string_view name, const std::filesystem::path& path) {
  // The message includes the requested path as `path.string()` gives it.
  raise(PyExc_NotImplementedError, std::string(name) + " is not implemented in weftnet-core yet (requested path: " +
                                       path.string() + ")");
}

PyMethodDef count_def() { return method_def<kCount>(Receiver::Module); }
PyMethodDef sum_def() { return method_def<kSum>(Receiver::Module); }
PyMethodDef mean_def() { return method_def<kMean>(Receiver::Module); }
PyMethodDef list_def() { return method_def<kList>(Receiver::Module); }
PyMethodDef first_def() { return method_def<kFirst>(Receiver::Module); }
PyMethodDef last_def() { return method_def<kLast>(Receiver::Module); }
PyMethodDef read_wn_def() { return method_def<kReadWn>(Receiver::Module); }
PyMethodDef write_wn_def() { return method_def<kWriteWn>(Receiver::Module); }
PyMethodDef read_neo4j_def() { return method_def<kReadNeo4j>(Receiver::Module); }
PyMethodDef read_arangodb_def() { return method_def<kReadArangodb>(Receiver::Module); }
PyMethodDef read_sparql_def() { return method_def<kReadSparql>(Receiver::Module); }
PyMethodDef partition_graph_def() { return method_def<kPartitionGraph>(Receiver::Module); }

}  // namespace quivel::py
