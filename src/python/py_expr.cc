#include "python/py_expr.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <arrow/type_fwd.h>

#include "core/base/debug_text.h"
#include "core/base/internal_fault.h"
#include "python/runtime/function.h"
#include "python/py_str_expr_namespace.h"
#include "python/convert/scalar_conversion.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

/// The right-hand side of an operator: an `Expr` is copied, anything else becomes a literal (or
/// the literal conversion's TypeError, which an `AggExpr` gets too).
Expr expr_from_py_operand(PyObject* operand) {
  if (PyExpr::check(operand)) return PyExpr::value(operand);
  return Expr::literal(scalar_from_py_any(operand));
}

using Combine = Expr (*)(Expr, Expr);

template <BinaryOp Op>
Expr binary_of(Expr left, Expr right) {
  return Expr::binary(std::move(left), Op, std::move(right));
}

/// `+ - * / & |`. The receiver is always the left operand; none of these has a reflected form, so
/// with a non-expression on the left the slot declines and Python raises its own TypeError.
template <Combine Build>
PyObject* binary_slot(PyObject* left, PyObject* right) {
  return guard([&] {
    if (!PyExpr::check(left)) return Ref::borrow(Py_NotImplemented);
    return PyExpr::wrap(Build(PyExpr::value(left), expr_from_py_operand(right)));
  });
}

// Indexed by Python's comparison codes Py_LT .. Py_GE.
constexpr std::array<BinaryOp, 6> kComparisons = {BinaryOp::Lt, BinaryOp::LtEq, BinaryOp::Eq,
                                                  BinaryOp::NotEq, BinaryOp::Gt, BinaryOp::GtEq};

/// Python mirrors a comparison whose left side declines (`5 < e` arrives here as `e > 5`), so the
/// receiver is always an expression and always ends up on the left.
PyObject* compare_slot(PyObject* self, PyObject* other, int code) {
  return guard([&] {
    QV_CHECK(code >= Py_LT && code <= Py_GE, "unknown rich comparison code");
    return PyExpr::wrap(Expr::binary(PyExpr::value(self), kComparisons[static_cast<std::size_t>(code)],
                                     expr_from_py_operand(other)));
  });
}

PyObject* negative_slot(PyObject* self) {
  return guard([&] { return PyExpr::wrap(Expr::unary(UnaryOp::Neg, PyExpr::value(self))); });
}

PyObject* invert_slot(PyObject* self) {
  return guard([&] { return PyExpr::wrap(Expr::logical_not(PyExpr::value(self))); });
}

/// `and`, `or`, `not`, `if` and chained comparisons would silently drop half an expression.
int bool_slot(PyObject*) {
  guard([]() -> Ref {
    raise(PyExc_TypeError, "symbolic expressions do not support truth-value testing; use &, |, and ~");
  });
  return -1;
}

PyObject* repr_slot(PyObject* self) {
  return guard([&] { return str_of("Expr(" + debug_string(PyExpr::value(self)) + ")"); });
}

struct CastMarker {
  std::string_view name;
  const std::shared_ptr<arrow::DataType>& (*type)();
};

// The markers a cast accepts, matched exactly; the module's other markers name types that a cast
// cannot produce.
constexpr CastMarker kCastMarkers[] = {
    {"Null", &arrow::null}, {"Bool", &arrow::boolean}, {"Int", &arrow::int64},
    {"Float", &arrow::float64}, {"String", &arrow::utf8},
};

const Function kCast{
    {"Expr.cast", {{"dtype"}}},
    "Convert the value to the column type named by a type marker: Null, Bool, Int, Float or String.",
    [](PyObject* self, const Args& args) -> Ref {
      PyObject* dtype = args.get(0);
      if (!PyUnicode_Check(dtype)) raise(PyExc_TypeError, "dtype must be a Weftnet dtype marker or string");
      const std::string name = utf8_of(dtype);
      for (const CastMarker& marker : kCastMarkers) {
        if (marker.name == name) return PyExpr::wrap(Expr::cast(PyExpr::value(self), marker.type()));
      }
      raise(PyExc_TypeError, "unsupported dtype marker for cast(): " + name);
    },
};

const Function kContains{
    {"Expr.contains", {{"item"}}},
    "True where the list value (such as `_label`) has an element equal to `item`.",
    [](PyObject* self, const Args& args) {
      return PyExpr::wrap(Expr::list_contains(PyExpr::value(self), expr_from_py_operand(args.get(0))));
    },
};

PyObject* str_getter(PyObject* self, void*) {
  return guard([&] { return PyStrExprNamespace::wrap(PyExpr::value(self)); });
}

}  // namespace

Expr expr_from_col_name(std::string_view name) {
  const auto dot = name.find('.');
  if (dot != std::string_view::npos && dot != 0 && dot + 1 != name.size()) {
    return Expr::pattern_col(std::string(name.substr(0, dot)), std::string(name.substr(dot + 1)));
  }
  return Expr::col(std::string(name));
}

ClassSpec ExprTag::spec() {
  return ClassSpec{
      .name = "Expr",
      .doc = nullptr,
      .methods = {method_def<kCast>(true), method_def<kContains>(true)},
      .getters = {PyGetSetDef{"str", &str_getter, nullptr,
                              "Return a string-operation namespace for this expression.\n\n"
                              "    col(\"name\").str.startswith(\"A\")\n"
                              "    col(\"email\").str.endswith(\"@example.org\")",
                              nullptr}},
      .slots =
          {
              {Py_nb_add, reinterpret_cast<void*>(&binary_slot<&binary_of<BinaryOp::Add>>)},
              {Py_nb_subtract, reinterpret_cast<void*>(&binary_slot<&binary_of<BinaryOp::Sub>>)},
              {Py_nb_multiply, reinterpret_cast<void*>(&binary_slot<&binary_of<BinaryOp::Mul>>)},
              {Py_nb_true_divide, reinterpret_cast<void*>(&binary_slot<&binary_of<BinaryOp::Div>>)},
              {Py_nb_and, reinterpret_cast<void*>(&binary_slot<&Expr::logical_and>)},
              {Py_nb_or, reinterpret_cast<void*>(&binary_slot<&Expr::logical_or>)},
              {Py_nb_negative, reinterpret_cast<void*>(&negative_slot)},
              {Py_nb_invert, reinterpret_cast<void*>(&invert_slot)},
              {Py_nb_bool, reinterpret_cast<void*>(&bool_slot)},
              {Py_tp_richcompare, reinterpret_cast<void*>(&compare_slot)},
              {Py_tp_repr, reinterpret_cast<void*>(&repr_slot)},
          },
  };
}

}  // namespace quivel::py
