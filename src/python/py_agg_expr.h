#pragma once

#include <Python.h>

#include "core/query/agg_expr.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

struct AggExprTag {
  static ClassSpec spec();
};
/// `AggExpr`: one neighbour aggregation, immutable; refuses truth-value testing.
using PyAggExpr = PyClass<AggExprTag, AggExpr>;

/// The module functions `count()`, `sum(expr)`, `mean(expr)`, `list(expr)`, `first(expr)` and
/// `last(expr)`.
PyMethodDef count_def();
PyMethodDef sum_def();
PyMethodDef mean_def();
PyMethodDef list_def();
PyMethodDef first_def();
PyMethodDef last_def();

}  // namespace quivel::py
