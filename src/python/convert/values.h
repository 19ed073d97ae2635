#pragma once

#include <Python.h>

#include <cstdint>
#include <span>
#include <vector>
#include <string_view>

#include "core/base/internal_fault.h"
#include "python/runtime/ref.h"

namespace quivel::py {

// Results as new Python objects; a failure to make one (the interpreter is out of memory) leaves
// its error set and unwinds to the entry point's guard.

inline Ref str_of(std::string_view text) {
  return Ref::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

inline Ref int_of(std::uint64_t value) { return Ref::checked(PyLong_FromUnsignedLongLong(value)); }

inline Ref bool_of(bool value) { return Ref::borrow(value ? Py_True : Py_False); }

/// A new list of str, one per text of `texts` (any range of string-like values), in order.
template <class Texts>
Ref str_list_of(const Texts& texts) {
  Ref list = Ref::checked(PyList_New(0));
  for (const auto& text : texts) {
    if (PyList_Append(list.get(), str_of(text).get()) < 0) throw ErrorSet{};
  }
  return list;
}

/// A new list of int, one per number of `numbers` (a sized range of unsigned numbers), in order.
template <class Numbers>
Ref int_list_of(const Numbers& numbers) {
  Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(numbers.size())));
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), int_of(numbers[i]).release()) < 0) throw ErrorSet{};
  }
  return list;
}

/// A new list of lists of int, one per list of `lists`, for numbers below `bound` that repeat a
/// lot (walks over a graph's nodes): each distinct number's int is made once and shared. The
/// cycle collector is paused meanwhile; the new lists hold only ints, so they form no cycles,
/// and millions of them would otherwise start collection after collection.
inline Ref nested_int_lists_of(std::span<const std::vector<std::uint32_t>> lists, std::uint32_t bound) {
  struct CollectorPause {
    int was_enabled = PyGC_Disable();
    ~CollectorPause() {
      if (was_enabled) PyGC_Enable();
    }
  } pause;
  std::vector<Ref> ints(bound);
  Ref outer = Ref::checked(PyList_New(static_cast<Py_ssize_t>(lists.size())));
  for (std::size_t i = 0; i < lists.size(); ++i) {
    Ref inner = Ref::checked(PyList_New(static_cast<Py_ssize_t>(lists[i].size())));
    for (std::size_t j = 0; j < lists[i].size(); ++j) {
      const std::uint32_t number = lists[i][j];
      QV_CHECK(number < bound, "number beyond its bound");
      if (!ints[number]) ints[number] = int_of(number);
      if (PyList_SetItem(inner.get(), static_cast<Py_ssize_t>(j), Ref::borrow(ints[number].get()).release()) < 0) {
        throw ErrorSet{};
      }
    }
    if (PyList_SetItem(outer.get(), static_cast<Py_ssize_t>(i), inner.release()) < 0) throw ErrorSet{};
  }
  return outer;
}

}  // namespace quivel::py
