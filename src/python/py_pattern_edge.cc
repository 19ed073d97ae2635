/*
 * Exposes a `PatternEdgeStep` to Python as `PatternEdge`, with four read-only attributes and a
 * repr. Each getter reads the stored step on every access and turns an unset optional field into
 * `None`. The alias has no getter and is left out of the repr.
 */
#include "python/py_pattern_edge.h"

#include "core/base/debug_text.h"
#include "python/runtime/function.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

// `None` here means the step follows an edge of any type.
PyObject* edge_type_getter(PyObject* self, void*) {
  return guard([&] {
    const auto& edge_type = PyPatternEdge::value(self).edge_type;
    return edge_type ? str_of(*edge_type) : Ref::borrow(Py_None);
  });
}

PyObject* optional_getter(PyObject* self, void*) {
  return guard([&] { return bool_of(PyPatternEdge::value(self).optional); });
}

PyObject* min_hops_getter(PyObject* self, void*) {
  return guard([&] { return int_of(PyPatternEdge::value(self).min_hops); });
}

// `None` means no upper bound was given. Under the step's rule, that means exactly `min_hops`
// hops.
PyObject* max_hops_getter(PyObject* self, void*) {
  return guard([&] {
    const auto& max_hops = PyPatternEdge::value(self).max_hops;
    return max_hops ? int_of(*max_hops) : Ref::borrow(Py_None);
  });
}

// Formats four fields in the same order as the attributes, each through `debug_append`. The alias
// is not included.
PyObject* repr_slot(PyObject* self) {
  return guard([&] {
    const PatternEdgeStep& step = PyPatternEdge::value(self);
    std::string text = "PatternEdge(edge_type=";
    debug_append(text, step.edge_type);
    text += ", optional=";
    debug_append(text, step.optional);
    text += ", min_hops=";
    debug_append(text, step.min_hops);
    text += ", max_hops=";
    debug_append(text, step.max_hops);
    text += ')';
    return str_of(text);
  });
}

}  // namespace

ClassSpec PatternEdgeTag::spec() {
  return ClassSpec{
      .name = "PatternEdge",
      .doc = nullptr,
      .methods = {},
      .getters =
          {
              {"edge_type", &edge_type_getter, nullptr,
               "The one edge type the step follows, or None for any type.", nullptr},
              {"optional", &optional_getter, nullptr,
               "Whether a match may lack this step.", nullptr},
              {"min_hops", &min_hops_getter, nullptr, "The least number of hops.", nullptr},
              {"max_hops", &max_hops_getter, nullptr,
               "The greatest number of hops, or None for exactly min_hops.", nullptr},
          },
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&repr_slot)}},
  };
}

}  // namespace quivel::py
