#pragma once

#include <Python.h>

#include <cstdint>
#include <span>
#include <string_view>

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

/// A new list of int, one per number of `numbers`, in order.
inline Ref int_list_of(std::span<const std::uint32_t> numbers) {
  Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(numbers.size())));
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), int_of(numbers[i]).release()) < 0) throw ErrorSet{};
  }
  return list;
}

}  // namespace quivel::py
