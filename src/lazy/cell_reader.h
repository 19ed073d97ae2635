#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <arrow/type_fwd.h>

#include "core/query/fwd.h"
#include "lazy/fwd.h"

namespace quivel::lazy {

/// Reads the cells of one Arrow array as executor values. The array's type is examined once, at
/// construction, so a reader made per column serves every row of it. A null cell reads as
/// `Null` whatever the type; otherwise Utf8 gives a text, Int8 and Int64 an integer, Float64 a
/// float, Boolean a boolean, and a List of Utf8 a list of its non-null texts in order. A non-null
/// cell of a List with other items is `TypeMismatch`, of any other type `UnsupportedOperation`;
/// both name the column.
///
/// Borrows the array and the column name: both must outlive the reader. Reading copies the cell
/// out, keeps no state and is safe from any number of threads.
class CellReader {
 public:
  CellReader(const arrow::Array& array, std::string_view column);

  /// The cell at `row`, which must lie within the array.
  Result<Value> read(std::int64_t row) const;

 private:
  enum class Kind : unsigned char { Utf8, Int8, Int64, Float64, Boolean, Utf8List, OtherList, Unreadable };

  const arrow::Array& array_;
  std::string_view column_;
  Kind kind_;
};

/// One cell of `array`: `CellReader(array, column).read(row)`.
Result<Value> read_array_value(const arrow::Array& array, std::int64_t row, std::string_view column);

/// The cell of the first column named `column` at `row`; `ColumnNotFound` when there is none.
Result<Value> read_column_value(const arrow::RecordBatch& batch, std::int64_t row, std::string_view column);

}  // namespace quivel::lazy
