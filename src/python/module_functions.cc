#include "python/module_functions.h"

#include <string>

#include "io/parquet/parquet_graph.h"
#include "io/wnb/wnb_reader.h"
#include "io/wnb/wnb_writer.h"
#include "python/runtime/function.h"
#include "python/py_weftnet.h"
#include "python/convert/record_batch_conversion.h"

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

}  // namespace quivel::py
