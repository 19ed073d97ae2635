#include "python/runtime/errors.h"

#include "core/base/internal_fault.h"

namespace quivel::py {
namespace {

/// A new str of an exception's message, or null with a Python error set. A message may quote
/// bytes of a file that are not UTF-8: they show as \xNN instead of failing the conversion, which
/// would raise UnicodeDecodeError in place of the error being reported.
PyObject* message_text(std::string_view message) {
  return PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "backslashreplace");
}

}  // namespace

PyObject* exception_class(const WNError& error) {
  switch (error.exception_class()) {
    case ExceptionClass::ValueError: return PyExc_ValueError;
    case ExceptionClass::TypeError: return PyExc_TypeError;
    case ExceptionClass::KeyError: return PyExc_KeyError;
    case ExceptionClass::RuntimeError: return PyExc_RuntimeError;
    case ExceptionClass::NotImplementedError: return PyExc_NotImplementedError;
    case ExceptionClass::OSError: return PyExc_OSError;
  }
  throw InternalFault("unknown exception class");
}

Ref wn_error_to_py_err(const WNError& error) {
  Ref text = Ref::checked(message_text(error.message()));
  return Ref::checked(PyObject_CallFunctionObjArgs(exception_class(error), text.get(), nullptr));
}

void raise(const WNError& error) {
  Ref exception = wn_error_to_py_err(error);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
  throw ErrorSet{};
}

void raise(PyObject* type, std::string_view message) {
  Ref text = Ref::checked(message_text(message));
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
  Ref text = Ref::steal(message_text(message));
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
