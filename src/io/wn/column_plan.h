#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/schema/wn_value.h"
#include "io/fwd.h"

namespace quivel::io {

/// One property column of a table read from `.wn` text.
struct ColumnPlan {
  std::string name;
  std::shared_ptr<arrow::DataType> data_type;
  bool nullable = false;
};

/// The property columns of the node declarations, in order of first appearance (each
/// declaration's keys in key order). A column's type is merged from its non-null values; only a
/// column without any takes the type its node labels declare (when every declaration of the
/// field agrees and every label resolves), else `CannotInferType`. Nullable when some
/// declaration lacks the key or holds null. The first failing column, in plan order, fails the
/// whole plan. One pass over the properties.
Result<std::vector<ColumnPlan>> infer_node_columns(const ParsedWnDocument& document);
/// The same over the edge records, with the edge types' declared fields.
Result<std::vector<ColumnPlan>> infer_edge_columns(const ParsedWnDocument& document);

/// The Arrow type of one value: Utf8, Int64, Float64, Boolean, Date32, Timestamp(us), or a list
/// of the merged type of its non-null items (`CannotInferType` when it has none). An object is
/// `UnsupportedOperation`. `column` only names the column in errors.
Result<std::shared_ptr<arrow::DataType>> infer_value_type(const WNValue& value, std::string_view column);

/// The common type of two inferred types: equal types, Null with anything, Int64 with Float64,
/// lists item by item; else `TypeInferenceFailed` "cannot merge inferred types {} and {}".
Result<std::shared_ptr<arrow::DataType>> merge_data_types(const std::shared_ptr<arrow::DataType>& a,
                                                          const std::shared_ptr<arrow::DataType>& b,
                                                          std::string_view column);

}  // namespace quivel::io
