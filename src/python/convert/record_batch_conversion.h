#pragma once

#include <Python.h>

#include <memory>
#include <span>
#include <string_view>

#include <arrow/type_fwd.h>

#include "core/query/scalar_value.h"
#include "core/graph/weftnet.h"

namespace quivel::py {

/// The fixed type of a reserved column of a node table (`_id` Utf8, `_label` List<Utf8>) or an
/// edge table (`_src`, `_dst`, `_type` Utf8, `_direction` Int8); null for every other name. A
/// name is reserved only in its own kind of table.
std::shared_ptr<arrow::DataType> reserved_dtype(std::string_view column, bool is_edge_table);

/// A dict of column lists (or tuples) as one record batch: one field per key in the dict's order,
/// reserved columns at their fixed types, every other column typed by its first non-null value,
/// a field nullable exactly when a null occurs in it. Raises TypeError for a wrong shape or kind
/// of value, ValueError for unequal lengths and for an empty mapping. The content rules of the
/// reserved columns are left to the frame constructors.
std::shared_ptr<arrow::RecordBatch> record_batch_from_py_mapping(PyObject* mapping, bool is_edge_table);

/// One array of `type` with one slot per value, Null giving a null slot. Raises TypeError naming
/// the first value the type cannot hold, and for a type outside Boolean, Int8, Int64, Float64,
/// Utf8 and lists of Boolean, Int64, Float64 or Utf8.
std::shared_ptr<arrow::Array> build_array_from_scalar_values(std::span<const ScalarValue> values,
                                                             const std::shared_ptr<arrow::DataType>& type);

/// A graph from a node mapping and an edge mapping: both converted (the edge mapping is not read
/// when the node mapping fails), then the node table, the edge table and the graph built and
/// validated, each failure raised as its Python exception.
std::shared_ptr<const Weftnet> graph_from_py_mappings(PyObject* nodes, PyObject* edges);

}  // namespace quivel::py
