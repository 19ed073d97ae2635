#include "python/runtime/errors.h"

#include <array>

namespace quivel::py {

PyObject* exception_class(const WNError& error) {
  using Kind = WNError::Variant;
  // Indexed by the error kind's position.
  const std::array<PyObject*, WNError::kKindCount> classes = {
      PyExc_ValueError,           // MissingReservedColumn
      PyExc_TypeError,            // ReservedColumnType
      PyExc_ValueError,           // ReservedColumnName
      PyExc_ValueError,           // DuplicateNodeId
      PyExc_KeyError,             // NodeNotFound
      PyExc_KeyError,             // EdgeNotFound
      PyExc_ValueError,           // DanglingEdge
      PyExc_ValueError,           // InvalidDirection
      PyExc_KeyError,             // ColumnNotFound
      PyExc_ValueError,           // LengthMismatch
      PyExc_ValueError,           // SchemaMismatch
      PyExc_TypeError,            // TypeMismatch
      PyExc_TypeError,            // CannotInferType
      PyExc_TypeError,            // TypeInferenceFailed
      PyExc_TypeError,            // InvalidType
      PyExc_TypeError,            // InvalidCast
      PyExc_TypeError,            // DefaultTypeMismatch
      PyExc_ValueError,           // MissingRequiredField
      PyExc_ValueError,           // UniqueViolation
      PyExc_ValueError,           // CircularInheritance
      PyExc_ValueError,           // SchemaValidation
      PyExc_KeyError,             // InvalidPatternAlias
      PyExc_ValueError,           // ParseError
      PyExc_ValueError,           // InvalidConfig
      PyExc_ValueError,           // NegativeWeight
      PyExc_RuntimeError,         // ConnectorError
      PyExc_NotImplementedError,  // UnsupportedOperation
      PyExc_OSError,              // IoError
  };
  static_assert(std::variant_size_v<Kind> == 28);
  return classes[error.kind()];
}

Ref wn_error_to_py_err(const WNError& error) {
  const std::string message = error.message();
  Ref text = Ref::checked(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
  return Ref::checked(PyObject_CallFunctionObjArgs(exception_class(error), text.get(), nullptr));
}

void raise(const WNError& error) {
  Ref exception = wn_error_to_py_err(error);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
  throw ErrorSet{};
}

void raise(PyObject* type, std::string_view message) {
  Ref text = Ref::checked(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
  PyErr_SetObject(type, text.get());
  throw ErrorSet{};
}

PyObject* internal_fault_type() {
  // Made once under the interpreter lock and kept for the life of the process.
  static PyObject* type = PyErr_NewExceptionWithDoc(
      "quivel.InternalFault", "A broken invariant inside quivel: a bug, never a consequence of input.",
      PyExc_BaseException, nullptr);
  return type;
}

void set_internal_fault(std::string_view message) {
  if (message.empty()) message = "internal fault in quivel";
  PyObject* type = internal_fault_type();
  if (type == nullptr) return;  // creating the type failed and left its own error set
  Ref text = Ref::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
  if (!text) return;
  PyErr_SetObject(type, text.get());
}

std::string type_name_of(PyObject* object) {
  Ref name = Ref::steal(PyType_GetName(Py_TYPE(object)));
  if (!name) {
    PyErr_Clear();
    return "object";
  }
  const char* text = PyUnicode_AsUTF8AndSize(name.get(), nullptr);
  if (text == nullptr) {
    PyErr_Clear();
    return "object";
  }
  return text;
}

}  // namespace quivel::py
