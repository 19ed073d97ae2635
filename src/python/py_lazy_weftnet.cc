// The Python class `LazyWeftnet`: one builder per plan step, the collects that run the plan into a
// graph, a table or pattern rows, and the plan's explanation.

#include "python/py_lazy_weftnet.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/base/error.h"
#include "core/base/result.h"
#include "python/convert/arrow_exchange.h"
#include "python/runtime/function.h"
#include "python/convert/pattern_assembly.h"
#include "python/py_agg_expr.h"
#include "python/py_edge_frame.h"
#include "python/py_expr.h"
#include "python/py_node_frame.h"
#include "python/py_weftnet.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

/// The receiver's plan (shared, O(1)) with one more reference to its graph: builders and collects
/// consume what they are given, and the receiver must stay as it is.
lazy::LazyWeftnet copy_of(PyObject* self) { return PyLazyWeftnet::value(self).copy(); }

/// A copy of the `Expr` of argument `index`, or the argument TypeError.
Expr expr_arg(const Args& args, std::size_t index) {
  // The check must come first because value reads the object as an Expr; type_error raises, so
  // nothing after it runs for a wrong argument.
  if (!PyExpr::check(args.get(index))) args.type_error(index, "Expr");
  return PyExpr::value(args.get(index));
}

const Function kFilterNodes{
    {"LazyWeftnet.filter_nodes", {{"expr"}}},
    "Keep the nodes for which the boolean expression is true.\n\n"
    "    g.lazy().filter_nodes(col(\"age\") > 30).collect_nodes()",
    [](PyObject* self, const Args& args) {
      // The argument is converted before copy_of runs, so a wrong type raises before any copy of
      // the plan or extra graph reference exists.
      Expr predicate = expr_arg(args, 0);
      return PyLazyWeftnet::wrap(copy_of(self).filter_nodes(std::move(predicate)));
    },
};

const Function kFilterEdges{
    {"LazyWeftnet.filter_edges", {{"expr"}}},
    "Keep the edges for which the boolean expression is true.\n\n"
    "    g.lazy().filter_edges(col(\"_type\") == \"knows\").collect_edges()",
    [](PyObject* self, const Args& args) {
      Expr predicate = expr_arg(args, 0);
      return PyLazyWeftnet::wrap(copy_of(self).filter_edges(std::move(predicate)));
    },
};

const Function kSelectNodes{
    {"LazyWeftnet.select_nodes", {{"columns"}}},
    "Keep the named node columns, in the order given (`_id` and `_label` always stay).",
    [](PyObject* self, const Args& args) {
      // The whole list is converted to strings before the plan is copied; the order given is the
      // order passed to the plan.
      std::vector<std::string> columns = args.str_list(0);
      return PyLazyWeftnet::wrap(copy_of(self).select_nodes(std::move(columns)));
    },
};

const Function kSelectEdges{
    {"LazyWeftnet.select_edges", {{"columns"}}},
    "Keep the named edge columns, in the order given (the reserved columns always stay).",
    [](PyObject* self, const Args& args) {
      std::vector<std::string> columns = args.str_list(0);
      return PyLazyWeftnet::wrap(copy_of(self).select_edges(std::move(columns)));
    },
};

// The edge types are converted last, so a bad hop count or direction is reported first.
const Function kExpand{
    {"LazyWeftnet.expand", {{"edge_type", "None"}, {"hops", "1", true}, {"direction", "\"out\"", true}}},
    "Walk `hops` steps from the current nodes over edges of the given type or types (None for any)\n"
    "in the direction \"out\", \"in\", \"both\" or \"none\"; the result is the graph reached.\n\n"
    "    g.lazy().expand(\"knows\", hops=2).collect()",
    [](PyObject* self, const Args& args) {
      // An omitted hops means 1 and an omitted direction "out", matching the declared defaults.
      const std::uint32_t hops = args.get(1) == nullptr ? 1 : args.u32(1);
      const std::string direction_text = args.get(2) == nullptr ? std::string("out") : args.str(2);
      // Zero converts as a valid unsigned count, so it is refused here: expand("knows", hops=0)
      // raises ValueError before the direction word is read.
      if (hops == 0) raise(PyExc_ValueError, "hops must be greater than zero");
      const Direction direction = python_to_direction(direction_text);
      EdgeTypeSpec edge_type = args.edge_type_spec(0);
      return PyLazyWeftnet::wrap(copy_of(self).expand(std::move(edge_type), hops, direction));
    },
};

const Function kSort{
    {"LazyWeftnet.sort", {{"by"}, {"descending", "False"}}},
    "Order the rows of a node or edge table by one column; ties keep their order.",
    [](PyObject* self, const Args& args) {
      std::string by = args.str(0);
      // An omitted flag sorts ascending; a given one is read through args.boolean.
      const bool descending = args.get(1) != nullptr && args.boolean(1);
      return PyLazyWeftnet::wrap(copy_of(self).sort(std::move(by), descending));
    },
};

const Function kLimit{
    {"LazyWeftnet.limit", {{"n"}}},
    "Keep the first `n` rows (of a graph, its first `n` nodes and the edges between them).",
    [](PyObject* self, const Args& args) {
      // n is read as an unsigned 64-bit count; n == 0 gets no check of its own here and is passed
      // to the plan as it is.
      const std::uint64_t n = args.u64(0);
      return PyLazyWeftnet::wrap(copy_of(self).limit(n));
    },
};

