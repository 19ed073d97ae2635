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

}  // namespace quivel::py
