#pragma once

// A small graph with nullable user columns of every readable type (and one unreadable), the
// texts that tests compare executor results by, and a shorthand for lazy graphs over it.

#include <memory>
#include <string>
#include <vector>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/table/edge_frame.h"
#include "core/table/frame_batches.h"
#include "core/table/node_frame.h"
#include "core/base/overloaded.h"
#include "core/base/result.h"
#include "core/graph/weftnet.h"
#include "lazy/executor.h"
#include "lazy/lazy_weftnet.h"

namespace quivel::lazy::fixture {

using quivel::testing::batch;
using quivel::testing::codes;
using quivel::testing::json;
using quivel::testing::labels;
using quivel::testing::texts;

/// Nodes a..f: age Int64, score Float64 (with NaN), name Utf8, flag Boolean, small Int32, each
/// with one null. Edges a->b, b->c, c->d, a->d, e->a, d->f with an Int64 weight (one null).
inline Weftnet people() {
  auto nodes = batch({{"_id", texts(R"(["a", "b", "c", "d", "e", "f"])")},
                      {"_label", labels(R"([["P"], ["P"], ["C"], ["P", "C"], [], ["P"]])")},
                      {"age", json(arrow::int64(), "[30, null, 25, 30, 41, 19]")},
                      {"score", json(arrow::float64(), "[1.5, NaN, null, -2.0, 1.5, 0.0]")},
                      {"name", texts(R"(["ann", "bob", null, "dan", "eve", "fay"])")},
                      {"flag", json(arrow::boolean(), "[true, false, null, true, false, true]")},
                      {"small", json(arrow::int32(), "[1, null, 3, 4, 5, 6]")}});
  auto edges = batch({{"_src", texts(R"(["a", "b", "c", "a", "e", "d"])")},
                      {"_dst", texts(R"(["b", "c", "d", "d", "a", "f"])")},
                      {"_type", texts(R"(["KNOWS", "KNOWS", "LIKES", "KNOWS", "LIKES", "KNOWS"])")},
                      {"_direction", codes("[0, 0, 0, 0, 0, 0]")},
                      {"weight", json(arrow::int64(), "[1, null, 3, 2, 5, 1]")}});
  return Weftnet::make(NodeFrame::from_record_batch(nodes).expect("fixture nodes"),
                       EdgeFrame::from_record_batch(edges).expect("fixture edges"))
      .expect("fixture graph");
}

inline LazyWeftnet lazy_people() { return LazyWeftnet::from_graph(people()); }

inline std::vector<std::string> column_texts(const arrow::Array& column) {
  const auto& strings = static_cast<const arrow::StringArray&>(column);
  std::vector<std::string> out;
  for (std::int64_t row = 0; row < strings.length(); ++row) out.emplace_back(strings.GetView(row));
  return out;
}

/// The node ids in row order.
inline std::vector<std::string> ids(const NodeFrame& nodes) { return column_texts(*nodes.column("_id")); }

/// The edges as "src->dst" in row order.
inline std::vector<std::string> arrows(const EdgeFrame& edges) {
  const auto sources = column_texts(*edges.column("_src"));
  const auto targets = column_texts(*edges.column("_dst"));
  std::vector<std::string> out;
  for (std::size_t row = 0; row < sources.size(); ++row) out.push_back(sources[row] + "->" + targets[row]);
  return out;
}

/// The domain and full contents of an outcome, or the error's message: equal texts mean equal
/// results, column types, schemas and row order included.
inline std::string render(const Result<ExecutionValue>& outcome) {
  if (!outcome.ok()) return "error: " + outcome.error().message();
  return std::visit(Overloaded{
                        [](const ExecutionValue::Graph& graph) {
                          return "graph\n" + graph.graph.nodes().batch()->ToString() +
                                 graph.graph.edges().batch()->ToString();
                        },
                        [](const ExecutionValue::Nodes& nodes) { return "nodes\n" + nodes.frame.batch()->ToString(); },
                        [](const ExecutionValue::Edges& edges) { return "edges\n" + edges.frame.batch()->ToString(); },
                        [](const ExecutionValue::PatternRows& rows) { return "pattern rows\n" + rows.batch->ToString(); },
                    },
                    outcome.value().data);
}

}  // namespace quivel::lazy::fixture
