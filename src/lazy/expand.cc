/*
 * Walks the held graph breadth first from a list of seed ids and turns what it met into a new
 * graph. `expand_graph_raw` gathers node local indices, edge rows and edgeless seeds into a
 * `WalkSets`, asking a `PreFilter` about each neighbour and stopping early under a limit.
 * `build_expand_result` maps those sets back to node and edge rows of the held graph and builds
 * the subgraph, and `expand_graph` chains the two. `LocalNodeRows` and `PreFilter` are created
 * inside each walk, so concurrent walks share no mutable state.
 */
#include "lazy/expand.h"

#include <algorithm>
#include <utility>

#include <arrow/array.h>
#include <arrow/record_batch.h>

#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"
#include "core/base/result.h"
#include "core/base/debug_text.h"
#include "core/graph/adjacency.h"
#include "core/graph/weftnet.h"
#include "lazy/evaluate.h"
#include "lazy/value.h"

namespace quivel::lazy {
namespace {

// The pre-filter compiled once per walk over the held graph's node table.
class PreFilter {
 public:
  // The column view is built only when there is a predicate; without one, `passes` never touches
  // it.
  PreFilter(const Weftnet& graph, const Expr* expr) : expr_(expr), rows_(graph) {
    if (expr_ != nullptr) columns_.emplace(*graph.nodes().batch(), *expr_);
  }

  // Whether the node of local index `local` passes.
  Result<bool> passes(std::uint32_t local) {
    // With no predicate, every neighbour is admitted without looking up its node row.
    if (expr_ == nullptr) return true;
    QV_ASSIGN_OR_RETURN(const auto row, rows_.row(local));
    // The column view is repointed at the neighbour's node row before each evaluation, so the
    // predicate reads that node's values.
    columns_->set_row(row);
    QV_ASSIGN_OR_RETURN(const auto value, evaluate(*expr_, *columns_));
    if (const auto* flag = value.get_if<bool>()) return *flag;
    return WNError(WNError::TypeMismatch{"node pre_filter must evaluate to bool, got " + debug_string(value)});
  }

 private:
  const Expr* expr_;
  LocalNodeRows rows_;
  std::optional<BatchColumns> columns_;
};

}  // namespace

// Each set becomes a union: entries already present here stay, and duplicates left in `other` are
// dropped with it.
void WalkSets::merge(WalkSets other) {
  isolated_starts.merge(other.isolated_starts);
  nodes.merge(other.nodes);
  edges.merge(other.edges);
}

LocalNodeRows::LocalNodeRows(const Weftnet& graph) : graph_(graph) {}

Result<std::uint32_t> LocalNodeRows::row(std::uint32_t local) {
  // Fetched on first use, so an operation that never asks costs nothing.
  if (!rows_) rows_ = graph_.local_node_rows();
  // `local` must be below the edge table's node count, because the span is indexed directly.
  const std::uint32_t row = (*rows_)[local];
  if (row == Weftnet::kNoRow) return WNError(WNError::NodeNotFound{std::string(graph_.edges().node_id_at(local))});
  return row;
}

std::vector<std::string> start_ids(const NodeFrame& nodes) {
  const auto& ids = *nodes.id_column();
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(ids.length()));
  // Null ids are skipped, so the result can be shorter than the frame.
  for (std::int64_t row = 0; row < ids.length(); ++row) {
    if (ids.IsValid(row)) out.emplace_back(ids.GetView(row));
  }
  return out;
}

