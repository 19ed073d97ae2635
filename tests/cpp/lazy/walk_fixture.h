#pragma once

// Small graphs written as edge lists, and compact texts of the graphs, pattern rows and node
// tables that walks produce, so expected results read as one line.

#include <memory>
#include <string>
#include <vector>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/scalar.h>
#include <arrow/type.h>

#include "core/table/edge_frame.h"
#include "core/table/frame_batches.h"
#include "core/table/node_frame.h"
#include "core/base/result.h"
#include "core/graph/weftnet.h"

namespace quivel::lazy::walk_fixture {

using quivel::testing::batch;
using quivel::testing::codes;
using quivel::testing::json;
using quivel::testing::labels;
using quivel::testing::texts;

struct EdgeSpec {
  std::string src, dst, type = "T";
  int code = 0;
};

inline std::string json_texts(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += i ? ", \"" : "\"";
    out += values[i];
    out += '"';
  }
  out += ']';
  return out;
}

/// Nodes with these ids, each labelled ["N"], with an Int64
/// `age` equal to ten times the row; edges in order with an Int64 `w` equal to the row + 1.
/// `valid` = false builds the edge table unchecked (codes outside 0 to 3 allowed).
inline Weftnet graph_of(const std::vector<std::string>& ids, const std::vector<EdgeSpec>& edges, bool valid = true) {
  std::string label_text = "[", ages = "[";
  for (std::size_t row = 0; row < ids.size(); ++row) {
    label_text += row ? ", [\"N\"]" : "[\"N\"]";
    ages += row ? ", " : "";
    ages += std::to_string(row * 10);
  }
  std::vector<std::string> src, dst, type;
  std::string code_text = "[", weights = "[";
  for (std::size_t row = 0; row < edges.size(); ++row) {
    src.push_back(edges[row].src);
    dst.push_back(edges[row].dst);
    type.push_back(edges[row].type);
    code_text += row ? ", " : "";
    code_text += std::to_string(edges[row].code);
    weights += row ? ", " : "";
    weights += std::to_string(row + 1);
  }
  auto nodes = NodeFrame::from_record_batch(batch({{"_id", texts(json_texts(ids))},
                                                   {"_label", labels(label_text + "]")},
                                                   {"age", json(arrow::int64(), ages + "]")}}))
                   .expect("walk fixture nodes");
  auto edge_batch = batch({{"_src", texts(json_texts(src))},
                           {"_dst", texts(json_texts(dst))},
                           {"_type", texts(json_texts(type))},
                           {"_direction", codes(code_text + "]")},
                           {"w", json(arrow::int64(), weights + "]")}});
  auto edge_frame = valid ? EdgeFrame::from_record_batch(edge_batch).expect("walk fixture edges")
                          : EdgeFrame::from_valid_batch(edge_batch);
  return Weftnet::make(std::move(nodes), std::move(edge_frame)).expect("walk fixture graph");
}

/// The node table of `graph` restricted to `ids`, in the order listed (duplicates kept).
inline NodeFrame seeds(const Weftnet& graph, const std::vector<std::string>& ids) {
  std::vector<std::uint32_t> rows;
  for (const auto& id : ids) rows.push_back(*graph.id_to_row(id));
  return NodeFrame::from_valid_batch(graph.nodes().gather_rows(rows).expect("seed rows"));
}

/// "a,b | a>b:T,b>a:T": node ids in row order, then edges in row order.
inline std::string summary(const Weftnet& graph) {
  std::string out;
  for (std::uint32_t row = 0; row < graph.node_count(); ++row) {
    out += row ? "," : "";
    out += graph.row_to_id(row);
  }
  out += " |";
  const auto& edges = *graph.edges().batch();
  const auto& src = static_cast<const arrow::StringArray&>(*edges.GetColumnByName("_src"));
  const auto& dst = static_cast<const arrow::StringArray&>(*edges.GetColumnByName("_dst"));
  for (std::int64_t row = 0; row < edges.num_rows(); ++row) {
    out += row ? "," : " ";
    out += src.GetView(row);
    out += '>';
    out += dst.GetView(row);
  }
  return out;
}

inline std::string summary(const Result<Weftnet>& graph) {
  return graph.ok() ? summary(graph.value()) : "error: " + graph.error().message();
}

/// One text per row: the cells of `columns` joined by spaces ("null" for nulls).
inline std::vector<std::string> rows_of(const arrow::RecordBatch& rows, const std::vector<std::string>& columns) {
  std::vector<std::string> out;
  for (std::int64_t row = 0; row < rows.num_rows(); ++row) {
    std::string line;
    for (const auto& name : columns) {
      const auto column = rows.GetColumnByName(name);
      line += line.empty() ? "" : " ";
      line += column ? column->GetScalar(row).ValueOrDie()->ToString() : "?";
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace quivel::lazy::walk_fixture
