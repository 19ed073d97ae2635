// The Python class `SampledSubgraph`: the five number lists of a neighbour sample as read-only
// attributes, each read giving a new list.

#include "python/py_sampled_subgraph.h"

#include <string>
#include <vector>

#include "python/convert/values.h"

namespace quivel::py {
namespace {

using Field = std::vector<std::uint32_t> algo::SampledSubgraph::*;

// One getter is instantiated per pointer-to-member, so all five attributes share this code. Each
// access converts that field's vector into a new Python list of ints, and changing it never
// reaches the sample.
template <Field F>
PyObject* list_getter(PyObject* self, void*) {
  return guard([&] { return int_list_of(PySampledSubgraph::value(self).*F); });
}

// The node count is the size of `node_indices` and the edge count the size of `edge_src`. For
// example, 3 indices and 5 sources show as `SampledSubgraph(nodes=3, edges=5)`.
PyObject* repr_slot(PyObject* self) {
  return guard([&] {
    const algo::SampledSubgraph& sample = PySampledSubgraph::value(self);
    return str_of("SampledSubgraph(nodes=" + std::to_string(sample.node_indices.size()) +
                  ", edges=" + std::to_string(sample.edge_src.size()) + ")");
  });
}

}  // namespace

// All five attributes are read-only, with no setter and no docstring.
ClassSpec SampledSubgraphTag::spec() {
  using algo::SampledSubgraph;
  return ClassSpec{
      .name = "SampledSubgraph",
      .doc = nullptr,
      .methods = {},
      .getters =
          {
              {"node_indices", &list_getter<&SampledSubgraph::node_indices>, nullptr, nullptr, nullptr},
              {"edge_src", &list_getter<&SampledSubgraph::edge_src>, nullptr, nullptr, nullptr},
              {"edge_dst", &list_getter<&SampledSubgraph::edge_dst>, nullptr, nullptr, nullptr},
              {"edge_row_ids", &list_getter<&SampledSubgraph::edge_row_ids>, nullptr, nullptr, nullptr},
              {"node_row_ids", &list_getter<&SampledSubgraph::node_row_ids>, nullptr, nullptr, nullptr},
          },
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&repr_slot)}},
  };
}

}  // namespace quivel::py
