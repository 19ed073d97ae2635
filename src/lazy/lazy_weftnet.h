#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/graph/direction.h"
#include "core/query/fwd.h"
#include "core/query/agg_expr.h"
#include "core/query/edge_type_spec.h"
#include "core/query/expr.h"
#include "core/query/optimizer/optimizer.h"
#include "core/query/pattern.h"
#include "core/query/plan.h"

namespace quivel::lazy {

/// A lazy query: a plan whose innermost node is a `Scan`, together with the graph it runs on
/// (absent for a plan over an external connector, which cannot be collected here).
///
/// Builders and collects consume the lazy graph (`&&`): a builder moves the whole plan into one
/// new node and never copies or checks anything; whatever its arguments lead to is decided when
/// the plan runs. A caller that wants to branch or collect twice takes a `copy` first. The graph
/// is shared and read-only: every lazy graph derived from one `from_graph` holds the same copy,
/// which lives as long as the last of them (or the last collect in progress). One caller at a
/// time per lazy graph; the graph may be shared between threads.
class LazyWeftnet {
 public:
  /// A lazy graph over `plan`, running on `graph` when one is given.
  LazyWeftnet(LogicalPlan plan, std::shared_ptr<const Weftnet> graph);

  /// A scan of a fresh `InMemoryConnector` (all columns) over one copy of `graph`: the frames
  /// share their Arrow buffers with it, so later changes to the caller's graph value do not reach
  /// the lazy graph.
  static LazyWeftnet from_graph(const Weftnet& graph);

  /// The same plan (its nodes are shared, O(1)) and one more reference to the same graph.
  LazyWeftnet copy() const;

  const LogicalPlan& plan() const { return plan_; }
  const std::shared_ptr<const Weftnet>& graph() const { return graph_; }

  // Builders: each wraps the plan in one new root node.
  LazyWeftnet filter_nodes(Expr predicate) &&;
  LazyWeftnet filter_edges(Expr predicate) &&;
  LazyWeftnet select_nodes(std::vector<std::string> columns) &&;
  LazyWeftnet select_edges(std::vector<std::string> columns) &&;
  /// An `Expand` without a pre-filter.
  LazyWeftnet expand(EdgeTypeSpec edge_type, std::uint32_t hops, Direction direction) &&;
  LazyWeftnet match_pattern(Pattern pattern, std::optional<Expr> where) &&;
  LazyWeftnet aggregate_neighbors(std::string edge_type, AggExpr agg) &&;
  LazyWeftnet sort(std::string by, bool descending) &&;
  LazyWeftnet limit(std::uint64_t n) &&;

  /// Optimises the plan with `options`, executes it and checks the result's domain:
  /// - `collect`: a graph, else `UnsupportedOperation` "collect() requires a graph-domain plan;
  ///   use collect_nodes() or collect_edges() for tabular domains";
  /// - `collect_nodes`: a node table, or a graph's node table, else "collect_nodes() cannot
  ///   materialize an edge-domain or pattern-row plan";
  /// - `collect_edges`: an edge table, or a graph's edge table, else "collect_edges() cannot
  ///   materialize a node-domain or pattern-row plan";
  /// - `collect_pattern_rows`: pattern rows, else "collect_pattern_rows() requires a pattern-row
  ///   domain plan".
  /// Without a graph every form fails before any pass runs with `UnsupportedOperation` "{name}
  /// requires physical planning/execution, which is not implemented yet". Executor errors are
  /// returned unchanged. The plan is consumed, not copied.
  Result<Weftnet> collect_with_options(const OptimizerOptions& options) &&;
  Result<NodeFrame> collect_nodes_with_options(const OptimizerOptions& options) &&;
  Result<EdgeFrame> collect_edges_with_options(const OptimizerOptions& options) &&;
  Result<std::shared_ptr<arrow::RecordBatch>> collect_pattern_rows_with_options(const OptimizerOptions& options) &&;

  /// The `_with_options` forms with the default options (the two pushdowns, traversal pruning
  /// and pattern expansion).
  Result<Weftnet> collect() &&;
  Result<NodeFrame> collect_nodes() &&;
  Result<EdgeFrame> collect_edges() &&;
  Result<std::shared_ptr<arrow::RecordBatch>> collect_pattern_rows() &&;

  /// The default optimizer run over the plan, which stays as it is; needs no graph.
  LogicalPlan optimized_plan() const;

  /// `format_plan(optimized_plan(), 0)`.
  std::string explain() const;

 private:
  LazyWeftnet wrap(LogicalPlan root) &&;

  LogicalPlan plan_;
  std::shared_ptr<const Weftnet> graph_;
};

/// Deeper levels are indented as far as this one, so the text of a long chain stays linear in
/// its length.
inline constexpr int kMaxPlanIndent = 64;

/// The indented text of a plan: one line per node, root first and the `Scan` last, each input
/// two spaces deeper than its parent (up to `kMaxPlanIndent` levels), starting at `depth` levels;
/// lines joined by a line feed,
/// none after the last. Node lines such as "Scan(Weftnet, node_columns=all, edge_columns=[\"w\"])",
/// "FilterNodes(<expr>)", "Expand(edge_type=Any, hops=2, direction=Out, pre_filter=None)",
/// "Sort(by=age, descending=true)", "Limit(5)"; expressions, patterns, aggregations and hints
/// in their debug text. The scan line names "Weftnet" whatever the source is.
std::string format_plan(const LogicalPlan& plan, int depth);

}  // namespace quivel::lazy