Result<WalkSets> expand_graph_raw(const Weftnet& graph, std::span<const std::string> seeds,
                                  const LogicalPlan::Expand& expand, std::optional<std::uint64_t> limit) {
  const EdgeFrame& edges = graph.edges();
  // Fetched before anything else, so a missing or mistyped `_direction` column fails even for zero
  // hops or no seeds.
  QV_ASSIGN_OR_RETURN(const auto codes, edge_direction_codes(edges));
  WalkSets sets;
  // The frontier is a list in discovery order, so a limit cuts the walk the same way every run.
  std::vector<std::uint32_t> frontier;
  for (const auto& id : seeds) {
    // A seed with a local index enters the frontier once, however often it repeats. A seed that is
    // no edge endpoint is only recorded, since it has nothing to walk.
    if (const auto local = edges.node_row_idx(id)) {
      if (sets.nodes.insert(*local).second) frontier.push_back(*local);
    } else {
      sets.isolated_starts.insert(id);
    }
  }
  PreFilter pre_filter(graph, expand.pre_filter ? &*expand.pre_filter : nullptr);
  const std::span<const std::int8_t> code_values(codes->raw_values(), static_cast<std::size_t>(codes->length()));
  const auto accepts_type = [&](std::string_view type) { return edge_type_accepts(expand.edge_type, type); };
  std::vector<std::uint32_t> next;
  // Returns false to stop the walk. A refused neighbour returns true, so the walk goes on past it.
  // Example: with limit 3 and two seeds, the first admitted new neighbour brings the count to 3
  // and ends the walk.
  const auto take_edge = [&](std::uint32_t neighbor, std::uint32_t edge_row) -> Result<bool> {
    QV_ASSIGN_OR_RETURN(const bool passes, pre_filter.passes(neighbor));
    if (!passes) return true;
    // Only newly reached nodes join the next frontier, but the edge is recorded either way.
    if (sets.nodes.insert(neighbor).second) next.push_back(neighbor);
    sets.edges.insert(edge_row);
    return !limit || sets.node_count() < *limit;
  };
  // Ends early once a hop reaches no new node.
  for (std::uint32_t hop = 0; hop < expand.hops && !frontier.empty(); ++hop) {
    next.clear();
    for (const std::uint32_t node : frontier) {
      QV_ASSIGN_OR_RETURN(const bool walked_all,
                          walk_adjacent(edges, node, expand.direction, code_values, accepts_type, take_edge));
      // A stop from the limit returns at once, and the remaining frontier nodes of this hop are
      // left unwalked.
      if (!walked_all) return sets;
    }
    // The new nodes become the frontier; `next` is cleared at the start of the following hop.
    std::swap(frontier, next);
  }
  return sets;
}

Result<Weftnet> build_expand_result(const Weftnet& graph, const WalkSets& sets) {
  // Ids that are no node (an unchecked graph's dangling endpoints) keep no row; the graph
  // check below then refuses their edges.
  std::vector<std::uint32_t> node_rows;
  node_rows.reserve(sets.node_count());
  const auto keep = [&](std::string_view id) {
    if (const auto row = graph.id_to_row(id)) node_rows.push_back(*row);
  };
  for (const auto& id : sets.isolated_starts) keep(id);
  for (const std::uint32_t node : sets.nodes) keep(graph.edges().node_id_at(node));
  // Sorted so the kept nodes come in the held graph's row order, as the edges do below.
  std::sort(node_rows.begin(), node_rows.end());
  QV_ASSIGN_OR_RETURN(auto reached, graph.nodes().keep_rows(node_rows));
  std::vector<std::uint32_t> edge_rows(sets.edges.begin(), sets.edges.end());
  std::sort(edge_rows.begin(), edge_rows.end());
  QV_ASSIGN_OR_RETURN(auto walked, graph.edges().keep_rows(edge_rows));
  return Weftnet::make(std::move(reached), std::move(walked));
}

Result<Weftnet> expand_graph(const Weftnet& graph, const NodeFrame& start, const LogicalPlan::Expand& expand,
                             std::optional<std::uint64_t> limit) {
  const auto seeds = start_ids(start);
  QV_ASSIGN_OR_RETURN(const auto sets, expand_graph_raw(graph, seeds, expand, limit));
  return build_expand_result(graph, sets);
}

}  // namespace quivel::lazy
