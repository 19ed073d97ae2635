#include "python/convert/scalar_conversion.h"

#include <arrow/type.h>

#include <cstdint>
#include <optional>
#include <string>

#include "python/runtime/args.h"
#include "python/runtime/errors.h"
#include "python/convert/record_batch_conversion.h"
#include "python/runtime/ref.h"

namespace quivel::py {
namespace {

/// Each attempt either yields a value or leaves no Python error behind, so a failing __index__,
/// __float__ or __bool__ only moves the conversion on to the next kind.
std::optional<bool> as_bool(PyObject* value) {
  if (PyBool_Check(value)) return value == Py_True;
  if (!is_numpy_bool(value)) return std::nullopt;
  const int truth = PyObject_IsTrue(value);
  if (truth < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return truth == 1;
}

std::optional<std::int64_t> as_int64(PyObject* value) {
  if (!PyIndex_Check(value)) return std::nullopt;
  Ref integer = Ref::steal(PyNumber_Index(value));
  if (!integer) {
    PyErr_Clear();
    return std::nullopt;
  }
  const long long result = PyLong_AsLongLong(integer.get());
  if (result == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return result;
}

std::optional<double> as_double(PyObject* value) {
  const double result = PyFloat_AsDouble(value);
  if (result == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return result;
}

std::optional<std::string> as_text(PyObject* value) {
  if (!PyUnicode_Check(value)) return std::nullopt;
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) {  // lone surrogates have no UTF-8 form
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(data, static_cast<std::size_t>(size));
}

/// Lists nest, and a list may even hold itself. Nesting is bounded by our own depth, so that every
/// later walk over the value stays shallow whatever the interpreter's recursion limit is, and by
/// the interpreter's limit, whichever is lower: hostile input raises RecursionError instead of
/// exhausting the C stack.
constexpr int kMaxListNesting = 1000;

class NestingScope {
 public:
  NestingScope() {
    if (depth_ == kMaxListNesting) {
      raise(PyExc_RecursionError, "list literal nests deeper than " + std::to_string(kMaxListNesting) + " levels");
    }
    if (Py_EnterRecursiveCall(" while converting a nested list") != 0) throw ErrorSet{};
    ++depth_;
  }
  ~NestingScope() {
    --depth_;
    Py_LeaveRecursiveCall();
  }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;

 private:
  // Conversions run under the interpreter lock, so one count per thread is exact.
  static thread_local int depth_;
};

thread_local int NestingScope::depth_ = 0;

/// A list or tuple as a List value: its items converted in order, then checked to be homogeneous.
ScalarValue scalar_list_from_iter(PyObject* sequence) {
  NestingScope scope;
  ScalarValue::List items;
  for_each_item(sequence, [&](PyObject* element) { items.push_back(scalar_from_py_any(element)); });
  ensure_homogeneous_scalar_list(items);
  return ScalarValue(std::move(items));
}

}  // namespace

ScalarValue scalar_from_py_any(PyObject* value) {
  if (value == Py_None) return ScalarValue::Null{};
  if (auto flag = as_bool(value)) return *flag;
  if (auto integer = as_int64(value)) return *integer;
  if (auto number = as_double(value)) return *number;
  if (auto text = as_text(value)) return std::move(*text);
  if (PyList_Check(value) || PyTuple_Check(value)) return scalar_list_from_iter(value);
  raise(PyExc_TypeError, "expected an Expr or a supported literal (None, bool, int, float, str, homogeneous list)");
}

ScalarValue scalar_from_py_any_with_context(PyObject* value, std::string_view column, bool is_edge_table) {
  const std::shared_ptr<arrow::DataType> fixed = reserved_dtype(column, is_edge_table);
  if (fixed == nullptr || fixed->id() != arrow::Type::INT8) return scalar_from_py_any(value);
  if (value == Py_None) return ScalarValue::Null{};
  // Bools pass here as 1 and 0: the interpreter's integer protocol accepts them.
  const std::optional<std::int64_t> code = as_int64(value);
  if (!code || *code < INT8_MIN || *code > INT8_MAX) {
    raise(PyExc_TypeError, "column " + std::string(column) + " must contain int8-compatible values");
  }
  return *code;
}

void ensure_homogeneous_scalar_list(const ScalarValue::List& values) {
  for (const ScalarValue& value : values) {
    if (value.value.index() != values.front().value.index()) {
      raise(PyExc_TypeError, "list literals must be homogeneous to lower into ScalarValue::List");
    }
  }
}

}  // namespace quivel::py
