#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <arrow/type_fwd.h>

#include "algo/fwd.h"
#include "core/base/result.h"

namespace quivel::algo {

/// How an unusable non-finite weight is worded: the searches and betweenness say "weight column
/// '{}' contains non-finite value at edge row {}", PageRank "non-finite weight in column '{}' at
/// edge row {}".
enum class NonFiniteWording { Searches, PageRank };

/// The cost of each edge row read from an optional numeric edge column (without one every edge
/// costs 1.0). Values are read only for the rows asked for, so a bad value on an edge nobody
/// examines raises nothing. Borrows the column from the edge table, which must outlive it;
/// read-only and safe to share between threads.
class EdgeWeights {
 public:
  /// Checks the column once: none named: every edge weighs 1.0; a name that is no edge column
  /// (reserved ones included) is `ColumnNotFound`; a type other than Int8, Int16, Int32, Int64,
  /// Float32 or Float64 is `TypeMismatch` "weight column '{}' must be numeric, got {}".
  static Result<EdgeWeights> open(const EdgeFrame& edges, const std::optional<std::string>& column,
                                  NonFiniteWording wording = NonFiniteWording::Searches);

  bool weighted() const { return column_ != nullptr; }

  /// The weight of edge `row` widened to a 64-bit float; NaN for a null. Check it with `usable`
  /// before use and report `error_at` when it is not.
  double at(std::uint32_t row) const;

  /// Whether a weight read by `at` may be used: finite and not below zero (-0.0 passes).
  static bool usable(double weight) { return weight >= 0.0 && weight <= std::numeric_limits<double>::max(); }

  /// Why the weight of `row` is unusable: `TypeMismatch` "null weight in column '{}' at edge row
  /// {}", the wording's non-finite `TypeMismatch`, or `NegativeWeight`.
  WNError error_at(std::uint32_t row) const;

 private:
  EdgeWeights(std::shared_ptr<arrow::Array> column, std::string name, NonFiniteWording wording);

  std::shared_ptr<arrow::Array> column_;
  const double* dense_ = nullptr;  // the values of a Float64 column without nulls, read directly
  std::string name_;
  NonFiniteWording wording_;
};

}  // namespace quivel::algo
