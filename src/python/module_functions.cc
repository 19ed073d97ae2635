#include "python/module_functions.h"

#include "python/runtime/function.h"
#include "python/py_partitioned_graph.h"
#include "python/py_weftnet.h"
#include "python/convert/record_batch_conversion.h"

namespace quivel::py {
namespace {

const Function kGraph{{"graph", {{"nodes", {}, true}, {"edges", {}, true}}},
                      "Build a Weftnet from a node mapping and an edge mapping of column lists.",
                      [](PyObject*, const Args& args) {
                        return PyWeftnet::wrap(graph_from_py_mappings(args.get(0), args.get(1)));
                      }};

const Function kPartitionGraph{{"partition_graph", {{"graph"}, {"n_shards"}, {"strategy", "\"hash\""}}},
                               "Partition `graph` into `n_shards` shards by \"hash\", \"range\" or \"label\".",
                               [](PyObject*, const Args& args) {
                                 if (!PyWeftnet::check(args.get(0))) args.type_error(0, "Weftnet");
                                 return partition_for_python(*PyWeftnet::value(args.get(0)), args, 1);
                               }};

}  // namespace

PyMethodDef partition_graph_def() { return method_def<kPartitionGraph>(Receiver::Module); }

PyMethodDef graph_def() { return method_def<kGraph>(Receiver::Module); }

}  // namespace quivel::py
