#pragma once

#include <Python.h>

#include <deque>
#include <string>
#include <string_view>

#include "python/runtime/args.h"
#include "python/runtime/guard.h"

namespace quivel::py {

/// A module function or method: its argument table, its docstring and its body. The body gets
/// the receiver (the module for functions) and the parsed arguments and returns the result.
struct Function {
  Signature signature;
  std::string_view doc;
  Ref (*body)(PyObject* self, const Args& args);
};

/// The vectorcall entry point of `F`: parses the arguments and runs the body under the guard.
template <const Function& F>
PyObject* call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&] { return F.body(self, parse_args(F.signature, args, nargs, kwnames)); });
}

/// Keeps names and docstrings alive for the life of the process; method tables point into them.
inline const char* keep_docstring(std::string text) {
  static std::deque<std::string> docstrings;
  return docstrings.emplace_back(std::move(text)).c_str();
}

/// The method-table entry of `F`, its docstring led by the text signature so that introspection
/// shows it: `name($module, a, b=1)\n--\n\ndoc`. A class method gets METH_CLASS and `$cls`.
template <const Function& F>
PyMethodDef method_def(Receiver receiver) {
  const std::string_view qualified = F.signature.name;
  const std::string_view name = qualified.substr(qualified.rfind('.') + 1);
  const char* doc = keep_docstring(std::string(name) + F.signature.text_signature(receiver) + "\n--\n\n" +
                                   std::string(F.doc));
  const int flags = METH_FASTCALL | METH_KEYWORDS | (receiver == Receiver::Class ? METH_CLASS : 0);
  return PyMethodDef{keep_docstring(std::string(name)), reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call<F>)),
                     flags, doc};
}

/// The same entry for a module function (`is_method` false) or an instance method (true).
template <const Function& F>
PyMethodDef method_def(bool is_method) {
  return method_def<F>(is_method ? Receiver::Self : Receiver::Module);
}

}  // namespace quivel::py
