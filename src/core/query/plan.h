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

struct LogicalPlan;

/// The input of a plan node. Nodes never change once built, so plans share their inputs: a
/// builder call wraps the plan it extends without copying it.
using PlanPtr = std::shared_ptr<const LogicalPlan>;

/// A lazy query: a strictly linear chain of plan nodes whose innermost node is a `Scan`. Every
/// other node holds its `input` (always non-null), shared with any other plan built on it.
/// Copying a plan copies its outermost node only; the expressions in it are shared as well.
///
/// Plans are values: builders and optimizer passes take a plan by value and return the rebuilt
/// one. Every walk over a chain is a loop, so a chain of any length is safe to build, optimize,
/// run and free. Node kinds that do not fit together (a `FilterEdges` over a node table) form
/// valid plans; the executor reports the mismatch.
struct LogicalPlan {
  /// Reads a lazy source. Absent column lists mean all columns; projection pushdown narrows them.
  struct Scan {
    std::shared_ptr<const Connector> source;
    std::optional<std::vector<std::string>> node_columns;
    std::optional<std::vector<std::string>> edge_columns;
  };
  /// The input, carried with the fingerprint that identifies its result.
  struct Cache {
    PlanPtr input;
    std::string key;
  };
  struct Hint {
    PlanPtr input;
    PlanHint hint;
  };
  struct FilterNodes {
    PlanPtr input;
    Expr predicate;
  };
  struct FilterEdges {
    PlanPtr input;
    Expr predicate;
  };
  struct ProjectNodes {
    PlanPtr input;
    std::vector<std::string> columns;
  };
  struct ProjectEdges {
    PlanPtr input;
    std::vector<std::string> columns;
  };
  /// `pre_filter` turns candidate nodes away during the expansion; set only by traversal pruning.
  struct Expand {
    PlanPtr input;
    EdgeTypeSpec edge_type;
    std::uint32_t hops;
    Direction direction;
    std::optional<Expr> pre_filter;
  };
  /// A multi-step traversal along pattern steps.
  struct Traverse {
    PlanPtr input;
    std::vector<PatternStep> steps;
  };
  struct PatternMatch {
    PlanPtr input;
    Pattern pattern;
    std::optional<Expr> where;
  };
  /// Aggregates over the neighbours reached by edges of the one type `edge_type`.
  struct AggregateNeighbors {
    PlanPtr input;
    std::string edge_type;
    AggExpr agg;
  };
  struct Sort {
    PlanPtr input;
    std::string by;
    bool descending;
  };
  struct Limit {
    PlanPtr input;
    std::uint64_t n;
  };

  using Variant = std::variant<Scan, Cache, Hint, FilterNodes, FilterEdges, ProjectNodes, ProjectEdges,
                               Expand, Traverse, PatternMatch, AggregateNeighbors, Sort, Limit>;

  Variant node;

  template <AlternativeOf<Variant> Alternative>
  LogicalPlan(Alternative alternative) : node(std::move(alternative)) {}

  LogicalPlan(const LogicalPlan&) = default;
  LogicalPlan(LogicalPlan&&) noexcept = default;
  LogicalPlan& operator=(const LogicalPlan&) = default;
  LogicalPlan& operator=(LogicalPlan&&) noexcept = default;
  /// Frees the inputs this node alone holds in a loop, not one nested destructor per node.
  ~LogicalPlan();

  /// The plan this node applies to; nullptr for a `Scan`.
  const LogicalPlan* input() const;
  /// The shared input; null for a `Scan`.
  const PlanPtr& shared_input() const;
  /// This node over `input` instead of its own; every other field is kept. A `Scan` has no
  /// input to replace (InternalFault).
  LogicalPlan with_input(PlanPtr input) const;

  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&node);
  }
  template <class Alternative>
  Alternative* get_if() {
    return std::get_if<Alternative>(&node);
  }
};

/// The plan as the shared input of a new node.
PlanPtr shared_plan(LogicalPlan plan);

/// The nodes of the chain from `plan` (first) to its `Scan` (last).
std::vector<const LogicalPlan*> plan_chain(const LogicalPlan& plan);

/// `ExpandFrontier` or `PatternRoots`.
void debug_append(std::string& out, PartitionStrategy strategy);
/// `TopK { n: 10 }`, `LimitAware { n: 5 }`, `PartitionParallel { strategy: ExpandFrontier }`.
void debug_append(std::string& out, const PlanHint& hint);

}  // namespace quivel
