/*
 * Exposes a `PatternNodeStep` to Python as `PatternNode`, with three read-only attributes and a
 * repr built from the same fields. Each getter reads the stored step on every access. The label
 * becomes `None` when unset, and props becomes a fresh list.
 */
#include "python/py_pattern_node.h"

#include "core/base/debug_text.h"
#include "python/runtime/function.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

PyObject* alias_getter(PyObject* self, void*) {
  return guard([&] { return str_of(PyPatternNode::value(self).alias); });
}

PyObject* label_getter(PyObject* self, void*) {
  return guard([&] {
    const auto& label = PyPatternNode::value(self).label;
    return label ? str_of(*label) : Ref::borrow(Py_None);
  });
}

// Each read converts the stored names into a new Python list. Changing that list leaves the step
// untouched.
PyObject* props_getter(PyObject* self, void*) {
  return guard([&] { return str_list_of(PyPatternNode::value(self).props); });
}

// Lists `alias`, `label` and `props` in order, each formatted by `debug_append`.
PyObject* repr_slot(PyObject* self) {
  return guard([&] {
    const PatternNodeStep& step = PyPatternNode::value(self);
    std::string text = "PatternNode(alias=";
    debug_append(text, step.alias);
    text += ", label=";
    debug_append(text, step.label);
    text += ", props=";
    debug_append(text, step.props);
    text += ')';
    return str_of(text);
  });
}

}  // namespace

ClassSpec PatternNodeTag::spec() {
  return ClassSpec{
      .name = "PatternNode",
      .doc = nullptr,
      .methods = {},
      .getters =
          {
              {"alias", &alias_getter, nullptr, "The name the matched node is bound to.",
               nullptr},
              {"label", &label_getter, nullptr,
               "The label the matched node must carry, or None.", nullptr},
              {"props", &props_getter, nullptr, "Property names, as a new list.", nullptr},
          },
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&repr_slot)}},
  };
}

}  // namespace quivel::py
