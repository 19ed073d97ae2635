// The Python class `Weftnet`: construction from dicts and frames, its tables and counts,
// neighbourhood queries, subgraphs, coordinate lists, graph algorithms, sampling, random walks,
// partitioning and file writers.

#include "python/py_weftnet.h"

#include <cstdint>
#include <string>

#include <arrow/array.h>

#include "algo/centrality/betweenness.h"
#include "algo/centrality/degree_centrality.h"
#include "algo/centrality/pagerank.h"
#include "algo/community/louvain.h"
#include "algo/components/connected_components.h"
#include "algo/paths/shortest_path.h"
#include "algo/sampling/neighbor_sampling.h"
#include "algo/sampling/random_walk.h"
#include "core/base/result.h"
#include "display/graph_text.h"
#include "display/profile.h"
#include "io/parquet/parquet_graph.h"
#include "io/wnb/wnb_writer.h"
#include "python/module_functions.h"
#include "python/convert/arrow_exchange.h"
#include "python/convert/display_args.h"
#include "python/module_functions.h"
#include "python/runtime/function.h"
#include "python/py_edge_frame.h"
#include "python/py_lazy_weftnet.h"
#include "python/py_mutable_weftnet.h"
#include "python/py_node_frame.h"
#include "python/py_partitioned_graph.h"
#include "python/py_sampled_subgraph.h"
#include "python/convert/record_batch_conversion.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

// Dereferences the shared pointer to a const graph. Every method in this file reads the graph and
// returns new objects instead of changing it.
const Weftnet& graph_of(PyObject* self) { return *PyWeftnet::value(self); }

const Function kFromDicts{{"Weftnet.from_dicts", {{"nodes"}, {"edges"}}}, "", [](PyObject*, const Args& args) {
                            // Both mappings are handed together to `graph_from_py_mappings`, which
                            // builds the whole graph in one step.
                            return PyWeftnet::wrap(graph_from_py_mappings(args.get(0), args.get(1)));
                          }};

// The tables are copies sharing their buffers; the edge object's node id list is not needed.
const Function kFromFrames{{"Weftnet.from_frames", {{"nodes"}, {"edges"}}}, "", [](PyObject*, const Args& args) {
                             // Both arguments are type-checked before either is dereferenced. A
                             // wrong type is reported against its own argument index.
                             if (!PyNodeFrame::check(args.get(0))) args.type_error(0, "NodeFrame");
                             if (!PyEdgeFrame::check(args.get(1))) args.type_error(1, "EdgeFrame");
                             const NodeFrame& nodes = *PyNodeFrame::value(args.get(0));
                             const EdgeFrame& edges = *PyEdgeFrame::value(args.get(1)).frame;
                             // The edge frame is cloned so the graph does not take the Python
                             // `EdgeFrame`'s object. Any failure from `Weftnet::make` comes out
                             // through `unwrap`.
                             return wrap_weftnet(unwrap(Weftnet::make(nodes, edges.clone())));
                           }};

const Function kNodes{{"Weftnet.nodes", {}}, "", [](PyObject* self, const Args&) {
                        // Each call wraps the node table in a new shared `NodeFrame`, so two calls
                        // return two distinct Python objects.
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
                        // `to_coo` can fail, so it is unwrapped before either array is converted.
                        const Weftnet::Coo coo = unwrap(graph_of(self).to_coo());
                        Ref sources = array_to_pyarrow(*coo.sources);
                        Ref destinations = array_to_pyarrow(*coo.destinations);
                        return Ref::checked(PyTuple_Pack(2, sources.get(), destinations.get()));
                      }};

const Function kSubgraph{{"Weftnet.subgraph", {{"node_ids"}}}, "", [](PyObject* self, const Args& args) {
                           // Argument 0 must be a list of ids. The result is a new graph built
                           // from those nodes.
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
                               // The root is read before `k`, so with two bad arguments the root's
                               // error is the one raised.
                               const std::string root = args.str(0);
                               const std::uint64_t k = args.u64(1);
                               return wrap_weftnet(unwrap(graph_of(self).k_hop_subgraph(root, k)));
                             }};

const Function kOutNeighbors{{"Weftnet.out_neighbors", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                               // Returns the ids of the node's outgoing neighbours as a new list
                               // of str. An unknown id fails through `unwrap`.
                               return str_list_of(unwrap(graph_of(self).out_neighbors(args.str(0))));
                             }};

