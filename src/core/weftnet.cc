/*
 * Builds graphs from a node table and an edge table and checks that each edge endpoint is a node
 * id. `make` builds the graph and then validates it, while `make_unchecked` only builds it.
 * Validation first looks up each distinct endpoint id once and walks the edge rows only when some
 * id is unknown, to name the first offending row.
 */
#include "core/weftnet.h"

#include <string>

#include <arrow/array/array_binary.h>

#include "core/result.h"

namespace quivel {

Weftnet::Weftnet(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema)
    : nodes_(std::move(nodes)), edges_(std::move(edges)), schema_(std::move(schema)) {}

Result<Weftnet> Weftnet::make(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema) {
  Weftnet graph(std::move(nodes), std::move(edges), std::move(schema));
  // The graph is built before the check because validation reads its members.
  QV_TRY(graph.validate_edge_endpoints());
  return graph;
}

Weftnet Weftnet::make_unchecked(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema) {
  return Weftnet(std::move(nodes), std::move(edges), std::move(schema));
}

Result<void> Weftnet::validate_edge_endpoints() const {
  // Both columns are fetched before the fast check, so a missing or non-Utf8 `_src` or `_dst`
  // fails even when every id is known.
  QV_ASSIGN_OR_RETURN(const auto src, edge_string_column(edges_, "_src"));
  QV_ASSIGN_OR_RETURN(const auto dst, edge_string_column(edges_, "_dst"));
  const auto known = [&](std::string_view id) { return nodes_.row_index(id).has_value(); };

  // Each distinct endpoint is looked up once; the rows are walked only to name the first edge
  // with an unknown endpoint.
  bool all_known = true;
  // The loop ends at the first unknown id. Example: 1000 edges among 50 distinct endpoints cost at
  // most 50 lookups.
  for (std::uint32_t local = 0; local < edges_.node_count() && all_known; ++local) {
    all_known = known(edges_.node_id_at(local));
  }
  if (all_known) return {};
  // Row order decides which dangling edge is named, not the order of local indexes.
  for (std::uint32_t row = 0; row < edges_.num_rows(); ++row) {
    const std::string_view source = src->GetView(row);
    const std::string_view destination = dst->GetView(row);
    if (!known(source) || !known(destination)) {
      return WNError(WNError::DanglingEdge{std::string(source), std::string(destination)});
    }
  }
  return {};
}

Result<std::shared_ptr<arrow::StringArray>> edge_string_column(const EdgeFrame& edges, std::string_view name) {
  const auto column = edges.column(name);
  if (!column) return WNError(WNError::MissingReservedColumn{std::string(name)});
  // Any array that is not a StringArray gives null here and is refused as the wrong type.
  auto texts = std::dynamic_pointer_cast<arrow::StringArray>(column);
  if (!texts) return WNError(WNError::ReservedColumnType{std::string(name), "Utf8", "non-Utf8 array"});
  return texts;
}

}  // namespace quivel
