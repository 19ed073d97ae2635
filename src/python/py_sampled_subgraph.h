#pragma once

#include "algo/sampling/neighbor_sampling.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

struct SampledSubgraphTag {
  static ClassSpec spec();
};

/// The Python class `SampledSubgraph`: one sample, read through attributes that copy its lists.
using PySampledSubgraph = PyClass<SampledSubgraphTag, algo::SampledSubgraph>;

}  // namespace quivel::py
