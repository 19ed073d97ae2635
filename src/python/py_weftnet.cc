// The Python class `Weftnet`: construction from dicts and frames, its tables and counts,
// neighbourhood queries, subgraphs, coordinate lists and file writers.

#include "python/py_weftnet.h"

#include <cstdint>
#include <string>

#include <arrow/array.h>

#include "core/base/result.h"
#include "io/parquet/parquet_graph.h"
#include "io/wnb/wnb_writer.h"
#include "python/module_functions.h"
#include "python/convert/arrow_exchange.h"
#include "python/runtime/function.h"
#include "python/py_edge_frame.h"
#include "python/py_lazy_weftnet.h"
#include "python/py_mutable_weftnet.h"
#include "python/py_node_frame.h"
#include "python/convert/record_batch_conversion.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

const Weftnet& graph_of(PyObject* self) { return *PyWeftnet::value(self); }

const Function kFromDicts{{"Weftnet.from_dicts", {{"nodes"}, {"edges"}}}, "", [](PyObject*, const Args& args) {
                            return PyWeftnet::wrap(graph_from_py_mappings(args.get(0), args.get(1)));
                          }};

// The tables are copies sharing their buffers; the edge object's node id list is not needed.
const Function kFromFrames{{"Weftnet.from_frames", {{"nodes"}, {"edges"}}}, "", [](PyObject*, const Args& args) {
                             if (!PyNodeFrame::check(args.get(0))) args.type_error(0, "NodeFrame");
                             if (!PyEdgeFrame::check(args.get(1))) args.type_error(1, "EdgeFrame");
                             const NodeFrame& nodes = *PyNodeFrame::value(args.get(0));
                             const EdgeFrame& edges = *PyEdgeFrame::value(args.get(1)).frame;
                             return wrap_weftnet(unwrap(Weftnet::make(nodes, edges.clone())));
                           }};

const Function kNodes{{"Weftnet.nodes", {}}, "", [](PyObject* self, const Args&) {
                        return PyNodeFrame::wrap(std::make_shared<const NodeFrame>(graph_of(self).nodes()));
                      }};

const Function kEdges{{"Weftnet.edges", {}}, "",
                      [](PyObject* self, const Args&) { return wrap_edge_frame(graph_of(self).edges().clone()); }};

const Function kNodeCount{{"Weftnet.node_count", {}}, "",
                          [](PyObject* self, const Args&) { return int_of(graph_of(self).node_count()); }};

const Function kEdgeCount{{"Weftnet.edge_count", {}}, "",
                          [](PyObject* self, const Args&) { return int_of(graph_of(self).edge_count()); }};

const Function kDensity{{"Weftnet.density", {}}, "",
                        [](PyObject* self, const Args&) { return Ref::checked(PyFloat_FromDouble(graph_of(self).density())); }};

// Both arrays are made before either is handed over; a failed hand-over of the second releases
// the first with its Ref.
const Function kToCoo{{"Weftnet.to_coo", {}}, "", [](PyObject* self, const Args&) {
                        const Weftnet::Coo coo = unwrap(graph_of(self).to_coo());
                        Ref sources = array_to_pyarrow(*coo.sources);
                        Ref destinations = array_to_pyarrow(*coo.destinations);
                        return Ref::checked(PyTuple_Pack(2, sources.get(), destinations.get()));
                      }};

const Function kSubgraph{{"Weftnet.subgraph", {{"node_ids"}}}, "", [](PyObject* self, const Args& args) {
                           return wrap_weftnet(unwrap(graph_of(self).subgraph(args.str_list(0))));
                         }};

const Function kSubgraphByLabel{{"Weftnet.subgraph_by_label", {{"label"}}}, "", [](PyObject* self, const Args& args) {
                                  return wrap_weftnet(unwrap(graph_of(self).subgraph_by_label(args.str(0))));
                                }};

const Function kSubgraphByEdgeType{{"Weftnet.subgraph_by_edge_type", {{"edge_type"}}}, "",
                                   [](PyObject* self, const Args& args) {
                                     return wrap_weftnet(unwrap(graph_of(self).subgraph_by_edge_type(args.str(0))));
                                   }};

const Function kKHopSubgraph{{"Weftnet.k_hop_subgraph", {{"root"}, {"k"}}}, "", [](PyObject* self, const Args& args) {
                               const std::string root = args.str(0);
                               const std::uint64_t k = args.u64(1);
                               return wrap_weftnet(unwrap(graph_of(self).k_hop_subgraph(root, k)));
                             }};

const Function kOutNeighbors{{"Weftnet.out_neighbors", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                               return str_list_of(unwrap(graph_of(self).out_neighbors(args.str(0))));
                             }};

