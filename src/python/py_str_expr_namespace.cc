/*
 * Builds string predicate expressions for Python's `StringExprNamespace`. `contains`, `startswith`
 * and `endswith` each pair the held expression with a literal pattern through `Expr::string_op`,
 * and return the result as a new `Expr` object. One template serves all three, differing only in
 * the `StringOp`.
 */
#include "python/py_str_expr_namespace.h"

#include <string>

#include "core/base/debug_text.h"
#include "python/runtime/function.h"
#include "python/py_expr.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

/// The pattern is taken as a str only and becomes a string literal directly: an expression or a
/// number is refused by the argument check, not converted.
template <StringOp Op>
Ref string_predicate(PyObject* self, const Args& args) {
  Expr pattern = Expr::literal(ScalarValue(args.str(0)));
  // The result is a new Python `Expr`. Calling a predicate again on the same namespace builds
  // another independent expression.
  return PyExpr::wrap(Expr::string_op(Op, PyStrExprNamespace::value(self), std::move(pattern)));
}

const Function kContains{
    {"StringExprNamespace.contains", {{"pat"}}},
    "True where the text value contains `pat`.",
    &string_predicate<StringOp::Contains>,
};

const Function kStartsWith{
    {"StringExprNamespace.startswith", {{"pat"}}},
    "True where the text value starts with `pat`.",
    &string_predicate<StringOp::StartsWith>,
};

const Function kEndsWith{
    {"StringExprNamespace.endswith", {{"pat"}}},
    "True where the text value ends with `pat`.",
    &string_predicate<StringOp::EndsWith>,
};

// Shows the held expression's debug text inside `StringExprNamespace(...)`.
PyObject* repr_slot(PyObject* self) {
  return guard([&] { return str_of("StringExprNamespace(" + debug_string(PyStrExprNamespace::value(self)) + ")"); });
}

}  // namespace

ClassSpec StrExprNamespaceTag::spec() {
  return ClassSpec{
      .name = "StringExprNamespace",
      .doc = "Namespace returned by `expr.str` \u2014 provides string predicate builders.",
      .methods = {method_def<kContains>(true), method_def<kStartsWith>(true), method_def<kEndsWith>(true)},
      .getters = {},
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&repr_slot)}},
  };
}

}  // namespace quivel::py
