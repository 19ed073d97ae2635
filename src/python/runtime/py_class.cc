/*
 * Builds the Python heap types behind PyClass. make_type copies a class's method, getter and slot
 * tables into storage kept for the process, ends each table with its null entry, adds the shared
 * slots and passes them to PyType_FromSpec. Calling any such type runs refuse_construction, so
 * instances are made only from C++.
 */
#include "python/runtime/py_class.h"

#include "python/runtime/args.h"

#include <deque>

namespace quivel::py {
namespace {

// Sets TypeError naming the class and throws; guard turns that into the null return CPython
// expects.
PyObject* refuse_construction(PyTypeObject* cls, PyObject*, PyObject*) {
  return guard([&]() -> Ref {
    Ref name = Ref::checked(PyType_GetName(cls));
    raise(PyExc_TypeError, "No constructor defined for " + utf8_of(name.get()));
  });
}

/// The tables a type points into; CPython keeps those pointers for the life of the type.
struct TypeTables {
  std::string qualified_name;
  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> getters;
  std::vector<PyType_Slot> slots;
};

}  // namespace

PyObject* make_type(const ClassSpec& spec, Py_ssize_t basic_size, destructor dealloc) {
  // A deque keeps each element at its address as more are added, so table pointers already given
  // to earlier types stay valid.
  static std::deque<TypeTables> kept;
  TypeTables& tables = kept.emplace_back(TypeTables{std::string("quivel.") + spec.name, spec.methods,
                                                    spec.getters, spec.slots});
  tables.methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  tables.getters.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});
  tables.slots.push_back({Py_tp_new, reinterpret_cast<void*>(&refuse_construction)});
  tables.slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc)});
  tables.slots.push_back({Py_tp_doc, const_cast<char*>(spec.doc)});
  tables.slots.push_back({Py_tp_methods, tables.methods.data()});
  tables.slots.push_back({Py_tp_getset, tables.getters.data()});
  tables.slots.push_back({0, nullptr});
  PyType_Spec type_spec{tables.qualified_name.c_str(), static_cast<int>(basic_size), 0, Py_TPFLAGS_DEFAULT,
                        tables.slots.data()};
  return PyType_FromSpec(&type_spec);
}

}  // namespace quivel::py