const Function kInNeighbors{{"Weftnet.in_neighbors", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                              return str_list_of(unwrap(graph_of(self).in_neighbors(args.str(0))));
                            }};

const Function kNeighbors{{"Weftnet.neighbors", {{"node_id"}, {"direction", "\"out\""}}}, "",
                          [](PyObject* self, const Args& args) {
                            const std::string node_id = args.str(0);
                            // An omitted direction means `Out`, matching the `"out"` default in
                            // the signature.
                            const Direction direction = args.get(1) == nullptr ? Direction::Out : args.direction(1);
                            return str_list_of(unwrap(graph_of(self).neighbors(node_id, direction)));
                          }};

const Function kOutDegree{{"Weftnet.out_degree", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                            // The degree is unwrapped, so an id the graph rejects raises instead
                            // of returning a count.
                            return int_of(unwrap(graph_of(self).out_degree(args.str(0))));
                          }};

const Function kInDegree{{"Weftnet.in_degree", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                           return int_of(unwrap(graph_of(self).in_degree(args.str(0))));
                         }};

// Wraps a table produced by an algorithm as a new `NodeFrame`. PageRank, the centralities,
// communities and components all return through it.
Ref node_frame_of(NodeFrame table) { return PyNodeFrame::wrap(std::make_shared<const NodeFrame>(std::move(table))); }

// src, dst, then the keyword-only weight_col, edge_type (one type or None) and direction.
const std::vector<Param> kPathParams{
    {"src"}, {"dst"}, {"weight_col", "None", true}, {"edge_type", "None", true}, {"direction", "\"out\"", true}};

// The indexes 2, 3 and 4 follow `kPathParams`. `None` for `weight_col` leaves it unset. A given
// `edge_type` becomes a single-type spec; otherwise the config's own spec is kept.
algo::ShortestPathConfig path_config(const Args& args) {
  algo::ShortestPathConfig config;
  config.weight_col = args.optional_str(2);
  if (auto edge_type = args.optional_str(3)) config.edge_type.spec = EdgeTypeSpec::Single{std::move(*edge_type)};
  config.direction = args.get(4) == nullptr ? Direction::Out : args.direction(4);
  return config;
}

const Function kShortestPath{{"Weftnet.shortest_path", kPathParams}, "", [](PyObject* self, const Args& args) {
                               const std::string src = args.str(0);
                               const std::string dst = args.str(1);
                               const auto config = path_config(args);
                               const auto path = unwrap(algo::shortest_path(graph_of(self), src, dst, config));
                               // An empty optional means no path was found, and it is returned as
                               // `None`, not an empty list.
                               return path ? str_list_of(*path) : Ref::borrow(Py_None);
                             }};

const Function kAllShortestPaths{{"Weftnet.all_shortest_paths", kPathParams}, "", [](PyObject* self, const Args& args) {
                                   const std::string src = args.str(0);
                                   const std::string dst = args.str(1);
                                   const auto config = path_config(args);
                                   const auto paths = unwrap(algo::all_shortest_paths(graph_of(self), src, dst, config));
                                   // When there are no paths, the loop never runs and an empty
                                   // list is returned.
                                   Ref list = Ref::checked(PyList_New(0));
                                   for (const auto& path : paths) {
                                     if (PyList_Append(list.get(), str_list_of(path).get()) < 0) throw ErrorSet{};
                                   }
                                   return list;
                                 }};

const Function kHasPath{{"Weftnet.has_path", {{"src"}, {"dst"}, {"max_hops", "None", true}}}, "",
                        [](PyObject* self, const Args& args) {
                          const std::string src = args.str(0);
                          const std::string dst = args.str(1);
                          // `None` leaves the hop limit unset, so the search is not bounded by
                          // hops.
                          const auto max_hops = args.is_none(2) ? std::nullopt : std::optional{args.u64(2)};
                          return bool_of(unwrap(algo::has_path(graph_of(self), src, dst, max_hops)));
                        }};

const Function kPagerank{{"Weftnet.pagerank",
                          {{"damping", "0.85", true}, {"max_iter", "100", true}, {"epsilon", "1e-6", true},
                           {"weight_col", "None", true}}},
                         "", [](PyObject* self, const Args& args) {
                           algo::PageRankConfig config;
                           // Only the arguments actually passed override `PageRankConfig`. An
                           // omitted one arrives as null and the config's own value stays.
                           if (args.get(0)) config.damping = args.f64(0);
                           if (args.get(1)) config.max_iter = args.u64(1);
                           if (args.get(2)) config.epsilon = args.f64(2);
                           config.weight_col = args.optional_str(3);
                           return node_frame_of(unwrap(algo::pagerank(graph_of(self), config)));
                         }};

