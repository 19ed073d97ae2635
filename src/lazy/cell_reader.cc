/*
 * Turns one Arrow cell into an executor `Value`. The constructor maps the array's type id to a
 * `Kind` once, and `read` switches on that `Kind` for each row, so a reader built per column does
 * its type dispatch only at construction. `read_array_value` builds a short-lived reader for a
 * single cell. `read_column_value` first looks the column up by name in a batch.
 */
#include "lazy/cell_reader.h"

#include <string>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/result.h"
#include "core/table/table_shape.h"
#include "core/base/type_name.h"
#include "lazy/value.h"

namespace quivel::lazy {
namespace {

// Downcast without a check. Each caller chooses `ArrayType` from a type id it has already
// examined, so the `static_cast` matches the concrete array.
template <class ArrayType>
const ArrayType& as(const arrow::Array& array) {
  return static_cast<const ArrayType&>(array);
}

Value read_text_list(const arrow::ListArray& lists, std::int64_t row) {
  const auto& items = as<arrow::StringArray>(*lists.values());
  // The row's items are the child-array range [begin, end) given by the list offsets; for example,
  // offset 3 and length 2 read items 3 and 4.
  const std::int64_t begin = lists.value_offset(row);
  const std::int64_t end = begin + lists.value_length(row);
  Value::List texts;
  texts.reserve(static_cast<std::size_t>(end - begin));
  for (std::int64_t item = begin; item < end; ++item) {
    // Null items are dropped rather than kept as `Null`, so a list holding a null item comes out
    // shorter than its stored length.
    if (items.IsNull(item)) continue;
    texts.emplace_back(std::string(items.GetView(item)));
  }
  return Value(std::move(texts));
}

}  // namespace

CellReader::CellReader(const arrow::Array& array, std::string_view column)
    : array_(array), column_(column), kind_(Kind::Unreadable) {
  // Any type not listed here stays `Unreadable`. Its error is raised only when a non-null cell is
  // read.
  switch (array.type_id()) {
    case arrow::Type::STRING: kind_ = Kind::Utf8; break;
    case arrow::Type::INT8: kind_ = Kind::Int8; break;
    case arrow::Type::INT64: kind_ = Kind::Int64; break;
    case arrow::Type::DOUBLE: kind_ = Kind::Float64; break;
    case arrow::Type::BOOL: kind_ = Kind::Boolean; break;
    case arrow::Type::LIST:
      kind_ = as<arrow::ListArray>(array).values()->type_id() == arrow::Type::STRING ? Kind::Utf8List
                                                                                     : Kind::OtherList;
      break;
    default: break;
  }
}

Result<Value> CellReader::read(std::int64_t row) const {
  QV_CHECK(row >= 0 && row < array_.length(), "cell row lies within its array");
  // Nullness is tested before the kind, so null cells of `OtherList` or `Unreadable` columns read
  // as `Null`; a column of only nulls never fails.
  if (array_.IsNull(row)) return Value();
  switch (kind_) {
    case Kind::Utf8: return Value(std::string(as<arrow::StringArray>(array_).GetView(row)));
    // Int8 is widened to `std::int64_t`, the single integer type a `Value` carries.
    case Kind::Int8: return Value(std::int64_t{as<arrow::Int8Array>(array_).Value(row)});
    case Kind::Int64: return Value(as<arrow::Int64Array>(array_).Value(row));
    case Kind::Float64: return Value(as<arrow::DoubleArray>(array_).Value(row));
    case Kind::Boolean: return Value(as<arrow::BooleanArray>(array_).Value(row));
    case Kind::Utf8List: return read_text_list(as<arrow::ListArray>(array_), row);
    case Kind::OtherList:
      return WNError(WNError::TypeMismatch{"list column " + std::string(column_) +
                                           " currently supports Utf8 children only"});
    case Kind::Unreadable:
      return WNError(WNError::UnsupportedOperation{"executor cannot read column " + std::string(column_) +
                                                   " with type " + type_name(*array_.type())});
  }
  throw InternalFault("unknown cell reader kind");
}

Result<Value> read_array_value(const arrow::Array& array, std::int64_t row, std::string_view column) {
  return CellReader(array, column).read(row);
}

Result<Value> read_column_value(const arrow::RecordBatch& batch, std::int64_t row, std::string_view column) {
  // When names repeat, `first_column` picks the first match. A null pointer means the batch has no
  // column of that name.
  const auto array = first_column(batch, column);
  if (!array) return WNError(WNError::ColumnNotFound{std::string(column)});
  return read_array_value(*array, row, column);
}

}  // namespace quivel::lazy
