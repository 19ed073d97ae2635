#include "lazy/expand.h"

#include <algorithm>
#include <utility>

#include <arrow/array.h>
#include <arrow/record_batch.h>

#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"
#include "core/base/result.h"
#include "core/base/debug_text.h"
#include "core/graph/weftnet.h"
#include "lazy/evaluate.h"
#include "lazy/value.h"

namespace quivel::lazy {
namespace {

Result<std::shared_ptr<arrow::Int8Array>> direction_codes(const EdgeFrame& edges) {
  auto column = edges.column("_direction");
  if (!column) return WNError(WNError::MissingReservedColumn{"_direction"});
  if (column->type_id() != arrow::Type::INT8) {
    return WNError(WNError::ReservedColumnType{"_direction", "Int8", "non-Int8 array"});
  }
  return std::static_pointer_cast<arrow::Int8Array>(std::move(column));
}

// Whether an expansion in `direction` follows an edge stored with `code`: `Out` takes outgoing
// edges coded out or both, `In` takes incoming edges coded anything but none.
Result<bool> direction_admits(Direction direction, std::int8_t code) {
  if (code < 0 || code > 3) return WNError(WNError::InvalidDirection{code});
  if (direction == Direction::Out) return code == 0 || code == 2;
  return code != 3;
}

// The pre-filter compiled once per walk over the held graph's node table.
class PreFilter {
 public:
  PreFilter(const Weftnet& graph, const Expr* expr) : expr_(expr), rows_(graph) {
    if (expr_ != nullptr) columns_.emplace(*graph.nodes().batch(), *expr_);
  }

  // Whether the node of local index `local` passes.
  Result<bool> passes(std::uint32_t local) {
    if (expr_ == nullptr) return true;
    QV_ASSIGN_OR_RETURN(const auto row, rows_.row(local));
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

void WalkSets::merge(WalkSets other) {
  isolated_starts.merge(other.isolated_starts);
  nodes.merge(other.nodes);
  edges.merge(other.edges);
}

LocalNodeRows::LocalNodeRows(const Weftnet& graph) : graph_(graph) {}

Result<std::uint32_t> LocalNodeRows::row(std::uint32_t local) {
  // Sized on first use, so an operation that never asks costs nothing.
  if (rows_.empty()) rows_.assign(graph_.edges().node_count(), kUnknown);
  std::uint32_t& known = rows_[local];
  if (known != kUnknown) return known;
  const auto id = graph_.edges().node_id_at(local);
  const auto row = graph_.id_to_row(id);
  if (!row) return WNError(WNError::NodeNotFound{std::string(id)});
  known = *row;
  return known;
}

std::vector<std::string> start_ids(const NodeFrame& nodes) {
  const auto& ids = *nodes.id_column();
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(ids.length()));
  for (std::int64_t row = 0; row < ids.length(); ++row) {
    if (ids.IsValid(row)) out.emplace_back(ids.GetView(row));
  }
  return out;
}

Result<WalkSets> expand_graph_raw(const Weftnet& graph, std::span<const std::string> seeds,
                                  const LogicalPlan::Expand& expand, std::optional<std::uint64_t> limit) {
  const EdgeFrame& edges = graph.edges();
  QV_ASSIGN_OR_RETURN(const auto codes, direction_codes(edges));
  WalkSets sets;
  // The frontier is a list in discovery order, so a limit cuts the walk the same way every run.
  std::vector<std::uint32_t> frontier;
  for (const auto& id : seeds) {
    if (const auto local = edges.node_row_idx(id)) {
      if (sets.nodes.insert(*local).second) frontier.push_back(*local);
    } else {
      sets.isolated_starts.insert(id);
    }
  }
  const bool reads_codes = expand.direction == Direction::Out || expand.direction == Direction::In;
  PreFilter pre_filter(graph, expand.pre_filter ? &*expand.pre_filter : nullptr);
  std::vector<std::uint32_t> next;
  for (std::uint32_t hop = 0; hop < expand.hops && !frontier.empty(); ++hop) {
    next.clear();
    for (const std::uint32_t node : frontier) {
      for (const auto& pairs : adjacent_pairs(edges, node, expand.direction)) {
        for (std::size_t i = 0; i < pairs.neighbors.size(); ++i) {
          const std::uint32_t edge_row = pairs.edge_ids[i];
          if (reads_codes) {
            QV_ASSIGN_OR_RETURN(const bool admitted, direction_admits(expand.direction, codes->Value(edge_row)));
            if (!admitted) continue;
          }
          if (!edge_type_accepts(expand.edge_type, edges.edge_type_at(edge_row))) continue;
          const std::uint32_t neighbor = pairs.neighbors[i];
          QV_ASSIGN_OR_RETURN(const bool passes, pre_filter.passes(neighbor));
          if (!passes) continue;
          if (sets.nodes.insert(neighbor).second) next.push_back(neighbor);
          sets.edges.insert(edge_row);
          if (limit && sets.node_count() >= *limit) return sets;
        }
      }
    }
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
