#pragma once

#include <Python.h>

#include <utility>

namespace quivel::py {

/// Thrown once a Python error has been set; the guard at the entry point unwinds to it and
/// returns the error to the interpreter.
struct ErrorSet {};

/// The only holder of a PyObject*: owns one reference, move-only. Move assignment releases what
/// it held. Touch only under the interpreter lock.
class Ref {
 public:
  Ref() = default;
  /// Takes over a new reference (which may be null).
  static Ref steal(PyObject* object) { return Ref(object); }
  /// Takes over a new reference from a call that returns null with a Python error set.
  static Ref checked(PyObject* object) {
    if (object == nullptr) throw ErrorSet{};
    return Ref(object);
  }
  /// Adds a reference to a borrowed object.
  static Ref borrow(PyObject* object) {
    Py_XINCREF(object);
    return Ref(object);
  }

  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    Ref old(std::exchange(object_, std::exchange(other.object_, nullptr)));
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  /// Hands the reference to the caller (usually CPython).
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit Ref(PyObject* object) : object_(object) {}
  PyObject* object_ = nullptr;
};

}  // namespace quivel::py
