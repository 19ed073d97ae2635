#pragma once

// Small graphs for the display tests, written as JSON column texts.

#include <string>
#include <vector>

#include "core/graph/weftnet.h"
#include "core/table/frame_batches.h"

namespace quivel::testing {

/// A graph of node columns and edge columns (reserved ones included), validated.
inline Weftnet display_graph(std::vector<Column> node_columns, std::vector<Column> edge_columns) {
  NodeFrame nodes = NodeFrame::from_record_batch(batch(std::move(node_columns))).expect("test nodes are valid");
  EdgeFrame edges = EdgeFrame::from_record_batch(batch(std::move(edge_columns))).expect("test edges are valid");
  return Weftnet::make(std::move(nodes), std::move(edges)).expect("test graph is valid");
}

/// Nodes `ids` without labels and edges `pairs` of type "t", direction 0.
inline Weftnet plain_graph(const std::vector<std::string>& ids,
                           const std::vector<std::pair<std::string, std::string>>& pairs) {
  return Weftnet::make(nodes(ids), edges(pairs)).expect("test graph is valid");
}

}  // namespace quivel::testing
