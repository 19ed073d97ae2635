#include "core/query/plan.h"

#include "core/base/debug_text.h"
#include "core/base/overloaded.h"

namespace quivel {
namespace {

std::unique_ptr<LogicalPlan> copy_input(const std::unique_ptr<LogicalPlan>& input) {
  return std::make_unique<LogicalPlan>(input->deep_copy());
}

std::optional<Expr> copy_optional(const std::optional<Expr>& expr) {
  if (!expr) return std::nullopt;
  return expr->deep_copy();
}

}  // namespace

LogicalPlan LogicalPlan::deep_copy() const {
  return std::visit(
      Overloaded{
          [](const Scan& scan) -> LogicalPlan { return Scan{scan.source, scan.node_columns, scan.edge_columns}; },
          [](const Cache& cache) -> LogicalPlan { return Cache{copy_input(cache.input), cache.key}; },
          [](const Hint& hint) -> LogicalPlan { return Hint{copy_input(hint.input), hint.hint}; },
          [](const FilterNodes& filter) -> LogicalPlan {
            return FilterNodes{copy_input(filter.input), filter.predicate.deep_copy()};
          },
          [](const FilterEdges& filter) -> LogicalPlan {
            return FilterEdges{copy_input(filter.input), filter.predicate.deep_copy()};
          },
          [](const ProjectNodes& project) -> LogicalPlan {
            return ProjectNodes{copy_input(project.input), project.columns};
          },
          [](const ProjectEdges& project) -> LogicalPlan {
            return ProjectEdges{copy_input(project.input), project.columns};
          },
          [](const Expand& expand) -> LogicalPlan {
            return Expand{copy_input(expand.input), expand.edge_type, expand.hops, expand.direction,
                          copy_optional(expand.pre_filter)};
          },
          [](const Traverse& traverse) -> LogicalPlan { return Traverse{copy_input(traverse.input), traverse.steps}; },
          [](const PatternMatch& match) -> LogicalPlan {
            return PatternMatch{copy_input(match.input), match.pattern, copy_optional(match.where)};
          },
          [](const AggregateNeighbors& aggregate) -> LogicalPlan {
            return AggregateNeighbors{copy_input(aggregate.input), aggregate.edge_type, aggregate.agg.deep_copy()};
          },
          [](const Sort& sort) -> LogicalPlan { return Sort{copy_input(sort.input), sort.by, sort.descending}; },
          [](const Limit& limit) -> LogicalPlan { return Limit{copy_input(limit.input), limit.n}; },
      },
      node);
}

const LogicalPlan* LogicalPlan::input() const {
  return std::visit(Overloaded{
                        [](const Scan&) -> const LogicalPlan* { return nullptr; },
                        [](const auto& wrapper) -> const LogicalPlan* { return wrapper.input.get(); },
                    },
                    node);
}

std::unique_ptr<LogicalPlan>* LogicalPlan::mutable_input() {
  return std::visit(Overloaded{
                        [](Scan&) -> std::unique_ptr<LogicalPlan>* { return nullptr; },
                        [](auto& wrapper) -> std::unique_ptr<LogicalPlan>* { return &wrapper.input; },
                    },
                    node);
}

void debug_append(std::string& out, PartitionStrategy strategy) {
  out += strategy == PartitionStrategy::ExpandFrontier ? "ExpandFrontier" : "PatternRoots";
}

void debug_append(std::string& out, const PlanHint& hint) {
  std::visit(Overloaded{
                 [&](PlanHint::TopK top) { DebugRecord(out, "TopK").field("n", top.n).close(); },
                 [&](PlanHint::LimitAware aware) { DebugRecord(out, "LimitAware").field("n", aware.n).close(); },
                 [&](PlanHint::PartitionParallel parallel) {
                   DebugRecord(out, "PartitionParallel").field("strategy", parallel.strategy).close();
                 },
             },
             hint.kind);
}

}  // namespace quivel
