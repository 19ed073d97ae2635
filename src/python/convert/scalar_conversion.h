#pragma once

#include <Python.h>

#include <string_view>

#include "core/query/scalar_value.h"
#include "python/runtime/ref.h"

namespace quivel::py {

/// A Python value as a ScalarValue, trying the kinds in a fixed order: None, bool (also NumPy's),
/// a signed 64-bit integer (int or __index__), a float (__float__; so an int beyond 64 bits), str,
/// list, tuple. Lists and tuples convert item by item and must be homogeneous. Raises TypeError
/// for anything else, RecursionError for lists nested deeper than 1000 levels or the interpreter's limit.
ScalarValue scalar_from_py_any(PyObject* value);

/// One cell of column `column` of a node or edge mapping: the int8 column `_direction` of an edge
/// table takes None or an integer in -128..127 (bools as 1 and 0), everything else converts as
/// `scalar_from_py_any`.
ScalarValue scalar_from_py_any_with_context(PyObject* value, std::string_view column, bool is_edge_table);

/// Calls `visit` with each item of a list or tuple (or an instance of a subclass), in order. Items
/// are read by index and the length again at each step, since `visit` may run Python code that
/// changes a list.
template <class Visit>
void for_each_item(PyObject* sequence, Visit&& visit) {
  const bool is_list = PyList_Check(sequence);
  const auto size = is_list ? &PyList_Size : &PyTuple_Size;
  const auto item = is_list ? &PyList_GetItem : &PyTuple_GetItem;
  for (Py_ssize_t index = 0; index < size(sequence); ++index) {
    Ref element = Ref::borrow(item(sequence, index));
    if (!element) throw ErrorSet{};
    visit(element.get());
  }
}

/// Raises TypeError unless every value has the outer variant of the first (Null counts as its own).
void ensure_homogeneous_scalar_list(const ScalarValue::List& values);

}  // namespace quivel::py
