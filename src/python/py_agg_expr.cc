/*
 * Exposes a core aggregation to Python as AggExpr: alias wraps a new aggregation carrying the
 * given output name, truth-value testing always raises TypeError, and repr puts the core debug
 * text inside AggExpr(...).
 */
#include "python/py_agg_expr.h"

#include <string>

#include "core/base/debug_text.h"
#include "python/runtime/function.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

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
  // -1 is the slot's failure value, so `if agg:` or `agg and x` surfaces the TypeError raised
  // inside guard instead of quietly picking a branch.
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


}  // namespace quivel::py
