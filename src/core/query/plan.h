#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/alternative_of.h"
#include "core/graph/direction.h"
#include "core/query/fwd.h"
#include "core/query/agg_expr.h"
#include "core/query/edge_type_spec.h"
#include "core/query/expr.h"
#include "core/query/pattern.h"

namespace quivel {

/// How a partition-parallel hint splits its input: an expansion by its frontier, a pattern match
/// by its root candidates.
enum class PartitionStrategy : unsigned char { ExpandFrontier, PatternRoots };

/// The payload of a `Hint` plan node: how the executor may evaluate the hinted input.
struct PlanHint {
  /// Evaluate the input as a top-n selection.
  struct TopK {
    std::uint64_t n;
  };
  /// Evaluate the input knowing that at most n results are needed.
  struct LimitAware {
    std::uint64_t n;
  };
  /// Evaluate the input in parallel partitions.
  struct PartitionParallel {
    PartitionStrategy strategy;
  };

  using Variant = std::variant<TopK, LimitAware, PartitionParallel>;

  Variant kind;

  template <AlternativeOf<Variant> Alternative>
  PlanHint(Alternative alternative) : kind(alternative) {}
};

/// A lazy query: a strictly linear chain of plan nodes whose innermost node is a `Scan`. Every
/// other node owns its `input` (always non-null). Chains share nothing except a `Scan`'s source,
/// so a plan is move-only and copied explicitly with `deep_copy`.
///
/// Plans are values: builders and optimizer passes take a plan by value and return the rebuilt
/// one, moving the fields they keep. Node kinds that do not fit together (a `FilterEdges` over a
/// node table) form valid plans; the executor reports the mismatch.
struct LogicalPlan {
  /// Reads a lazy source. Absent column lists mean all columns; projection pushdown narrows them.
  struct Scan {
    std::shared_ptr<const Connector> source;
    std::optional<std::vector<std::string>> node_columns;
    std::optional<std::vector<std::string>> edge_columns;
  };
  /// The input, carried with the fingerprint that identifies its result.
  struct Cache {
    std::unique_ptr<LogicalPlan> input;
    std::string key;
  };
  struct Hint {
    std::unique_ptr<LogicalPlan> input;
    PlanHint hint;
  };
  struct FilterNodes {
    std::unique_ptr<LogicalPlan> input;
    Expr predicate;
  };
  struct FilterEdges {
    std::unique_ptr<LogicalPlan> input;
    Expr predicate;
  };
  struct ProjectNodes {
    std::unique_ptr<LogicalPlan> input;
    std::vector<std::string> columns;
  };
  struct ProjectEdges {
    std::unique_ptr<LogicalPlan> input;
    std::vector<std::string> columns;
  };
  /// `pre_filter` turns candidate nodes away during the expansion; set only by traversal pruning.
  struct Expand {
    std::unique_ptr<LogicalPlan> input;
    EdgeTypeSpec edge_type;
    std::uint32_t hops;
    Direction direction;
    std::optional<Expr> pre_filter;
  };
  /// A multi-step traversal along pattern steps.
  struct Traverse {
    std::unique_ptr<LogicalPlan> input;
    std::vector<PatternStep> steps;
  };
  struct PatternMatch {
    std::unique_ptr<LogicalPlan> input;
    Pattern pattern;
    std::optional<Expr> where;
  };
  /// Aggregates over the neighbours reached by edges of the one type `edge_type`.
  struct AggregateNeighbors {
    std::unique_ptr<LogicalPlan> input;
    std::string edge_type;
    AggExpr agg;
  };
  struct Sort {
    std::unique_ptr<LogicalPlan> input;
    std::string by;
    bool descending;
  };
  struct Limit {
    std::unique_ptr<LogicalPlan> input;
    std::uint64_t n;
  };

  using Variant = std::variant<Scan, Cache, Hint, FilterNodes, FilterEdges, ProjectNodes, ProjectEdges,
                               Expand, Traverse, PatternMatch, AggregateNeighbors, Sort, Limit>;

  Variant node;

  template <AlternativeOf<Variant> Alternative>
  LogicalPlan(Alternative alternative) : node(std::move(alternative)) {}

  LogicalPlan(LogicalPlan&&) noexcept = default;
  LogicalPlan& operator=(LogicalPlan&&) noexcept = default;
  LogicalPlan(const LogicalPlan&) = delete;
  LogicalPlan& operator=(const LogicalPlan&) = delete;

  /// Copies every node of the chain with its texts, lists, expressions, aggregation, pattern and
  /// optional values. The `Scan`'s source is shared: the copy holds one more reference to it.
  LogicalPlan deep_copy() const;

  /// The plan this node applies to; nullptr for a `Scan`.
  const LogicalPlan* input() const;
  /// The owning slot of the input, for rewrites that replace it; nullptr for a `Scan`.
  std::unique_ptr<LogicalPlan>* mutable_input();

  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&node);
  }
  template <class Alternative>
  Alternative* get_if() {
    return std::get_if<Alternative>(&node);
  }
};

/// `ExpandFrontier` or `PatternRoots`.
void debug_append(std::string& out, PartitionStrategy strategy);
/// `TopK { n: 10 }`, `LimitAware { n: 5 }`, `PartitionParallel { strategy: ExpandFrontier }`.
void debug_append(std::string& out, const PlanHint& hint);

}  // namespace quivel
