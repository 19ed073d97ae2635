#pragma once

#include <Python.h>

#include <new>
#include <stdexcept>
#include <string>

#include "core/base/internal_fault.h"
#include "core/base/result.h"
#include "python/runtime/errors.h"
#include "python/runtime/ref.h"

namespace quivel::py {

/// Runs the body of an entry point and turns whatever it throws into a Python error: ErrorSet
/// keeps the error already set, InternalFault (and any other C++ exception) becomes the
/// internal-fault exception, std::bad_alloc and std::length_error become MemoryError. Nothing
/// escapes into CPython.
/// `body` returns a Ref; an empty Ref must come with a Python error set.
template <class Body>
PyObject* guard(Body&& body) noexcept {
  try {
    Ref result = body();
    if (!result && !PyErr_Occurred()) set_internal_fault("entry point returned no result and no error");
    return result.release();
  } catch (const ErrorSet&) {
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::length_error&) {
    // A container asked for more elements than it can ever hold (a count from the caller, such
    // as a shard count): a request too large for the process, like an allocation that failed.
    PyErr_NoMemory();
  } catch (const std::exception& fault) {
    set_internal_fault(fault.what());
  } catch (...) {
    set_internal_fault("");
  }
  return nullptr;
}

/// The guard of a slot that returns a size (`__len__`): the body's count, or -1 with the Python
/// error set.
template <class Body>
Py_ssize_t guard_size(Body&& body) noexcept {
  Ref count = Ref::steal(guard([&] { return Ref::checked(PyLong_FromSize_t(body())); }));
  if (!count) return -1;
  return PyLong_AsSsize_t(count.get());
}

/// The value of a library result, or raises its WNError as the mapped Python exception.
template <class T>
T unwrap(Result<T> result) {
  if (!result.ok()) raise(result.error());
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

}  // namespace quivel::py
