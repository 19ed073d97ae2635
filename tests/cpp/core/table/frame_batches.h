#pragma once

// Arrow batches for the frame and graph tests, written as JSON column texts, and the valid
// frames of the plain ones.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <arrow/array/array_base.h>
#include <arrow/json/from_string.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"
#include "core/base/result.h"

namespace quivel::testing {

/// One column: its name, its array, and the type its schema field declares (the array's own
/// type when null, so a test can make a batch whose field and array disagree).
struct Column {
  std::string name;
  std::shared_ptr<arrow::Array> array;
  std::shared_ptr<arrow::DataType> declared = nullptr;
};

/// An array from its JSON text; a malformed text is a broken test.
inline std::shared_ptr<arrow::Array> json(const std::shared_ptr<arrow::DataType>& type, const std::string& text) {
  return arrow::json::ArrayFromJSONString(type, text).ValueOrDie();
}

inline std::shared_ptr<arrow::Array> texts(const std::string& text) { return json(arrow::utf8(), text); }
inline std::shared_ptr<arrow::Array> labels(const std::string& text) { return json(arrow::list(arrow::utf8()), text); }
inline std::shared_ptr<arrow::Array> codes(const std::string& text) { return json(arrow::int8(), text); }

/// A batch of the columns in order (names may repeat). Not validated, on purpose.
inline std::shared_ptr<arrow::RecordBatch> batch(std::vector<Column> columns) {
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  const std::int64_t rows = columns.empty() ? 0 : columns.front().array->length();
  for (auto& column : columns) {
    fields.push_back(arrow::field(column.name, column.declared ? column.declared : column.array->type()));
    arrays.push_back(std::move(column.array));
  }
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields)), rows, std::move(arrays));
}

/// Nodes with these ids and empty label lists.
inline std::shared_ptr<arrow::RecordBatch> node_batch(const std::vector<std::string>& ids) {
  std::string id_text = "[";
  std::string label_text = "[";
  for (std::size_t row = 0; row < ids.size(); ++row) {
    id_text += (row ? ", \"" : "\"") + ids[row] + "\"";
    label_text += row ? ", []" : "[]";
  }
  return batch({{"_id", texts(id_text + "]")}, {"_label", labels(label_text + "]")}});
}

/// Edges `src -> dst` of type "t" and direction 0.
inline std::shared_ptr<arrow::RecordBatch> edge_batch(const std::vector<std::pair<std::string, std::string>>& edges) {
  std::string src = "[", dst = "[", types = "[", directions = "[";
  for (std::size_t row = 0; row < edges.size(); ++row) {
    const std::string sep = row ? ", " : "";
    src += sep + "\"" + edges[row].first + "\"";
    dst += sep + "\"" + edges[row].second + "\"";
    types += sep + "\"t\"";
    directions += sep + "0";
  }
  return batch({{"_src", texts(src + "]")},
                {"_dst", texts(dst + "]")},
                {"_type", texts(types + "]")},
                {"_direction", codes(directions + "]")}});
}

/// The node table of `node_batch(ids)`.
inline NodeFrame nodes(const std::vector<std::string>& ids) {
  return NodeFrame::from_record_batch(node_batch(ids)).expect("test nodes are valid");
}

/// The edge table of `edge_batch(pairs)`.
inline EdgeFrame edges(const std::vector<std::pair<std::string, std::string>>& pairs) {
  return EdgeFrame::from_record_batch(edge_batch(pairs)).expect("test edges are valid");
}

}  // namespace quivel::testing
