#pragma once

#include <Python.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph/direction.h"
#include "core/query/edge_type_spec.h"
#include "python/runtime/ref.h"

namespace quivel::py {

/// What the first argument of a function's C entry point is: the module (a module function), the
/// instance (a method) or the class (a class method).
enum class Receiver { Module, Self, Class };

/// One parameter of a Python-facing function. An empty `default_text` makes it required; the
/// text is what the signature shows ("None", "\"out\"", "10").
struct Param {
  std::string_view name;
  std::string_view default_text = {};
  bool keyword_only = false;
};

/// The argument table of one function or method: parsing and the published text signature both
/// come from it, so they cannot disagree.
struct Signature {
  std::string_view name;  // as errors show it: "graph", "NodeFrame.filter"
  std::vector<Param> params;

  /// `($module, nodes=None, edges=None)`, `($self, mask)` or `($cls, data)`; a `*` precedes
  /// keyword-only params.
  std::string text_signature(Receiver receiver) const;
};

class Args;

/// Binds positional and keyword arguments (vectorcall form) to the parameters of `signature`.
/// Raises TypeError for too many positionals, unknown or repeated keywords and missing required
/// arguments.
Args parse_args(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

/// The bound arguments of one call, borrowed from the caller's frame; converters raise TypeError
/// (or OverflowError, ValueError) naming the parameter.
class Args {
 public:
  /// The argument object, or null when an optional argument was not given.
  PyObject* get(std::size_t index) const { return values_[index]; }
  /// True when the argument is absent or None.
  bool is_none(std::size_t index) const { return get(index) == nullptr || get(index) == Py_None; }

  /// Only a Python str.
  std::string str(std::size_t index) const;
  /// Nothing when absent or None, else only a Python str.
  std::optional<std::string> optional_str(std::size_t index) const;
  /// A Python or NumPy bool, never an int.
  bool boolean(std::size_t index) const;
  /// A non-negative int (or an object with __index__); OverflowError when negative or too large.
  std::uint64_t u64(std::size_t index) const;
  std::uint32_t u32(std::size_t index) const;
  /// A sequence (not a str) of such ints, each fitting 32 or 64 bits.
  std::vector<std::uint32_t> u32_list(std::size_t index) const;
  std::vector<std::uint64_t> u64_list(std::size_t index) const;
  /// A Python int as a signed 64-bit value.
  std::int64_t i64(std::size_t index) const;
  /// A Python float or anything that converts to one (an int, a NumPy scalar); not a str.
  double f64(std::size_t index) const;
  /// A str or os.PathLike[str], encoded with the file-system encoding.
  std::filesystem::path path(std::size_t index) const;
  /// "out", "in", "both" or "none".
  Direction direction(std::size_t index) const;
  /// None, a str, or a sequence of str.
  EdgeTypeSpec edge_type_spec(std::size_t index) const;
  /// A sequence of str (a single str is refused, not split into characters).
  std::vector<std::string> str_list(std::size_t index) const;

  [[noreturn]] void type_error(std::size_t index, std::string_view expected) const;

 private:
  friend Args parse_args(const Signature&, PyObject* const*, Py_ssize_t, PyObject*);
  Args(const Signature& signature) : signature_(&signature), values_(signature.params.size(), nullptr) {}

  const Signature* signature_;
  std::vector<PyObject*> values_;
};

/// The items of a sequence that holds only str, or nothing when `value` is not a sequence or
/// holds something else. Raises only when reading the sequence itself fails.
std::optional<std::vector<std::string>> str_items(PyObject* value);

/// The UTF-8 text of a str, or TypeError.
std::string utf8_of(PyObject* text);
/// Whether `value` is a NumPy boolean scalar (its type is numpy's `bool` or `bool_`).
bool is_numpy_bool(PyObject* value);

/// Path conversion shared by functions and methods: a str or os.PathLike[str], in the file-system
/// encoding; TypeError for anything else, ValueError "embedded null byte" for a path with a NUL.
std::filesystem::path path_from_py_any(PyObject* value);
/// "out" -> Out, "in" -> In, "both" -> Both, "none" -> None; ValueError otherwise.
Direction python_to_direction(std::string_view text);
/// Absent or None -> Any; str -> Single; sequence of str -> Any, Single or Multiple by length.
EdgeTypeSpec normalize_edge_type_spec(PyObject* value);

}  // namespace quivel::py
