#pragma once

// Small graphs for the algorithm tests: node ids, edges with optional types and extra edge
// columns, and readers of a result table's value column.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <arrow/array/array_primitive.h>
#include <arrow/record_batch.h>

#include "core/graph/weftnet.h"
#include "core/table/frame_batches.h"

namespace quivel::testing {

using Ids = std::vector<std::string>;
using Edges = std::vector<std::pair<std::string, std::string>>;

/// A graph of `ids` and `edge_list` (type "t" unless `types` gives one per edge), with `extra`
/// edge columns appended.
inline Weftnet graph_of(const Ids& ids, const Edges& edge_list, std::vector<Column> extra = {},
                        const std::vector<std::string>& types = {}) {
  const auto base = edge_batch(edge_list);
  std::vector<Column> columns;
  for (int i = 0; i < base->num_columns(); ++i) columns.push_back({base->schema()->field(i)->name(), base->column(i)});
  if (!types.empty()) {
    std::string text = "[";
    for (std::size_t i = 0; i < types.size(); ++i) text += (i ? ", \"" : "\"") + types[i] + "\"";
    columns[2].array = texts(text + "]");
  }
  for (auto& column : extra) columns.push_back(std::move(column));
  auto edge_table = EdgeFrame::from_record_batch(batch(std::move(columns))).expect("test edges are valid");
  return Weftnet::make(nodes(ids), std::move(edge_table)).expect("test graph is valid");
}

/// An edge column "w" of Float64 values written as JSON.
inline Column weights(const std::string& text) { return {"w", json(arrow::float64(), text)}; }

template <class ArrowType>
std::vector<typename ArrowType::c_type> values_of(const NodeFrame& table, const std::string& column) {
  const auto& array = static_cast<const arrow::NumericArray<ArrowType>&>(*table.column(column));
  return {array.raw_values(), array.raw_values() + array.length()};
}

}  // namespace quivel::testing
