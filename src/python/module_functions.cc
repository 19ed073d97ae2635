#include "python/module_functions.h"

#include "io/text_file.h"
#include "io/wn/frame_builder.h"
#include "io/wn/parser.h"
#include "io/wn/writer.h"
#include "python/runtime/function.h"
#include "python/py_weftnet.h"
#include "python/convert/record_batch_conversion.h"

namespace quivel::py {
namespace {

const Function kGraph{{"graph", {{"nodes", {}, true}, {"edges", {}, true}}},
                      "Build a Weftnet from a node mapping and an edge mapping of column lists.",
                      [](PyObject*, const Args& args) {
                        return PyWeftnet::wrap(graph_from_py_mappings(args.get(0), args.get(1)));
                      }};

const Function kReadWn{{"read_wn", {{"path"}}}, "Read a graph from a .wn text file.",
                       [](PyObject*, const Args& args) {
                         const std::string text = unwrap(io::read_utf8_file(args.path(0)));
                         return wrap_weftnet(unwrap(io::to_weftnet(unwrap(io::parse_wn(text)))));
                       }};

const Function kWriteWn{{"write_wn", {{"graph"}, {"path"}}}, "Write a graph as a .wn text file.",
                        [](PyObject*, const Args& args) {
                          if (!PyWeftnet::check(args.get(0))) args.type_error(0, "Weftnet");
                          write_wn_file(*PyWeftnet::value(args.get(0)), args.path(1));
                          return Ref::borrow(Py_None);
                        }};

}  // namespace

void write_wn_file(const Weftnet& graph, const std::filesystem::path& path) {
  unwrap(io::replace_file(path, unwrap(io::serialise_graph(graph))));
}

PyMethodDef graph_def() { return method_def<kGraph>(Receiver::Module); }
PyMethodDef read_wn_def() { return method_def<kReadWn>(Receiver::Module); }
PyMethodDef write_wn_def() { return method_def<kWriteWn>(Receiver::Module); }

}  // namespace quivel::py