// `where_` is checked before the steps are looked at.
const Function kMatchPattern{
    {"LazyWeftnet.match_pattern", {{"steps"}, {"where_", "None"}}},
    "Declare a structural pattern to match.\n\n"
    "`steps` must be a list alternating PatternNode / PatternEdge / PatternNode, with at least\n"
    "three items; every edge runs out from the node before it to the node after it. `where_` is an\n"
    "optional predicate over the bound aliases, written as col(\"alias.column\"). Collecting gives one\n"
    "row per match.\n\n"
    "    g.lazy().match_pattern(\n"
    "        [node(\"a\", \"Person\"), edge(\"knows\"), node(\"b\", \"Person\")],\n"
    "        where_=col(\"a.age\") > col(\"b.age\"),\n"
    "    ).collect()",
    [](PyObject* self, const Args& args) {
      std::optional<Expr> where;
      // where_=None leaves the predicate empty; any other value must be an Expr or raises the
      // argument TypeError.
      if (!args.is_none(1)) where = expr_arg(args, 1);
      // The steps list is converted into the core Pattern only after where_ has been checked.
      Pattern pattern = pattern_from_py_steps(args.get(0));
      return PyLazyWeftnet::wrap(copy_of(self).match_pattern(std::move(pattern), std::move(where)));
    },
};

const Function kAggregateNeighbors{
    {"LazyWeftnet.aggregate_neighbors", {{"edge_type"}, {"agg"}}},
    "Aggregate, for every node, over its neighbours along edges of one type.\n\n"
    "    g.lazy().aggregate_neighbors(\"knows\", count().alias(\"friends\")).collect_nodes()",
    [](PyObject* self, const Args& args) {
      // The edge type is a single string read first, then agg must be an AggExpr or the argument
      // TypeError is raised.
      std::string edge_type = args.str(0);
      if (!PyAggExpr::check(args.get(1))) args.type_error(1, "AggExpr");
      // The aggregation is taken out as a value and moved into the plan; the Python AggExpr
      // argument itself is left unchanged.
      AggExpr agg = PyAggExpr::value(args.get(1));
      return PyLazyWeftnet::wrap(copy_of(self).aggregate_neighbors(std::move(edge_type), std::move(agg)));
    },
};

// A plan that yields no graph may yield pattern rows, so those are tried next. When they are not
// what the plan yields either, the first error says more: it names the collects that would work.
const Function kCollect{
    {"LazyWeftnet.collect", {}},
    "Run the plan: a Weftnet for a graph plan, a pyarrow.RecordBatch for a pattern plan.",
    [](PyObject* self, const Args&) {
      // Each attempt takes its own copy of the plan, since a collect consumes what it is given: a
      // match_pattern plan fails here, then succeeds as pattern rows and is returned as a
      // RecordBatch.
      Result<Weftnet> graph = copy_of(self).collect();
      if (graph.ok()) return wrap_weftnet(std::move(graph).value());
      Result<std::shared_ptr<arrow::RecordBatch>> rows = copy_of(self).collect_pattern_rows();
      if (rows.ok()) return to_arrow_impl(std::move(rows).value());
      // UnsupportedOperation from the rows attempt is the case where pattern rows are not what the
      // plan yields, so the graph error is raised; any other rows error is raised in its place.
      if (rows.error().get_if<WNError::UnsupportedOperation>() != nullptr) raise(graph.error());
      raise(rows.error());
    },
};

const Function kCollectNodes{
    {"LazyWeftnet.collect_nodes", {}},
    "Run the plan into a NodeFrame (the node table of a graph plan).",
    [](PyObject* self, const Args&) {
      // The collected node table is moved into a const shared NodeFrame, the form PyNodeFrame
      // wraps, while edge tables go through wrap_edge_frame.
      return PyNodeFrame::wrap(std::make_shared<const NodeFrame>(unwrap(copy_of(self).collect_nodes())));
    },
};

const Function kCollectEdges{
    {"LazyWeftnet.collect_edges", {}},
    "Run the plan into an EdgeFrame (the edge table of a graph plan).",
    [](PyObject* self, const Args&) { return wrap_edge_frame(unwrap(copy_of(self).collect_edges())); },
};

// Reads the receiver's plan in place without copy_of, since explaining runs nothing and leaves the
// plan as it is.
const Function kExplain{
    {"LazyWeftnet.explain", {}},
    "The optimised plan as text, one step per line from the last to the scan; runs nothing.",
    [](PyObject* self, const Args&) { return str_of(PyLazyWeftnet::value(self).explain()); },
};

}  // namespace

ClassSpec LazyWeftnetTag::spec() {
  // Every method is bound to instances, and with no getters and no slots, repr and truth testing
  // are Python's defaults for the class.
  return ClassSpec{
      "LazyWeftnet",
      nullptr,
      {
          method_def<kFilterNodes>(Receiver::Self),
          method_def<kFilterEdges>(Receiver::Self),
          method_def<kSelectNodes>(Receiver::Self),
          method_def<kSelectEdges>(Receiver::Self),
          method_def<kExpand>(Receiver::Self),
          method_def<kSort>(Receiver::Self),
          method_def<kLimit>(Receiver::Self),
          method_def<kMatchPattern>(Receiver::Self),
          method_def<kAggregateNeighbors>(Receiver::Self),
          method_def<kCollect>(Receiver::Self),
          method_def<kCollectNodes>(Receiver::Self),
          method_def<kCollectEdges>(Receiver::Self),
          method_def<kExplain>(Receiver::Self),
      },
      {},
      {},
  };
}

}  // namespace quivel::py
