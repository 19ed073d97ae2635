/*
 * Builds Arrow record batches from Python dicts of column lists, and a graph from one node dict
 * and one edge dict. Each column is first converted cell by cell to ScalarValue. It then takes its
 * type either from the reserved-column table or from its first non-null cell.
 * build_array_from_scalar_values feeds the cells to an Arrow builder, choosing an append helper by
 * type id. Field nullability comes from a separate scan of the cells. Builder statuses and refused
 * values are turned into Python exceptions through check, refuse and raise.
 */
#include "python/convert/record_batch_conversion.h"

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/base/debug_text.h"
#include "core/base/internal_fault.h"
#include "core/base/overloaded.h"
#include "core/base/type_name.h"
#include "python/runtime/args.h"
#include "python/runtime/errors.h"
#include "python/runtime/guard.h"
#include "python/convert/scalar_conversion.h"
#include "core/table/reserved_columns.h"

namespace quivel::py {
namespace {

using arrow::Type;

/// A builder failure: only capacity (offsets past 32 bits) and memory can fail here.
void check(const arrow::Status& status) {
  // Out-of-memory sets MemoryError and throws ErrorSet; any other status becomes a ValueError
  // carrying the status text.
  if (status.ok()) return;
  if (status.IsOutOfMemory()) {
    PyErr_NoMemory();
    throw ErrorSet{};
  }
  raise(PyExc_ValueError, status.ToString());
}

/// Element types a column or a list column may hold, with the name their refusals use.
const char* plain_type_word(Type::type id) {
  // A nullptr result serves as the test for an unsupported element type. INT8 is deliberately
  // absent, so Int8 is accepted only as a top-level column and never as a list element.
  switch (id) {
    case Type::BOOL: return "bool";
    case Type::INT64: return "int";
    case Type::DOUBLE: return "float";
    case Type::STRING: return "string";
    default: return nullptr;
  }
}

// get_if yields null when the variant holds another alternative, which is reported as false
// instead of being appended.
template <class Builder, class T>
bool append_if_held(arrow::ArrayBuilder& builder, const T* value) {
  if (value == nullptr) return false;
  check(static_cast<Builder&>(builder).Append(*value));
  return true;
}

/// Appends a non-null item to a builder of a plain element type; false when the type cannot hold
/// it. Float columns take ints at the nearest double.
bool append_plain(arrow::ArrayBuilder& builder, const ScalarValue& item) {
  const ScalarValue::Variant& value = item.value;
  switch (builder.type()->id()) {
    case Type::BOOL:
      return append_if_held<arrow::BooleanBuilder>(builder, std::get_if<bool>(&value));
    case Type::INT64:
      return append_if_held<arrow::Int64Builder>(builder, std::get_if<std::int64_t>(&value));
    case Type::DOUBLE:
      // Ints are widened, so [1, 2.5] in a float column becomes 1.0 and 2.5. Values past 2^53
      // round, e.g. 9007199254740993 becomes 9007199254740992.
      if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        const double nearest = static_cast<double>(*integer);
        return append_if_held<arrow::DoubleBuilder>(builder, &nearest);
      }
      return append_if_held<arrow::DoubleBuilder>(builder, std::get_if<double>(&value));
    case Type::STRING:
      return append_if_held<arrow::StringBuilder>(builder, std::get_if<std::string>(&value));
    default:
      // Unreachable from build_array_from_scalar_values, which rejects non-plain types before any
      // append.
      throw InternalFault("append_plain called with a type that is not plain");
  }
}

[[noreturn]] void refuse(std::string_view expected, const ScalarValue& found) {
  raise(PyExc_TypeError, "expected " + std::string(expected) + " column, found " + debug_string(found));
}

void append_int8(arrow::Int8Builder& builder, const ScalarValue& item) {
  const auto* integer = std::get_if<std::int64_t>(&item.value);
  if (integer == nullptr) refuse("int8", item);
  // Only -128 to 127 pass; 200 raises TypeError rather than wrapping.
  if (*integer < INT8_MIN || *integer > INT8_MAX) raise(PyExc_TypeError, "int8 column value is out of range");
  check(builder.Append(static_cast<std::int8_t>(*integer)));
}

void append_list(arrow::ListBuilder& builder, const ScalarValue& item) {
  const auto* elements = std::get_if<ScalarValue::List>(&item.value);
  if (elements == nullptr) refuse("list", item);
  // Append opens the new list slot; the elements that follow go to the shared child builder and
  // are counted to this slot.
  check(builder.Append());
  arrow::ArrayBuilder& children = *builder.value_builder();
  for (const ScalarValue& element : *elements) {
    if (element.is_null()) {
      check(children.AppendNull());
    } else if (!append_plain(children, element)) {
      // A nested list or a mismatched element is refused with the element type in the message,
      // e.g. "expected list[int] column".
      refuse("list[" + std::string(plain_type_word(children.type()->id())) + "]", element);
    }
  }
}

/// The column type of a plain value (string, int, float, bool); null for Null and List.
std::shared_ptr<arrow::DataType> plain_type_of(const ScalarValue& value) {
  // The generic lambda catches Null and List, which have no plain column type.
  return std::visit(Overloaded{
                        [](const std::string&) { return arrow::utf8(); },
                        [](std::int64_t) { return arrow::int64(); },
                        [](double) { return arrow::float64(); },
                        [](bool) { return arrow::boolean(); },
                        [](const auto&) { return std::shared_ptr<arrow::DataType>(); },
                    },
                    value.value);
}

const ScalarValue* first_non_null(const ScalarValue::List& values) {
  for (const ScalarValue& value : values) {
    if (!value.is_null()) return &value;
  }
  return nullptr;
}

/// Only the first non-null cell decides; later cells are checked when the array is built.
std::shared_ptr<arrow::DataType> infer_column_type(const ScalarValue::List& cells, const std::string& column) {
  const ScalarValue* first = first_non_null(cells);
  if (first == nullptr) raise(PyExc_TypeError, "cannot infer type for empty/null-only column " + column);
  const auto* elements = std::get_if<ScalarValue::List>(&first->value);
  if (elements == nullptr) return plain_type_of(*first);
  const ScalarValue* first_element = first_non_null(*elements);
  if (first_element == nullptr) raise(PyExc_TypeError, "cannot infer inner list type for column " + column);
  // Only the first non-null element is inspected, so [[1, [2]]] passes here and is refused later
  // by append_list.
  if (std::holds_alternative<ScalarValue::List>(first_element->value)) {
    raise(PyExc_TypeError, "column " + column + " uses an unsupported nested list shape");
  }
  return arrow::list(plain_type_of(*first_element));
}

// A null list element also counts: [[1, None]] makes the field nullable even though no row is
// null.
bool holds_null(const ScalarValue::List& cells) {
  for (const ScalarValue& cell : cells) {
    if (cell.is_null()) return true;
    const auto* elements = std::get_if<ScalarValue::List>(&cell.value);
    if (elements != nullptr && std::ranges::any_of(*elements, &ScalarValue::is_null)) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<arrow::DataType> reserved_dtype(std::string_view column, bool is_edge_table) {
  if (is_edge_table) {
    if (column == kSrcColumn || column == kDstColumn || column == kTypeColumn) return arrow::utf8();
    if (column == kDirectionColumn) return arrow::int8();
    return nullptr;
  }
  if (column == kIdColumn) return arrow::utf8();
  if (column == kLabelColumn) return arrow::list(arrow::utf8());
  return nullptr;
}

std::shared_ptr<arrow::Array> build_array_from_scalar_values(std::span<const ScalarValue> values,
                                                             const std::shared_ptr<arrow::DataType>& type) {
  // The type is checked up front, so an unsupported type fails before any cell is read, even for
  // an all-null column.
  const Type::type id = type->id();
  if (id == Type::LIST) {
    const auto& element_type = *static_cast<const arrow::ListType&>(*type).value_type();
    if (plain_type_word(element_type.id()) == nullptr) {
      raise(PyExc_TypeError, "unsupported list element type: " + type_name(element_type));
    }
  } else if (id != Type::INT8 && plain_type_word(id) == nullptr) {
    raise(PyExc_TypeError, "unsupported inferred column type: " + type_name(*type));
  }

  std::unique_ptr<arrow::ArrayBuilder> builder;
  check(arrow::MakeBuilder(arrow::default_memory_pool(), type, &builder));
  // Reserves room for one slot per value; list children grow as needed.
  check(builder->Reserve(static_cast<std::int64_t>(values.size())));
  for (const ScalarValue& item : values) {
    if (item.is_null()) {
      check(builder->AppendNull());
    } else if (id == Type::LIST) {
      append_list(static_cast<arrow::ListBuilder&>(*builder), item);
    } else if (id == Type::INT8) {
      append_int8(static_cast<arrow::Int8Builder&>(*builder), item);
    } else if (!append_plain(*builder, item)) {
      // refuse never returns, so a value the type cannot hold stops the whole build.
      refuse(plain_type_word(id), item);
    }
  }
  std::shared_ptr<arrow::Array> array;
  check(builder->Finish(&array));
  return array;
}

std::shared_ptr<arrow::RecordBatch> record_batch_from_py_mapping(PyObject* mapping, bool is_edge_table) {
  if (!PyDict_Check(mapping)) raise(PyExc_TypeError, "expected a dict[str, list] column mapping");
  // A snapshot of the entries: converting a cell may run Python code that changes the dict.
  Ref entries = Ref::checked(PyDict_Items(mapping));
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  std::optional<std::size_t> row_count;
  for (Py_ssize_t index = 0; index < PyList_Size(entries.get()); ++index) {
    PyObject* entry = PyList_GetItem(entries.get(), index);
    // Each item from PyDict_Items is a (key, value) tuple, so positions 0 and 1 always exist.
    PyObject* key = PyTuple_GetItem(entry, 0);
    PyObject* column = PyTuple_GetItem(entry, 1);
    if (!PyUnicode_Check(key)) raise(PyExc_TypeError, "column mapping keys must be strings");
    const std::string name = utf8_of(key);
    if (!PyList_Check(column) && !PyTuple_Check(column)) {
      raise(PyExc_TypeError, "column " + name + " must be a list or tuple");
    }

    ScalarValue::List cells;
    for_each_item(column, [&](PyObject* cell) {
      cells.push_back(scalar_from_py_any_with_context(cell, name, is_edge_table));
    });
    // The first column sets the row count. If column a has 3 cells and b has 2, the error names b
    // with "has 2, expected 3".
    if (row_count && cells.size() != *row_count) {
      raise(PyExc_ValueError, "all columns must have the same length (column " + name + " has " +
                                  std::to_string(cells.size()) + ", expected " + std::to_string(*row_count) + ")");
    }
    row_count = cells.size();

    // Reserved names take their fixed type even when the cells would suggest another, so an _id
    // column of ints fails in the builder instead of becoming int64.
    std::shared_ptr<arrow::DataType> type = reserved_dtype(name, is_edge_table);
    if (type == nullptr) type = infer_column_type(cells, name);
    // Computed from the cells before building; the span passed below does not consume them.
    const bool nullable = holds_null(cells);
    arrays.push_back(build_array_from_scalar_values(cells, type));
    fields.push_back(arrow::field(name, std::move(type), nullable));
  }
  // Arrow itself would accept a batch without columns; a mapping without columns has no row count.
  if (!row_count) {
    // An empty dict leaves row_count unset, since only a column can supply the length.
    raise(PyExc_ValueError, "Invalid argument error: must either specify a row count or at least one column");
  }
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields)), static_cast<std::int64_t>(*row_count),
                                  std::move(arrays));
}

std::shared_ptr<const Weftnet> graph_from_py_mappings(PyObject* nodes, PyObject* edges) {
  // The node mapping is converted first, so a failure there raises before the edge mapping is
  // read.
  std::shared_ptr<arrow::RecordBatch> node_batch = record_batch_from_py_mapping(nodes, false);
  std::shared_ptr<arrow::RecordBatch> edge_batch = record_batch_from_py_mapping(edges, true);
  NodeFrame node_frame = unwrap(NodeFrame::from_record_batch(std::move(node_batch)));
  EdgeFrame edge_frame = unwrap(EdgeFrame::from_record_batch(std::move(edge_batch)));
  // The frames are built before Weftnet::make; any failing step raises through unwrap, and nothing
  // is returned partly built.
  return std::make_shared<const Weftnet>(unwrap(Weftnet::make(std::move(node_frame), std::move(edge_frame))));
}

}  // namespace quivel::py
