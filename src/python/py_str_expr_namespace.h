#pragma once

#include <Python.h>

#include "core/query/expr.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

struct StrExprNamespaceTag {
  static ClassSpec spec();
};
/// `StringExprNamespace`, what `Expr.str` returns: holds a copy of the expression whose
/// substring predicates it builds.
using PyStrExprNamespace = PyClass<StrExprNamespaceTag, Expr>;

}  // namespace quivel::py
