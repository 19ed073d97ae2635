// The Python class `Weftnet`: construction from dicts and frames, its tables and counts.

#include "python/py_weftnet.h"

#include "core/result.h"
#include "python/function.h"
#include "python/py_edge_frame.h"
#include "python/py_node_frame.h"
#include "python/record_batch_conversion.h"
#include "python/values.h"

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
                             return PyWeftnet::wrap(std::make_shared<const Weftnet>(unwrap(Weftnet::make(nodes, edges.clone()))));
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

// Every edge row counts, self-loops and parallel edges included, so the density can exceed 1.
const Function kDensity{{"Weftnet.density", {}}, "", [](PyObject* self, const Args&) {
                          const std::uint64_t nodes = graph_of(self).node_count();
                          const std::uint64_t edges = graph_of(self).edge_count();
                          const double density = nodes < 2 ? 0.0 : static_cast<double>(edges) / static_cast<double>(nodes * (nodes - 1));
                          return Ref::checked(PyFloat_FromDouble(density));
                        }};

}  // namespace

ClassSpec WeftnetTag::spec() {
  return ClassSpec{
      "Weftnet",
      "An immutable graph: a NodeFrame and an EdgeFrame whose endpoints are all node ids.",
      {
          method_def<kFromDicts>(Receiver::Class),
          method_def<kFromFrames>(Receiver::Class),
          method_def<kNodes>(Receiver::Self),
          method_def<kEdges>(Receiver::Self),
          method_def<kNodeCount>(Receiver::Self),
          method_def<kEdgeCount>(Receiver::Self),
          method_def<kDensity>(Receiver::Self),
      },
      {},
      {},
  };
}

}  // namespace quivel::py