const Function kDegreeCentrality{{"Weftnet.degree_centrality", {{"direction", "\"out\""}}}, "",
                                 [](PyObject* self, const Args& args) {
                                   const Direction direction = args.get(0) == nullptr ? Direction::Out : args.direction(0);
                                   return node_frame_of(unwrap(algo::degree_centrality(graph_of(self), direction)));
                                 }};

const Function kBetweennessCentrality{{"Weftnet.betweenness_centrality", {{"weight_col", "None", true}}}, "",
                                      [](PyObject* self, const Args& args) {
                                        const algo::BetweennessConfig config{args.optional_str(0)};
                                        return node_frame_of(unwrap(algo::betweenness_centrality(graph_of(self), config)));
                                      }};

const Function kCommunityDetection{
    {"Weftnet.community_detection",
     {{"algorithm", "\"louvain\"", true}, {"resolution", "1.0", true}, {"seed", "None", true}}},
    "",
    [](PyObject* self, const Args& args) {
      // Every argument is read before the algorithm name is checked. For example,
      // `algorithm="leiden"` raises `ValueError` with "unsupported community_detection algorithm:
      // leiden".
      const std::string algorithm = args.get(0) ? args.str(0) : "louvain";
      algo::CommunityConfig config;
      if (args.get(1)) config.resolution = args.f64(1);
      // The seed is set only when a non-None value is given.
      if (!args.is_none(2)) config.seed = args.u64(2);
      if (algorithm != "louvain") raise(PyExc_ValueError, "unsupported community_detection algorithm: " + algorithm);
      return node_frame_of(unwrap(algo::community_detection(graph_of(self), config)));
    },
};

const Function kConnectedComponents{{"Weftnet.connected_components", {}}, "", [](PyObject* self, const Args&) {
                                      return node_frame_of(unwrap(algo::connected_components(graph_of(self))));
                                    }};

const Function kLargestConnectedComponent{{"Weftnet.largest_connected_component", {}}, "",
                                          [](PyObject* self, const Args&) {
                                            // Returns a new `Weftnet`, not a table of component
                                            // ids.
                                            return wrap_weftnet(unwrap(algo::largest_connected_component(graph_of(self))));
                                          }};
// Each hop draws 25 neighbours unless told otherwise; `hops` 0 still gets one entry.
constexpr std::size_t kDefaultFanOut = 25;

const Function kSampleNeighbors{
    {"Weftnet.sample_neighbors",
     {{"seed_nodes"}, {"hops", "1", true}, {"fan_out", "None", true}, {"direction", "\"out\"", true},
      {"edge_type", "None", true}, {"replace", "False", true}}},
    "",
    [](PyObject* self, const Args& args) {
      const std::vector<std::string> seeds = args.str_list(0);
      // An omitted `hops` means 1.
      const std::size_t hops = args.get(1) == nullptr ? 1 : args.u64(1);
      const bool default_fan_out = args.is_none(2);
      std::vector<std::size_t> fan_out = default_fan_out ? std::vector<std::size_t>{} : args.u64_list(2);
      // The direction is read as text and converted by `python_to_direction`, unlike the other
      // methods here, which use `args.direction`.
      const std::string direction = args.get(3) == nullptr ? "out" : args.str(3);
      // `replace` is false unless it is passed and converts as a true boolean.
      const bool replace = args.get(5) != nullptr && args.boolean(5);
      // With no `fan_out`, one default entry is made per hop, and always at least one. For
      // example, `hops=3` gives `[25, 25, 25]` and `hops=0` gives `[25]`.
      if (default_fan_out) fan_out.assign(std::max<std::size_t>(hops, 1), kDefaultFanOut);
      algo::SamplingConfig config{
          .fan_out = std::move(fan_out),
          .hops = hops,
          .direction = python_to_direction(direction),
          .edge_type = normalize_edge_type_spec(args.get(4)),
          .replace = replace,
      };
      return PySampledSubgraph::wrap(unwrap(algo::sample_neighbors(graph_of(self), seeds, config)));
    },
};

