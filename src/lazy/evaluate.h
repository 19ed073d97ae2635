#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/query/fwd.h"
#include "core/query/expr.h"
#include "lazy/cell_reader.h"
#include "lazy/fwd.h"

namespace quivel::lazy {

/// Where the leaves of an expression get their values: the row being evaluated. Node and edge
/// filters read columns of one batch row (`BatchRow`); pattern matches and neighbour aggregation
/// supply their own leaves and share every operator rule through `evaluate`.
class RowContext {
 public:
  virtual ~RowContext() = default;

  /// The value of `Col { name }`.
  virtual Result<Value> column(const std::string& name) const = 0;

  /// The value of `PatternCol { alias, field }`; refused unless a pattern binds aliases.
  virtual Result<Value> pattern_column(const std::string& alias, const std::string& field) const;
};

/// One row of a record batch: a column reads the row's cell of the first column of that name,
/// `ColumnNotFound` when the batch has none. Borrows the batch.
class BatchRow final : public RowContext {
 public:
  BatchRow(const arrow::RecordBatch& batch, std::int64_t row) : batch_(batch), row_(row) {}

  Result<Value> column(const std::string& name) const override;

 private:
  const arrow::RecordBatch& batch_;
  std::int64_t row_;
};

/// The rows of a record batch for evaluating one expression many times: every column the
/// expression names is looked up once, at construction, and read through a `CellReader`, so a
/// row costs no schema search. Reads exactly as `BatchRow` does (a name the batch lacks is
/// `ColumnNotFound` when it is read). Keeps the columns it reads alive; the row is chosen with
/// `set_row` and must lie within the batch.
class BatchColumns final : public RowContext {
 public:
  BatchColumns(const arrow::RecordBatch& batch, const Expr& expr);
  // The readers keep views of the names held here.
  BatchColumns(const BatchColumns&) = delete;
  BatchColumns& operator=(const BatchColumns&) = delete;

  void set_row(std::int64_t row) { row_ = row; }

  Result<Value> column(const std::string& name) const override;

 private:
  struct Bound {
    std::string_view name;
    std::shared_ptr<arrow::Array> array;
    std::optional<CellReader> reader;
  };

  std::set<std::string> names_;
  std::vector<Bound> columns_;
  std::int64_t row_ = 0;
};

/// The `UnsupportedOperation` for a pattern column evaluated outside a pattern match.
WNError pattern_col_outside_match(std::string_view alias, std::string_view field);

/// Evaluates `expr` for the row of `context`, depth first with left (or receiver) operands before
/// right ones and without short-circuit: both sides of `And` and `Or` are evaluated and the first
/// error met is returned. Stateless; safe on any thread that may read the context.
Result<Value> evaluate(const Expr& expr, const RowContext& context);

/// `evaluate` over row `row` of `batch`.
Result<Value> evaluate_expr(const arrow::RecordBatch& batch, std::int64_t row, const Expr& expr);

/// Applies a binary operator to two evaluated operands.
/// - `Eq`, `NotEq`: `values_equal` and its negation; never fails.
/// - `Gt`, `GtEq`, `Lt`, `LtEq`: false when either side is null; else by `partial_cmp`, an
///   unordered pair failing with `TypeMismatch` "cannot compare {} and {}".
/// - `Add`, `Sub`, `Mul`, `Div`: integers wrap around in two's complement and divide truncating
///   toward zero; an integer meeting a float is converted to a float first; floats follow IEEE.
///   Other operands fail with `TypeMismatch` "arithmetic expects numeric operands, got {} and {}".
///   An integer divided by zero is `UnsupportedOperation` "integer division by zero"; the most
///   negative integer divided by -1 wraps around to itself.
Result<Value> evaluate_binary_values(const Value& left, BinaryOp op, const Value& right);

}  // namespace quivel::lazy
