#pragma once

#include <Python.h>

#include <string_view>

#include "core/base/error.h"
#include "python/runtime/ref.h"

namespace quivel::py {

/// The built-in exception class the error's kind names in the table of error kinds.
PyObject* exception_class(const WNError& error);

/// The exception for a WNError: its class by kind, one argument, the message text.
Ref wn_error_to_py_err(const WNError& error);

/// Sets `error` as the current Python exception and throws ErrorSet.
[[noreturn]] void raise(const WNError& error);
/// Sets `type(message)` as the current Python exception and throws ErrorSet.
[[noreturn]] void raise(PyObject* type, std::string_view message);

/// The internal-fault exception type: derives from BaseException, made once per process.
PyObject* internal_fault_type();
/// Sets an internal fault with `message` (a fixed text when it is empty).
void set_internal_fault(std::string_view message);

/// The name of an object's type, for argument errors ("int", "NoneType").
std::string type_name_of(PyObject* object);

}  // namespace quivel::py