const Function kRandomWalk{
    {"Weftnet.random_walk",
     {{"start_nodes"}, {"length", "80", true}, {"walks_per_node", "10", true}, {"direction", "\"out\"", true},
      {"edge_type", "None", true}}},
    "",
    [](PyObject* self, const Args& args) {
      const std::vector<std::string> starts = args.str_list(0);
      // The defaults 80 and 10 match the signature. Explicit values are read as unsigned 64-bit
      // integers.
      const std::size_t length = args.get(1) == nullptr ? 80 : args.u64(1);
      const std::size_t walks_per_node = args.get(2) == nullptr ? 10 : args.u64(2);
      const Direction direction = args.get(3) == nullptr ? Direction::Out : args.direction(3);
      const EdgeTypeSpec edge_type = args.edge_type_spec(4);
      const auto walks = unwrap(algo::random_walk(graph_of(self), starts, length, walks_per_node, direction, edge_type));
      // The walks go back as nested lists of ints. The edge table's node count is passed along
      // with them.
      return nested_int_lists_of(walks, graph_of(self).edges().node_count());
    },
};

const Function kPartition{
    {"Weftnet.partition", {{"n_shards"}, {"strategy", "\"hash\""}}},
    "Partition this graph into `n_shards` balanced shards.\n\n"
    "    pg = g.partition(4, strategy=\"hash\")   # by a hash of the node id\n"
    "    pg = g.partition(4, strategy=\"range\")  # consecutive runs of sorted ids\n"
    "    pg = g.partition(4, strategy=\"label\")  # one shard per first label, round-robin",
    [](PyObject* self, const Args& args) { return partition_for_python(graph_of(self), args, 0); },
};

// Edits of the mutable graph never reach the receiver: the copy shares the receiver's immutable
// tables, and the mutable graph only ever replaces them.
const Function kIntoMutable{{"Weftnet.into_mutable", {}}, "", [](PyObject* self, const Args&) {
                              const Weftnet& graph = *PyWeftnet::value(self);
                              // The handle starts with `in_use` false, so the first call on the
                              // new object finds it free.
                              return PyMutableWeftnet::wrap(MutableWeftnetHandle{MutableWeftnet::from_weftnet(graph), false});
                            }};

const Function kLazy{
    {"Weftnet.lazy", {}},
    "A lazy query over this graph: chain builders, then collect.\n\n"
    "    g.lazy().filter_nodes(col(\"age\") > 30).sort(\"age\").limit(10).collect_nodes()",
    [](PyObject* self, const Args&) {
      // The lazy query starts from the receiver's graph and leaves it unchanged.
      return PyLazyWeftnet::wrap(lazy::LazyWeftnet::from_graph(*PyWeftnet::value(self)));
    },
};

const Function kWriteWnb{{"Weftnet.write_wnb", {{"path"}}}, "Write this graph to a zstd-compressed .wnb file.",
                         [](PyObject* self, const Args& args) {
                           // Always writes with default `WnbWriteOptions`. No option is exposed to
                           // Python.
                           unwrap(io::write_wnb(graph_of(self), args.path(0), io::WnbWriteOptions{}));
                           return Ref::borrow(Py_None);
                         }};

const Function kWriteParquetGraph{{"Weftnet.write_parquet_graph", {{"nodes_path"}, {"edges_path"}}},
                                  "Write this graph as a Parquet node file and a Parquet edge file.",
                                  [](PyObject* self, const Args& args) {
                                    // Both paths are converted before writing. A bad `edges_path`
                                    // therefore fails before any node file is written.
                                    const auto nodes_path = args.path(0);
                                    const auto edges_path = args.path(1);
                                    unwrap(io::write_parquet_graph(graph_of(self), nodes_path, edges_path));
                                    return Ref::borrow(Py_None);
                                  }};

const Function kWriteRdf{{"Weftnet.write_rdf", {{"path"}}}, "Not implemented yet.",
                         [](PyObject*, const Args& args) -> Ref { unsupported_write_impl("write_rdf", args.path(0)); }};

const Function kWriteOwl{{"Weftnet.write_owl", {{"path"}}}, "Not implemented yet.",
                         [](PyObject*, const Args& args) -> Ref { unsupported_write_impl("write_owl", args.path(0)); }};

// Text methods: previews and reports laid out from the display models.
Ref graph_preview(PyObject* self, const Args& args, display::DisplayView view) {
  // `head` and `tail` share this path, differing only in the view. The default row count is 5.
  return text_of(display::render_graph_view(graph_of(self), display_options_arg(args, view, 5, false)));
}

const Function kHead{graph_preview_signature("Weftnet.head", "5", "False"), "", [](PyObject* self, const Args& args) {
                      return graph_preview(self, args, display::DisplayView::Head);
                    }};