const Function kInNeighbors{{"Weftnet.in_neighbors", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                              return str_list_of(unwrap(graph_of(self).in_neighbors(args.str(0))));
                            }};

const Function kNeighbors{{"Weftnet.neighbors", {{"node_id"}, {"direction", "\"out\""}}}, "",
                          [](PyObject* self, const Args& args) {
                            const std::string node_id = args.str(0);
                            const Direction direction = args.get(1) == nullptr ? Direction::Out : args.direction(1);
                            return str_list_of(unwrap(graph_of(self).neighbors(node_id, direction)));
                          }};

const Function kOutDegree{{"Weftnet.out_degree", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                            return int_of(unwrap(graph_of(self).out_degree(args.str(0))));
                          }};

const Function kInDegree{{"Weftnet.in_degree", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                           return int_of(unwrap(graph_of(self).in_degree(args.str(0))));
                         }};

// Edits of the mutable graph never reach the receiver: the copy shares the receiver's immutable
// tables, and the mutable graph only ever replaces them.
const Function kIntoMutable{{"Weftnet.into_mutable", {}}, "", [](PyObject* self, const Args&) {
                              const Weftnet& graph = *PyWeftnet::value(self);
                              return PyMutableWeftnet::wrap(MutableWeftnetHandle{MutableWeftnet::from_weftnet(graph), false});
                            }};

const Function kLazy{
    {"Weftnet.lazy", {}},
    "A lazy query over this graph: chain builders, then collect.\n\n"
    "    g.lazy().filter_nodes(col(\"age\") > 30).sort(\"age\").limit(10).collect_nodes()",
    [](PyObject* self, const Args&) {
      return PyLazyWeftnet::wrap(lazy::LazyWeftnet::from_graph(*PyWeftnet::value(self)));
    },
};

const Function kWriteWnb{{"Weftnet.write_wnb", {{"path"}}}, "Write this graph to a zstd-compressed .wnb file.",
                         [](PyObject* self, const Args& args) {
                           unwrap(io::write_wnb(graph_of(self), args.path(0), io::WnbWriteOptions{}));
                           return Ref::borrow(Py_None);
                         }};

const Function kWriteParquetGraph{{"Weftnet.write_parquet_graph", {{"nodes_path"}, {"edges_path"}}},
                                  "Write this graph as a Parquet node file and a Parquet edge file.",
                                  [](PyObject* self, const Args& args) {
                                    const auto nodes_path = args.path(0);
                                    const auto edges_path = args.path(1);
                                    unwrap(io::write_parquet_graph(graph_of(self), nodes_path, edges_path));
                                    return Ref::borrow(Py_None);
                                  }};

const Function kWriteRdf{{"Weftnet.write_rdf", {{"path"}}}, "Not implemented yet.",
                         [](PyObject*, const Args& args) -> Ref { unsupported_write_impl("write_rdf", args.path(0)); }};

const Function kWriteOwl{{"Weftnet.write_owl", {{"path"}}}, "Not implemented yet.",
                         [](PyObject*, const Args& args) -> Ref { unsupported_write_impl("write_owl", args.path(0)); }};

}  // namespace

Ref wrap_weftnet(Weftnet graph) { return PyWeftnet::wrap(std::make_shared<const Weftnet>(std::move(graph))); }

ClassSpec WeftnetTag::spec() {
  return ClassSpec{
      "Weftnet",
      "An immutable graph: a NodeFrame and an EdgeFrame whose endpoints are all node ids.",
      {
          method_def<kFromDicts>(Receiver::Class),
          method_def<kFromFrames>(Receiver::Class),
          method_def<kNodes>(Receiver::Self),
          method_def<kEdges>(Receiver::Self),
          method_def<kToCoo>(Receiver::Self),
          method_def<kIntoMutable>(Receiver::Self),
          method_def<kNodeCount>(Receiver::Self),
          method_def<kEdgeCount>(Receiver::Self),
          method_def<kDensity>(Receiver::Self),
          method_def<kLazy>(Receiver::Self),
          method_def<kSubgraph>(Receiver::Self),
          method_def<kSubgraphByLabel>(Receiver::Self),
          method_def<kSubgraphByEdgeType>(Receiver::Self),
          method_def<kKHopSubgraph>(Receiver::Self),
          method_def<kOutNeighbors>(Receiver::Self),
          method_def<kInNeighbors>(Receiver::Self),
          method_def<kNeighbors>(Receiver::Self),
          method_def<kOutDegree>(Receiver::Self),
          method_def<kInDegree>(Receiver::Self),
          method_def<kWriteWnb>(Receiver::Self),
          method_def<kWriteParquetGraph>(Receiver::Self),
          method_def<kWriteRdf>(Receiver::Self),
          method_def<kWriteOwl>(Receiver::Self),
      },
      {},
      {},
  };
}

}  // namespace quivel::py
