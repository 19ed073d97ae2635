/*
 * Reads edge costs for the graph algorithms from an optional numeric edge column. `open` checks
 * once that the named column exists and has an accepted type. The constructor keeps a raw pointer
 * for a Float64 column without nulls, and `at` widens any other row's value to double on demand.
 * Callers test each value with `usable`; when it fails, `error_at` classifies it as null,
 * non-finite or negative, using the chosen `NonFiniteWording` for the non-finite case.
 */
#include "algo/edge_weights.h"

#include <cmath>
#include <utility>

#include <arrow/array/array_primitive.h>
#include <arrow/type.h>

#include "core/base/type_name.h"
#include "core/table/edge_frame.h"

namespace quivel::algo {
namespace {

// Only the six signed integer and floating widths that `at` dispatches on are accepted; unsigned,
// decimal and other types fall to the default and are rejected by `open`.
bool is_weight_type(arrow::Type::type type) {
  switch (type) {
    case arrow::Type::INT8:
    case arrow::Type::INT16:
    case arrow::Type::INT32:
    case arrow::Type::INT64:
    case arrow::Type::FLOAT:
    case arrow::Type::DOUBLE:
      return true;
    default:
      return false;
  }
}

template <class ArrowType>
double value_at(const arrow::Array& column, std::uint32_t row) {
  // The static downcast is correct only because `open` admits just the types `at` switches on, so
  // the template argument always matches the column's real array class.
  return static_cast<double>(static_cast<const arrow::NumericArray<ArrowType>&>(column).Value(row));
}

}  // namespace

EdgeWeights::EdgeWeights(std::shared_ptr<arrow::Array> column, std::string name, NonFiniteWording wording)
    : column_(std::move(column)), name_(std::move(name)), wording_(wording) {
  // The direct pointer is taken only when no row can be null, because `raw_values` holds
  // unspecified data in null slots; every other column goes through the checked branches of `at`.
  if (column_ && column_->type_id() == arrow::Type::DOUBLE && column_->null_count() == 0) {
    dense_ = static_cast<const arrow::DoubleArray&>(*column_).raw_values();
  }
}

Result<EdgeWeights> EdgeWeights::open(const EdgeFrame& edges, const std::optional<std::string>& column,
                                      NonFiniteWording wording) {
  // With no column, both `column_` and `dense_` stay null, so `weighted` is false and `at` yields
  // 1.0 for every row.
  if (!column) return EdgeWeights(nullptr, {}, wording);
  auto array = edges.column(*column);
  if (!array) return WNError(WNError::ColumnNotFound{*column});
  if (!is_weight_type(array->type_id())) {
    return WNError(WNError::TypeMismatch{"weight column '" + *column + "' must be numeric, got " +
                                         type_name(*array->type())});
  }
  return EdgeWeights(std::move(array), *column, wording);
}

double EdgeWeights::at(std::uint32_t row) const {
  if (dense_ != nullptr) return dense_[row];
  if (column_ == nullptr) return 1.0;
  // A null becomes NaN, which fails `usable` (NaN compares false with 0.0), so a null is reported
  // rather than used.
  if (column_->IsNull(row)) return std::nan("");
  switch (column_->type_id()) {
    case arrow::Type::DOUBLE: return value_at<arrow::DoubleType>(*column_, row);
    case arrow::Type::FLOAT: return value_at<arrow::FloatType>(*column_, row);
    case arrow::Type::INT64: return value_at<arrow::Int64Type>(*column_, row);
    case arrow::Type::INT32: return value_at<arrow::Int32Type>(*column_, row);
    case arrow::Type::INT16: return value_at<arrow::Int16Type>(*column_, row);
    // Of the types `open` admits, Int8 is the only one left after the cases above.
    default: return value_at<arrow::Int8Type>(*column_, row);
  }
}

WNError EdgeWeights::error_at(std::uint32_t row) const {
  const std::string where = " in column '" + name_ + "' at edge row " + std::to_string(row);
  // The checks run null, then non-finite, then negative, so a null (read as NaN) is never reported
  // as non-finite; the last branch relies on the caller having seen `usable` fail, so a finite
  // weight reaching it is below zero, e.g. -2.5.
  if (column_->IsNull(row)) return WNError::TypeMismatch{"null weight" + where};
  if (!std::isfinite(at(row))) {
    if (wording_ == NonFiniteWording::PageRank) return WNError::TypeMismatch{"non-finite weight" + where};
    return WNError::TypeMismatch{"weight column '" + name_ + "' contains non-finite value at edge row " +
                                 std::to_string(row)};
  }
  return WNError::NegativeWeight{name_};
}

}  // namespace quivel::algo
