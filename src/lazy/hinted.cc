/*
 * Evaluates a plan node under a hint with its own strategy. `hinted_node` decides whether a hint
 * applies to its input node, and `apply_hint` dispatches on the hint kind. `top_k` runs a bounded
 * sort, and `limit_aware` runs an expansion or traversal capped by a node count.
 * `partition_parallel` splits expansion seeds into chunks walked on the TBB pool, then merges
 * their `WalkSets` before building one graph. `apply_hint` requires that `hinted_node` found a
 * node.
 */
#include "lazy/hinted.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <arrow/record_batch.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "core/base/overloaded.h"
#include "core/query/plan.h"
#include "core/base/result.h"
#include "core/graph/weftnet.h"
#include "lazy/executor.h"
#include "lazy/expand.h"
#include "lazy/sort_and_limit.h"
#include "lazy/traverse.h"

namespace quivel::lazy {

std::size_t partition_chunk_size(std::size_t seeds, std::size_t threads) {
  // Example: 10 seeds over 4 threads gives chunks of 3 (sizes 3, 3, 3 and 1). 7 seeds over 4
  // threads is fewer than two per thread and gives 0, as do 0 threads.
  if (threads == 0 || seeds < 2 * threads) return 0;
  return (seeds + threads - 1) / threads;
}

namespace {

Result<ExecutionValue> top_k(const LogicalPlan::Sort& sort, ExecutionValue input, std::uint64_t n) {
  if (const auto* nodes = input.get_if<ExecutionValue::Nodes>()) {
    // A limit of `n` keeps only the first `n` sorted rows, with the ordering and errors of the
    // full sort.
    QV_ASSIGN_OR_RETURN(auto frame, sort_nodes(nodes->frame, sort.by, sort.descending, n));
    return ExecutionValue::Nodes{std::move(frame)};
  }
  if (const auto* edges = input.get_if<ExecutionValue::Edges>()) {
    QV_ASSIGN_OR_RETURN(auto frame, sort_edges(edges->frame, sort.by, sort.descending, n));
    return ExecutionValue::Edges{std::move(frame)};
  }
  return unsupported_plan("TopK Sort requires a node or edge domain, not a graph or pattern-row domain");
}

Result<ExecutionValue> limit_aware(const LogicalPlan& hinted, ExecutionValue input, const Weftnet& graph,
                                   std::uint64_t n) {
  if (const auto* expand = hinted.get_if<LogicalPlan::Expand>()) {
    QV_ASSIGN_OR_RETURN(const auto frontier, extract_node_frontier(std::move(input), "LimitAware Expand"));
    QV_ASSIGN_OR_RETURN(auto expanded, expand_graph(graph, frontier, *expand, n));
    return ExecutionValue::Graph{std::move(expanded)};
  }
  // `hinted_node` admits only an `Expand` or a `Traverse` under `LimitAware`, so any node past the
  // check above is a `Traverse`.
  const auto& traverse = *hinted.get_if<LogicalPlan::Traverse>();
  QV_ASSIGN_OR_RETURN(const auto frontier, extract_node_frontier(std::move(input), "LimitAware Traverse"));
  QV_ASSIGN_OR_RETURN(auto traversed, traverse_graph(graph, frontier, traverse.steps, n));
  return ExecutionValue::Graph{std::move(traversed)};
}

Result<ExecutionValue> partition_parallel(const LogicalPlan::Expand& expand, ExecutionValue input,
                                          const Weftnet& graph) {
  QV_ASSIGN_OR_RETURN(const auto frontier, extract_node_frontier(std::move(input), "PartitionParallel Expand"));
  const auto seeds = start_ids(frontier);
  const std::size_t chunk = partition_chunk_size(
      seeds.size(), static_cast<std::size_t>(oneapi::tbb::this_task_arena::max_concurrency()));
  // Too few seeds to split, so the plain serial expansion runs on the calling thread.
  if (chunk == 0) {
    QV_ASSIGN_OR_RETURN(auto expanded, expand_graph(graph, frontier, expand, std::nullopt));
    return ExecutionValue::Graph{std::move(expanded)};
  }
  const std::size_t chunks = (seeds.size() + chunk - 1) / chunk;
  // Each task writes only its own slot; the calling thread reads them after the loop has joined.
  std::vector<std::optional<Result<WalkSets>>> walks(chunks);
  const std::span<const std::string> all(seeds);
  oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const auto& range) {
    for (std::size_t index = range.begin(); index != range.end(); ++index) {
      // The last chunk takes what is left: with 10 seeds in chunks of 3, index 3 covers one seed.
      const auto part = all.subspan(index * chunk, std::min(chunk, seeds.size() - index * chunk));
      walks[index].emplace(expand_graph_raw(graph, part, expand, std::nullopt));
    }
  });
  WalkSets merged;
  // Every slot is filled once `parallel_for` returns. Scanning in chunk order returns the first
  // failing chunk's error, whatever order the tasks finished in.
  for (auto& walk : walks) {
    if (!walk->ok()) return walk->error();
    // The union of the chunks' sets equals the serial walk's sets because no limit cuts any chunk;
    // a seed repeated across chunks is kept once.
    merged.merge(std::move(*walk).value());
  }
  QV_ASSIGN_OR_RETURN(auto expanded, build_expand_result(graph, merged));
  return ExecutionValue::Graph{std::move(expanded)};
}

}  // namespace

const LogicalPlan* hinted_node(const LogicalPlan::Hint& hint) {
  const LogicalPlan& input = *hint.input;
  const bool hinted = std::visit(
      Overloaded{
          [&](const PlanHint::TopK&) { return input.get_if<LogicalPlan::Sort>() != nullptr; },
          [&](const PlanHint::LimitAware&) {
            return input.get_if<LogicalPlan::Expand>() != nullptr || input.get_if<LogicalPlan::Traverse>() != nullptr;
          },
          [&](const PlanHint::PartitionParallel&) { return input.get_if<LogicalPlan::Expand>() != nullptr; },
      },
      hint.hint.kind);
  return hinted ? &input : nullptr;
}

Result<ExecutionValue> apply_hint(const LogicalPlan::Hint& hint, ExecutionValue input, const Weftnet& graph) {
  const LogicalPlan* hinted = hinted_node(hint);
  // Callers must resolve transparent hints through `hinted_node` first, so reaching here with none
  // is an internal fault.
  QV_CHECK(hinted != nullptr, "a transparent hint applied");
  return std::visit(
      Overloaded{
          [&](const PlanHint::TopK& top) { return top_k(*hinted->get_if<LogicalPlan::Sort>(), std::move(input), top.n); },
          [&](const PlanHint::LimitAware& limit) { return limit_aware(*hinted, std::move(input), graph, limit.n); },
          [&](const PlanHint::PartitionParallel&) {
            return partition_parallel(*hinted->get_if<LogicalPlan::Expand>(), std::move(input), graph);
          },
      },
      hint.hint.kind);
}

}  // namespace quivel::lazy
