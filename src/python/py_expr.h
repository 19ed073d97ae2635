#pragma once

#include <Python.h>

#include <string_view>

#include "core/query/expr.h"
#include "python/runtime/py_class.h"

namespace quivel::py {

struct ExprTag {
  static ClassSpec spec();
};
/// `Expr`: one symbolic expression. Operators and methods build new objects from deep copies of
/// their operands and never change the receiver, so one expression can be reused anywhere.
/// Unhashable (it defines comparisons), and refuses truth-value testing.
using PyExpr = PyClass<ExprTag, Expr>;

/// The reference a column name makes: "alias.field", split at the first dot when that dot is
/// neither the first nor the last character, is a pattern column; any other name (the empty one
/// included) a plain column.
Expr expr_from_col_name(std::string_view name);

}  // namespace quivel::py
