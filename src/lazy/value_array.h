#pragma once

#include <memory>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/query/fwd.h"
#include "lazy/fwd.h"

namespace quivel::lazy {

/// Builds one Arrow array of type `target` from `values`, one entry each, in order; a null value
/// is a null entry. Accepted besides null: Boolean takes booleans; Int8 integers, keeping their
/// low eight bits; Int64 integers; Float64 floats and integers (converted); Utf8 texts; a List of
/// Utf8, Int64 or Float64 takes lists whose items fit that item type the same way (null items
/// stay null). The first value that does not fit fails with `TypeMismatch` ("expected Int64
/// aggregation result, got Float(2.0)", "expected Utf8 list item, got Int(1)"). Any other target
/// type fails with `UnsupportedOperation` before a value is looked at. List arrays come out with
/// 32-bit offsets and the nullable item field "item", whatever item field `target` declares.
Result<std::shared_ptr<arrow::Array>> build_value_array(const arrow::DataType& target,
                                                       const std::vector<Value>& values);

}  // namespace quivel::lazy
