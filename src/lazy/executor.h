#pragma once

#include <memory>
#include <string_view>
#include <variant>

#include <arrow/type_fwd.h>

#include "core/base/alternative_of.h"
#include "core/table/edge_frame.h"
#include "core/query/fwd.h"
#include "core/table/node_frame.h"
#include "core/graph/weftnet.h"
#include "lazy/fwd.h"

namespace quivel {
struct LogicalPlan;
}

namespace quivel::lazy {

/// The value of an evaluated plan, in one of four domains: a graph, a node table, an edge table
/// or a batch of pattern rows. A value owns its payload; frames share their column buffers, so
/// moving a table out of a graph copies no column data.
struct ExecutionValue {
  struct Graph {
    Weftnet graph;
  };
  struct Nodes {
    NodeFrame frame;
  };
  struct Edges {
    EdgeFrame frame;
  };
  struct PatternRows {
    std::shared_ptr<arrow::RecordBatch> batch;
  };

  using Variant = std::variant<Graph, Nodes, Edges, PatternRows>;

  Variant data;

  template <AlternativeOf<Variant> Alternative>
  ExecutionValue(Alternative alternative) : data(std::move(alternative)) {}

  template <class Alternative>
  Alternative* get_if() {
    return std::get_if<Alternative>(&data);
  }
  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&data);
  }
};

/// Evaluates `plan` against the held graph `graph`, input first, and returns the value of its
/// root. The plan's source is never read: a `Scan` yields a copy of `graph` whatever its source
/// and column lists, and a `Cache` is transparent. Each node accepts the domains below and
/// refuses the others with `UnsupportedOperation`:
///
/// - `FilterNodes`, `ProjectNodes`: a graph (its node table) or a node table; gives a node table.
/// - `FilterEdges`, `ProjectEdges`: a graph (its edge table) or an edge table; gives an edge table.
/// - `Sort`: a node or an edge table, stably ordered by one column (`sort_nodes`, `sort_edges`).
/// - `Limit`: a graph (the subgraph on its first n node ids), a node or an edge table (their
///   first n rows); pattern rows are refused. A `Sort` right below it orders only the rows it
///   keeps (selected in linear time), with the rows and errors of the full sort.
/// - `Expand`, `Traverse`, `PatternMatch`, `AggregateNeighbors` accept a graph or a node table
///   and take only its node table: they start from its nodes but walk the whole held graph
///   (`expand_graph`, `traverse_graph`, `execute_pattern_match`, `aggregate_neighbors`). They
///   give a graph, a graph, pattern rows and a node table.
/// - `Hint` evaluates the node it hints (`hinted_node`) its own way from that node's input
///   (`apply_hint`); only `PartitionParallel` moves work onto the worker pool, whose tasks read
///   the graph and never call into Python, and the calling thread waits for them. A hint over any
///   other node is transparent.
///
/// Filters evaluate their predicate once per row (rows in order, the first error ends the
/// filter); a result that is not a boolean is `TypeMismatch` "filter predicate must evaluate to
/// bool, got {}". Errors of the input and of the table operations are returned unchanged and no
/// partial result survives. Neither the plan nor the graph is modified; no state is kept between
/// calls, so any number of evaluations may read one graph at once. The chain is walked in loops,
/// so its length is not bounded by the call stack.
Result<ExecutionValue> execute(const LogicalPlan& plan, const std::shared_ptr<const Weftnet>& graph);

/// Applies the root node of `plan` to `input`, the already evaluated value of its input, over the
/// held graph `graph`: the domain checks and the work of one step of `execute`. `Scan`, `Cache`
/// and `Hint` have no such step (an internal fault): `execute` resolves them before evaluating
/// any input.
Result<ExecutionValue> apply_node(const LogicalPlan& plan, ExecutionValue input, const Weftnet& graph);

/// The `UnsupportedOperation` carrying `message`: the form of every refusal of the executor.
WNError unsupported_plan(std::string_view message);

/// The node table an operation that starts from nodes works on: a graph's node table or a node
/// table as it is. An edge table or pattern rows fail with `UnsupportedOperation` "{operation}
/// cannot consume an edge or pattern-row domain".
Result<NodeFrame> extract_node_frontier(ExecutionValue value, std::string_view operation);

}  // namespace quivel::lazy
