// The Python class `PartitionedGraph`: the shard count and boundary size, the shards, merge,
// statistics, shard lookup and distributed expansion.

#include "python/py_partitioned_graph.h"

#include <string>

#include "python/convert/values.h"
#include "python/py_edge_frame.h"
#include "python/py_node_frame.h"
#include "python/py_weftnet.h"
#include "python/runtime/function.h"

namespace quivel::py {
namespace {

// The partition is stored by value inside the Python object, and this returns a reference to it.
// Every method here only reads it.
const algo::PartitionedGraph& partition_of(PyObject* self) { return PyPartitionedGraph::value(self); }

// The shard count is read from the partition on each access, not cached on the Python object.
PyObject* n_shards_getter(PyObject* self, void*) {
  return guard([&] { return int_of(partition_of(self).n_shards); });
}

PyObject* boundary_edge_count_getter(PyObject* self, void*) {
  return guard([&] { return int_of(partition_of(self).boundary_edges.num_rows()); });
}

// For example, a partition with 4 shards and 12 boundary edges shows as
// `PartitionedGraph(n_shards=4, boundary_edges=12)`.
PyObject* repr_slot(PyObject* self) {
  return guard([&] {
    const algo::PartitionedGraph& partition = partition_of(self);
    return str_of("PartitionedGraph(n_shards=" + std::to_string(partition.n_shards) +
                  ", boundary_edges=" + std::to_string(partition.boundary_edges.num_rows()) + ")");
  });
}

void set_item(PyObject* dict, const char* key, Ref value) {
  // `PyDict_SetItemString` takes its own reference, and `value` releases this one when it goes out
  // of scope. A negative return means Python has already set an error, which `ErrorSet` passes on.
  if (PyDict_SetItemString(dict, key, value.get()) < 0) throw ErrorSet{};
}

const Function kShards{{"PartitionedGraph.shards", {}}, "List of shard Weftnets.", [](PyObject* self, const Args&) {
                         // The list starts empty and grows by one append per shard, so the shard
                         // order is kept.
                         Ref list = Ref::checked(PyList_New(0));
                         for (const Weftnet& shard : partition_of(self).shards) {
                           // `wrap_weftnet` takes its graph by value, so each shard is copied into
                           // a new `Weftnet` object. Editing one shard's object therefore cannot
                           // reach the partition.
                           if (PyList_Append(list.get(), wrap_weftnet(shard).get()) < 0) throw ErrorSet{};
                         }
                         return list;
                       }};

const Function kMerge{{"PartitionedGraph.merge", {}}, "Merge all shards back into a single Weftnet.",
                      [](PyObject* self, const Args&) { return wrap_weftnet(unwrap(partition_of(self).merge())); }};

const Function kStats{
    {"PartitionedGraph.stats", {}},
    "Partition statistics as a plain Python dict.\n\n"
    "Keys: n_shards, nodes_per_shard, edges_per_shard, boundary_edge_count, imbalance_ratio.",
    [](PyObject* self, const Args&) {
      // Statistics are recomputed from the partition on every call.
      const algo::PartitionStats stats = partition_of(self).stats();
      Ref dict = Ref::checked(PyDict_New());
      set_item(dict.get(), "n_shards", int_of(stats.n_shards));
      set_item(dict.get(), "nodes_per_shard", int_list_of(stats.nodes_per_shard));
      set_item(dict.get(), "edges_per_shard", int_list_of(stats.edges_per_shard));
      set_item(dict.get(), "boundary_edge_count", int_of(stats.boundary_edge_count));
      // The ratio is a double, so it becomes a Python `float`. The other four values are ints or
      // lists of ints.
      set_item(dict.get(), "imbalance_ratio", Ref::checked(PyFloat_FromDouble(stats.imbalance_ratio)));
      return dict;
    }};

const Function kShardOf{{"PartitionedGraph.shard_of", {{"node_id"}}},
                        "Which shard owns `node_id`?  Returns `None` if not found.",
                        [](PyObject* self, const Args& args) {
                          const auto shard = partition_of(self).shard_of(args.str(0));
                          // An empty optional becomes `None`, so an unknown id is not an error
                          // here.
                          return shard ? int_of(*shard) : Ref::borrow(Py_None);
                        }};

const Function kDistributedExpand{
    {"PartitionedGraph.distributed_expand", {{"seed_ids"}, {"edge_type", "None"}, {"hops", "1"}, {"direction", "\"out\""}}},
    "Distributed BFS expand.\n\n"
    "    nodes, edges = pg.distributed_expand([\"alice\"], \"KNOWS\", 2, \"out\")",
    [](PyObject* self, const Args& args) {
      const std::vector<std::string> seeds = args.str_list(0);
      const std::optional<std::string> edge_type = args.optional_str(1);
      // A missing argument arrives as null, so 1 hop is used. A given value must fit an unsigned
      // 32-bit integer.
      const std::uint32_t hops = args.get(2) == nullptr ? 1 : args.u32(2);
      const Direction direction = args.get(3) == nullptr ? Direction::Out : args.direction(3);
      // With no `edge_type`, a default `EdgeTypeSpec` is passed. Otherwise the spec names that
      // single type.
      const EdgeTypeSpec spec = edge_type ? EdgeTypeSpec{EdgeTypeSpec::Single{*edge_type}} : EdgeTypeSpec{};
      algo::Expansion expansion = unwrap(partition_of(self).distributed_expand(seeds, spec, hops, direction));
      // The node table is moved into a new shared frame and the edges go through
      // `wrap_edge_frame`. Both Refs stay alive until `PyTuple_Pack` has taken its own references.
      Ref nodes = PyNodeFrame::wrap(std::make_shared<const NodeFrame>(std::move(expansion.nodes)));
      Ref edges = wrap_edge_frame(std::move(expansion.edges));
      return Ref::checked(PyTuple_Pack(2, nodes.get(), edges.get()));
    }};

}  // namespace

Ref partition_for_python(const Weftnet& graph, const Args& args, std::size_t n_shards_index) {
  // Both arguments are converted before partitioning starts, so a bad strategy text fails without
  // any work done. For example, `Weftnet.partition` passes index 0: argument 0 is the count and
  // argument 1 the strategy.
  const std::uint64_t n_shards = args.u64(n_shards_index);
  const algo::ShardStrategy strategy = args.get(n_shards_index + 1) == nullptr
                                           ? algo::ShardStrategy::Hash
                                           : algo::shard_strategy_from_text(args.str(n_shards_index + 1));
  return PyPartitionedGraph::wrap(unwrap(algo::GraphPartitioner::partition(graph, n_shards, strategy)));
}

// Exposes two read-only counts as attributes and five methods. Every method needs an instance.
ClassSpec PartitionedGraphTag::spec() {
  return ClassSpec{
      .name = "PartitionedGraph",
      .doc = nullptr,
      .methods =
          {
              method_def<kShards>(Receiver::Self),
              method_def<kMerge>(Receiver::Self),
              method_def<kStats>(Receiver::Self),
              method_def<kShardOf>(Receiver::Self),
              method_def<kDistributedExpand>(Receiver::Self),
          },
      .getters =
          {
              {"n_shards", &n_shards_getter, nullptr, "Number of shards.", nullptr},
              {"boundary_edge_count", &boundary_edge_count_getter, nullptr, "Number of boundary edges (cross-shard).",
               nullptr},
          },
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&repr_slot)}},
  };
}

}  // namespace quivel::py
