#include "python/module_functions.h"

#include <optional>
#include <string>
#include <vector>

#include "python/convert/record_batch_conversion.h"
#include "python/convert/values.h"
#include "python/py_agg_expr.h"
#include "python/py_expr.h"
#include "python/py_pattern_edge.h"
#include "python/py_pattern_node.h"
#include "python/py_weftnet.h"
#include "python/runtime/function.h"

namespace quivel::py {
namespace {

const Function kCol{
    {"col", {{"name"}}},
    "",
    [](PyObject*, const Args& args) { return PyExpr::wrap(expr_from_col_name(args.str(0))); },
};

// Nothing is checked beyond the argument types: an empty alias or label is a name like any other.
const Function kNode{
    {"node", {{"alias"}, {"label", "None"}, {"props", "None"}}},
    "",
    [](PyObject*, const Args& args) {
      PatternNodeStep step{.alias = args.str(0),
                           .label = args.optional_str(1),
                           .props = args.is_none(2) ? std::vector<std::string>{} : args.str_list(2)};
      return PyPatternNode::wrap(std::move(step));
    },
};

const Function kEdge{
    {"edge",
     {{"edge_type", "None"},
      {"alias", "None", true},
      {"optional", "False", true},
      {"min_hops", "1", true},
      {"max_hops", "None", true}}},
    "",
    [](PyObject*, const Args& args) {
      // Every argument is converted, in signature order, before the hop bounds are checked.
      PatternEdgeStep step{
          .edge_type = args.optional_str(0),
          .alias = args.optional_str(1),
          .optional = args.get(2) != nullptr && args.boolean(2),
          .min_hops = args.get(3) == nullptr ? 1 : args.u32(3),
          .max_hops = args.is_none(4) ? std::nullopt : std::optional(args.u32(4)),
      };
      if (step.min_hops == 0) raise(PyExc_ValueError, "min_hops must be greater than zero");
      if (step.max_hops && *step.max_hops < step.min_hops) {
        raise(PyExc_ValueError, "max_hops must be greater than or equal to min_hops");
      }
      return PyPatternEdge::wrap(std::move(step));
    },
};

const Function kGraph{{"graph", {{"nodes", {}, true}, {"edges", {}, true}}},
                      "Build a Weftnet from a node mapping and an edge mapping of column lists.",
                      [](PyObject*, const Args& args) {
                        return PyWeftnet::wrap(graph_from_py_mappings(args.get(0), args.get(1)));
                      }};

/// What an aggregation reads per neighbour: an expression (copied) or a column name, so that a
/// dotted name aggregates a pattern column.
Expr normalize_agg_expr_input(PyObject* value) {
  if (PyExpr::check(value)) return PyExpr::value(value).deep_copy();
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

}  // namespace

PyMethodDef col_def() { return method_def<kCol>(Receiver::Module); }
PyMethodDef node_def() { return method_def<kNode>(Receiver::Module); }
PyMethodDef edge_def() { return method_def<kEdge>(Receiver::Module); }
PyMethodDef graph_def() { return method_def<kGraph>(Receiver::Module); }
PyMethodDef count_def() { return method_def<kCount>(Receiver::Module); }
PyMethodDef sum_def() { return method_def<kSum>(Receiver::Module); }
PyMethodDef mean_def() { return method_def<kMean>(Receiver::Module); }
PyMethodDef list_def() { return method_def<kList>(Receiver::Module); }
PyMethodDef first_def() { return method_def<kFirst>(Receiver::Module); }
PyMethodDef last_def() { return method_def<kLast>(Receiver::Module); }

}  // namespace quivel::py
