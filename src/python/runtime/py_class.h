#pragma once

#include <Python.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "python/runtime/errors.h"
#include "python/runtime/guard.h"
#include "python/runtime/ref.h"

namespace quivel::py {

/// What a class adds to the common machinery: its name, docstring, methods, getters and slots.
struct ClassSpec {
  const char* name;  // the Python name; the type is named "quivel.<name>"
  const char* doc;
  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> getters;
  std::vector<PyType_Slot> slots;  // special methods (__repr__, __len__, ...)
};

/// Creates a final heap type from `spec`: based on object, not subclassable, no instance dict and
/// no weak-reference slot, and calling it raises TypeError "No constructor defined for <name>".
PyObject* make_type(const ClassSpec& spec, Py_ssize_t basic_size, destructor dealloc);

/// A Python class wrapping one C++ value. `Tag` supplies `static ClassSpec spec()`.
///   using PyNodeFrame = PyClass<NodeFrameTag, std::shared_ptr<const NodeFrame>>;
template <class Tag, class Value>
class PyClass {
 public:
  struct Object {
    PyObject_HEAD
    Value value;
  };

  /// The type object, made on first use and cached for the life of the process.
  static PyObject* type() {
    static PyObject* cached = make_type(Tag::spec(), sizeof(Object), &dealloc);
    if (cached == nullptr) throw ErrorSet{};
    return cached;
  }

  /// A new instance holding `value`.
  static Ref wrap(Value value) {
    PyObject* cls = type();
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(reinterpret_cast<PyTypeObject*>(cls), Py_tp_alloc));
    Ref self = Ref::checked(alloc(reinterpret_cast<PyTypeObject*>(cls), 0));
    new (&reinterpret_cast<Object*>(self.get())->value) Value(std::move(value));
    return self;
  }

  /// Whether `object` is an instance of this class. The classes are final, so the exact type
  /// decides; an isinstance test would trust a forged `__class__` and read foreign memory.
  static bool check(PyObject* object) {
    return Py_TYPE(object) == reinterpret_cast<PyTypeObject*>(type());
  }

  /// The value of an instance (the receiver of a method, or an argument already checked).
  static Value& value(PyObject* self) { return reinterpret_cast<Object*>(self)->value; }

 private:
  static void dealloc(PyObject* self) {
    PyTypeObject* cls = Py_TYPE(self);
    try {
      reinterpret_cast<Object*>(self)->value.~Value();
    } catch (const std::exception& fault) {
      // A fault while releasing cannot be raised; report it and go on.
      set_internal_fault(fault.what());
      PyErr_WriteUnraisable(self);
    }
    auto free_slot = reinterpret_cast<freefunc>(PyType_GetSlot(cls, Py_tp_free));
    free_slot(self);
    Py_DECREF(cls);
  }
};

}  // namespace quivel::py
