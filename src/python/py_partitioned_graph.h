#pragma once

#include <cstddef>

#include "algo/partition/partition.h"
#include "python/runtime/args.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

struct PartitionedGraphTag {
  static ClassSpec spec();
};

/// The Python class `PartitionedGraph`: one immutable partition of a graph.
using PyPartitionedGraph = PyClass<PartitionedGraphTag, algo::PartitionedGraph>;

/// Partitions `graph` for `Weftnet.partition` and `partition_graph`: argument `n_shards_index` of
/// `args` is the shard count and the next one the strategy text (Hash when absent), both read
/// before the work starts. Returns a new `PartitionedGraph`.
Ref partition_for_python(const Weftnet& graph, const Args& args, std::size_t n_shards_index);

}  // namespace quivel::py
