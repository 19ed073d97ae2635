#include "python/py_agg_expr.h"

#include <string>

#include "core/base/debug_text.h"
#include "python/runtime/function.h"
#include "python/py_expr.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

/// What an aggregation reads per neighbour: an expression (copied) or a column name, so that a
/// dotted name aggregates a pattern column.
Expr normalize_agg_expr_input(PyObject* value) {
  if (PyExpr::check(value)) return PyExpr::value(value);
  if (PyUnicode_Check(value)) return expr_from_col_name(utf8_of(value));
  raise(PyExc_TypeError, "aggregate helpers expect an Expr or column name string");
}

template <class Aggregation>
Ref aggregate_of(PyObject*, const Args& args) {
  return PyAggExpr::wrap(AggExpr(Aggregation{normalize_agg_expr_input(args.get(0))}));
}

const Function kCount{{"count", {}}, "", [](PyObject*, const Args&) { return PyAggExpr::wrap(AggExpr::Count{}); }};
const Function kSum{{"sum", {{"expr"}}}, "", &aggregate_of<AggExpr::Sum>};
const Function kMean{{"mean", {{"expr"}}}, "", &aggregate_of<AggExpr::Mean>};
const Function kList{{"list", {{"expr"}}}, "", &aggregate_of<AggExpr::List>};
const Function kFirst{{"first", {{"expr"}}}, "", &aggregate_of<AggExpr::First>};
const Function kLast{{"last", {{"expr"}}}, "", &aggregate_of<AggExpr::Last>};

const Function kAlias{
    {"AggExpr.alias", {{"name"}}},
    "Override the output column name produced by this aggregation.\n\n"
    "    count().alias(\"degree\")\n"
    "    sum(\"weight\").alias(\"total_weight\")",
    [](PyObject* self, const Args& args) {
      return PyAggExpr::wrap(AggExpr::alias(PyAggExpr::value(self), args.str(0)));
    },
};

int bool_slot(PyObject*) {
  guard([]() -> Ref { raise(PyExc_TypeError, "symbolic aggregations do not support truth-value testing"); });
  return -1;
}

PyObject* repr_slot(PyObject* self) {
  return guard([&] { return str_of("AggExpr(" + debug_string(PyAggExpr::value(self)) + ")"); });
}

}  // namespace

ClassSpec AggExprTag::spec() {
  return ClassSpec{
      .name = "AggExpr",
      .doc = nullptr,
      .methods = {method_def<kAlias>(true)},
      .getters = {},
      .slots =
          {
              {Py_nb_bool, reinterpret_cast<void*>(&bool_slot)},
              {Py_tp_repr, reinterpret_cast<void*>(&repr_slot)},
          },
  };
}

PyMethodDef count_def() { return method_def<kCount>(false); }
PyMethodDef sum_def() { return method_def<kSum>(false); }
PyMethodDef mean_def() { return method_def<kMean>(false); }
PyMethodDef list_def() { return method_def<kList>(false); }
PyMethodDef first_def() { return method_def<kFirst>(false); }
PyMethodDef last_def() { return method_def<kLast>(false); }

}  // namespace quivel::py