const Function kTail{graph_preview_signature("Weftnet.tail", "5", "False"), "", [](PyObject* self, const Args& args) {
                      return graph_preview(self, args, display::DisplayView::Tail);
                    }};
const Function kGlimpse{graph_preview_signature("Weftnet.glimpse", "3", "True"), "", [](PyObject* self, const Args& args) {
                         // `glimpse` uses a default of 3 rows and its own renderer, always
                         // starting from the head view.
                         const auto options = display_options_arg(args, display::DisplayView::Head, 3, true);
                         return text_of(display::render_graph_glimpse(graph_of(self), options));
                       }};
const Function kDescribe{{"Weftnet.describe", {{"mode", "\"all\""}}}, "", [](PyObject* self, const Args& args) {
                          // The mode comes from argument 0, which defaults to `"all"`.
                          return text_of(display::describe_graph(graph_of(self), describe_mode_arg(args, 0)));
                        }};
const Function kInfo{{"Weftnet.info", {}}, "", [](PyObject* self, const Args&) {
                      return str_of(display::render_graph_info(display::graph_info(graph_of(self))));
                    }};
const Function kSchema{{"Weftnet.schema", {}}, "", [](PyObject* self, const Args&) {
                        return str_of(display::render_graph_schema(display::schema_summary(graph_of(self))));
                      }};

// The repr text comes from `display::graph_repr`, passed through the shared `repr_slot` helper
// under the name `Weftnet`.
PyObject* repr(PyObject* self) {
  return repr_slot("Weftnet", [](PyObject* graph) { return display::graph_repr(graph_of(graph)); }, self);
}

// The path is converted before anything is rendered or written.
const Function kWriteWn{{"Weftnet.write_wn", {{"path"}}}, "Write this graph as a .wn text file.",
                        [](PyObject* self, const Args& args) {
                          // Returns `None` once the file is written.
                          write_wn_file(graph_of(self), args.path(0));
                          return Ref::borrow(Py_None);
                        }};

}  // namespace

// Takes the graph by value and moves it into a shared const `Weftnet`. A caller passing a named
// graph, such as a partition shard, makes a copy.
Ref wrap_weftnet(Weftnet graph) { return PyWeftnet::wrap(std::make_shared<const Weftnet>(std::move(graph))); }

// `from_dicts` and `from_frames` are bound as class methods. Every other method needs an instance.
// The only slot is the repr.
ClassSpec WeftnetTag::spec() {
  return ClassSpec{
      "Weftnet",
      nullptr,
      {
          method_def<kFromDicts>(Receiver::Class),
          method_def<kFromFrames>(Receiver::Class),
          method_def<kNodes>(Receiver::Self),
          method_def<kEdges>(Receiver::Self),
          method_def<kToCoo>(Receiver::Self),
          method_def<kSampleNeighbors>(Receiver::Self),
          method_def<kRandomWalk>(Receiver::Self),
          method_def<kIntoMutable>(Receiver::Self),
          method_def<kNodeCount>(Receiver::Self),
          method_def<kEdgeCount>(Receiver::Self),
          method_def<kDensity>(Receiver::Self),
          method_def<kHead>(Receiver::Self),
          method_def<kTail>(Receiver::Self),
          method_def<kInfo>(Receiver::Self),
          method_def<kSchema>(Receiver::Self),
          method_def<kGlimpse>(Receiver::Self),
          method_def<kDescribe>(Receiver::Self),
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
          method_def<kPagerank>(Receiver::Self),
          method_def<kConnectedComponents>(Receiver::Self),
          method_def<kLargestConnectedComponent>(Receiver::Self),
          method_def<kShortestPath>(Receiver::Self),
          method_def<kAllShortestPaths>(Receiver::Self),
          method_def<kBetweennessCentrality>(Receiver::Self),
          method_def<kDegreeCentrality>(Receiver::Self),
          method_def<kCommunityDetection>(Receiver::Self),
          method_def<kHasPath>(Receiver::Self),
          method_def<kWriteWn>(Receiver::Self),
          method_def<kWriteWnb>(Receiver::Self),
          method_def<kWriteParquetGraph>(Receiver::Self),
          method_def<kWriteRdf>(Receiver::Self),
          method_def<kWriteOwl>(Receiver::Self),
          method_def<kPartition>(Receiver::Self),
      },
      {},
      {{Py_tp_repr, reinterpret_cast<void*>(&repr)}},
  };
}

}  // namespace quivel::py
