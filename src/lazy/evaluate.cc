/*
 * Evaluates query expressions against one row at a time, producing `Value`s. `evaluate` folds the
 * expression tree post-order through `fold_expr`, and each node receives its operands already
 * evaluated. `evaluate_node` dispatches on the node kind: leaves read through the `RowContext`,
 * where `BatchRow` searches the batch on each read and `BatchColumns` binds readers once, and
 * operators use the helpers in this file. When a node fails, the callback records the error and
 * returns no value, and `evaluate` turns that back into the error. Comparison, arithmetic and null
 * rules live in `evaluate_binary_values`, which every caller shares.
 */
#include "lazy/evaluate.h"

#include <optional>
#include <span>

#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/overloaded.h"
#include "core/base/result.h"
#include "core/table/table_shape.h"
#include "lazy/cell_reader.h"
#include "lazy/value.h"

namespace quivel::lazy {
namespace {

WNError type_mismatch(std::string message) { return WNError(WNError::TypeMismatch{std::move(message)}); }

WNError pair_mismatch(std::string_view prefix, const Value& left, const Value& right) {
  return type_mismatch(std::string(prefix) + debug_string(left) + " and " + debug_string(right));
}

// Integer arithmetic in two's complement: the builtins store the wrapped result on overflow.
Result<Value> integer_arithmetic(std::int64_t left, BinaryOp op, std::int64_t right) {
  std::int64_t result = 0;
  switch (op) {
    // The builtin's overflow flag is discarded, so INT64_MAX + 1 returns INT64_MIN instead of an
    // error.
    case BinaryOp::Add: __builtin_add_overflow(left, right, &result); return Value(result);
    case BinaryOp::Sub: __builtin_sub_overflow(left, right, &result); return Value(result);
    case BinaryOp::Mul: __builtin_mul_overflow(left, right, &result); return Value(result);
    case BinaryOp::Div:
      if (right == 0) return WNError(WNError::UnsupportedOperation{"integer division by zero"});
      // The one quotient that overflows, INT64_MIN / -1, wraps like the other operators.
      if (right == -1) return Value(static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(left)));
      // C++ division truncates toward zero, so -7 / 2 gives -3, not -4.
      return Value(left / right);
    default: break;
  }
  // Reached only when a non-arithmetic operator is passed in; `evaluate_binary_values` routes only
  // Add, Sub, Mul and Div here.
  throw InternalFault("integer arithmetic on a non-arithmetic operator");
}

Value float_arithmetic(double left, BinaryOp op, double right) {
  switch (op) {
    case BinaryOp::Add: return Value(left + right);
    case BinaryOp::Sub: return Value(left - right);
    case BinaryOp::Mul: return Value(left * right);
    // Float division by zero raises no error and follows IEEE: 1.0 / 0.0 is +infinity and 0.0 /
    // 0.0 is NaN.
    case BinaryOp::Div: return Value(left / right);
    default: break;
  }
  throw InternalFault("float arithmetic on a non-arithmetic operator");
}

Result<Value> arithmetic(const Value& left, BinaryOp op, const Value& right) {
  const auto* left_int = left.get_if<std::int64_t>();
  const auto* right_int = right.get_if<std::int64_t>();
  // Two integers stay in integer arithmetic; any float operand sends both through double. For
  // example, 3 / 2 is 1, but 3 / 2.0 is 1.5.
  if (left_int && right_int) return integer_arithmetic(*left_int, op, *right_int);
  const auto as_float = [](const Value& value) -> std::optional<double> {
    // Converting an int64 to double rounds above 2^53, so a large integer mixed with a float can
    // lose low digits.
    if (const auto* integer = value.get_if<std::int64_t>()) return static_cast<double>(*integer);
    if (const auto* number = value.get_if<double>()) return *number;
    return std::nullopt;
  };
  const auto left_float = as_float(left);
  const auto right_float = as_float(right);
  // A null is neither integer nor float here, so arithmetic involving a null fails with
  // `TypeMismatch` instead of yielding null.
  if (!left_float || !right_float) return pair_mismatch("arithmetic expects numeric operands, got ", left, right);
  return float_arithmetic(*left_float, op, *right_float);
}

Result<Value> ordering(const Value& left, BinaryOp op, const Value& right) {
  // Null on either side makes all four orderings false, with no error. Eq and NotEq never pass
  // through here.
  if (left.is_null() || right.is_null()) return Value(false);
  const auto order = partial_cmp(left, right);
  // An unordered result from `partial_cmp` becomes a `TypeMismatch`; any ordered result is mapped
  // onto the four operators below.
  if (order == std::partial_ordering::unordered) return pair_mismatch("cannot compare ", left, right);
  switch (op) {
    case BinaryOp::Gt: return Value(order > 0);
    case BinaryOp::GtEq: return Value(order >= 0);
    case BinaryOp::Lt: return Value(order < 0);
    case BinaryOp::LtEq: return Value(order <= 0);
    default: break;
  }
  throw InternalFault("ordering on a non-comparison operator");
}

Result<Value> negate(const Value& operand) {
  if (const auto* integer = operand.get_if<std::int64_t>()) {
    // Negating through uint64 wraps, so negating INT64_MIN gives INT64_MIN without signed-overflow
    // undefined behaviour.
    return Value(static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(*integer)));
  }
  if (const auto* number = operand.get_if<double>()) return Value(-*number);
  return type_mismatch("unsupported unary expression operand: " + debug_string(operand));
}

Result<Value> list_contains(const Value& list, const Value& item) {
  const auto* items = list.get_if<Value::List>();
  if (!items) return type_mismatch("ListContains expects a list operand, got " + debug_string(list));
  for (const auto& element : *items) {
    // Membership uses `values_equal`, the same rule as Eq, and stops at the first match. An empty
    // list gives false.
    if (values_equal(element, item)) return Value(true);
  }
  return Value(false);
}

Result<Value> string_test(StringOp op, const Value& text_value, const Value& pattern_value) {
  const auto* text = text_value.get_if<std::string>();
  const auto* pattern = pattern_value.get_if<std::string>();
  if (!text || !pattern) return pair_mismatch("StringOp expects string operands, got ", text_value, pattern_value);
  switch (op) {
    // All three tests compare bytes exactly, so they are case-sensitive.
    case StringOp::Contains: return Value(text->find(*pattern) != std::string::npos);
    case StringOp::StartsWith: return Value(text->starts_with(*pattern));
    case StringOp::EndsWith: return Value(text->ends_with(*pattern));
  }
  throw InternalFault("unknown string operator");
}

Result<Value> logical(const Value& left, bool is_and, const Value& right) {
  const auto* left_flag = left.get_if<bool>();
  const auto* right_flag = right.get_if<bool>();
  // There is no null logic: both sides must already be bools. For example, false AND null is a
  // `TypeMismatch`.
  if (!left_flag || !right_flag) return pair_mismatch("boolean op expects bool operands, got ", left, right);
  return Value(is_and ? (*left_flag && *right_flag) : (*left_flag || *right_flag));
}

}  // namespace

Result<Value> RowContext::pattern_column(const std::string& alias, const std::string& field) const {
  // The default refuses every pattern column; only a context that binds aliases overrides this.
  return pattern_col_outside_match(alias, field);
}

// Searches the batch schema by name on every call. `BatchColumns` avoids repeating that search.
Result<Value> BatchRow::column(const std::string& name) const { return read_column_value(batch_, row_, name); }

BatchColumns::BatchColumns(const arrow::RecordBatch& batch, const Expr& expr) {
  // `names_` is a `std::set`, so a column the expression names several times is bound only once.
  collect_expr_column_refs(expr, names_);
  // The set's strings stay in place, so the readers may keep views of them.
  columns_.reserve(names_.size());
  for (const auto& name : names_) {
    // A missing column is still bound, with a null array and no reader. Its `ColumnNotFound` is
    // deferred until a row actually reads it.
    auto& bound = columns_.emplace_back(Bound{name, first_column(batch, name), std::nullopt});
    // The reader borrows the Array owned by `bound.array` and the name stored in `names_`; both
    // live as long as this object.
    if (bound.array) bound.reader.emplace(*bound.array, bound.name);
  }
}

Result<Value> BatchColumns::column(const std::string& name) const {
  // A linear scan by name over the distinct columns of the bound expression.
  for (const auto& bound : columns_) {
    if (bound.name != name) continue;
    if (!bound.reader) return WNError(WNError::ColumnNotFound{name});
    return bound.reader->read(row_);
  }
  // Reached only for a name the constructor did not collect, which means a different expression is
  // being evaluated than the one this object was built from.
  throw InternalFault("expression column bound with its batch");
}

WNError pattern_col_outside_match(std::string_view alias, std::string_view field) {
  return WNError(WNError::UnsupportedOperation{"PatternCol(" + std::string(alias) + "." + std::string(field) +
                                               ") requires PatternMatch execution"});
}

namespace {

// The value of one node from the values of its operands, in field order.
Result<Value> evaluate_node(const Expr& expr, std::span<Value> operands, const RowContext& context) {
  // Leaves ignore `operands`; operator nodes read `operands[0]` and `operands[1]` in field order,
  // as `fold_expr` supplies them.
  return std::visit(
      Overloaded{
          [&](const Expr::Col& col) { return context.column(col.name); },
          [&](const Expr::Literal& literal) -> Result<Value> { return Value::from_scalar(literal.value); },
          [&](const Expr::BinaryOp& binary) { return evaluate_binary_values(operands[0], binary.op, operands[1]); },
          [&](const Expr::UnaryOp&) { return negate(operands[0]); },
          [&](const Expr::ListContains&) { return list_contains(operands[0], operands[1]); },
          [&](const Expr::Cast& cast) -> Result<Value> {
            QV_CHECK(cast.dtype != nullptr, "a cast carries its target type");
            // The operand is moved out because its slot is not read again once this node has its
            // value.
            return cast_value(std::move(operands[0]), *cast.dtype);
          },
          [&](const Expr::And&) { return logical(operands[0], true, operands[1]); },
          [&](const Expr::Or&) { return logical(operands[0], false, operands[1]); },
          [&](const Expr::Not&) -> Result<Value> {
            // `Not` accepts only bools, so a null fails here like any other non-boolean.
            if (const auto* flag = operands[0].get_if<bool>()) return Value(!*flag);
            return type_mismatch("Not expects bool, got " + debug_string(operands[0]));
          },
          [&](const Expr::PatternCol& col) { return context.pattern_column(col.alias, col.field); },
          [&](const Expr::StringOp& test) { return string_test(test.op, operands[0], operands[1]); },
      },
      expr.node);
}

}  // namespace

Result<Value> evaluate(const Expr& expr, const RowContext& context) {
  // Post-order is the order of a recursive left-to-right evaluation, so the first error met is
  // the one it would return.
  std::optional<WNError> failure;
  // On failure the callback stores the error in `failure` and returns an empty optional in place
  // of a value.
  std::optional<Value> value = fold_expr<Value>(expr, [&](const Expr& node, std::span<Value> operands) {
    Result<Value> result = evaluate_node(node, operands, context);
    if (!result.ok()) {
      failure = std::move(result).error();
      return std::optional<Value>();
    }
    return std::optional<Value>(std::move(result).value());
  });
  // An empty result means some node failed, and `failure` holds the error that node recorded.
  if (!value) return std::move(*failure);
  return std::move(*value);
}

Result<Value> evaluate_expr(const arrow::RecordBatch& batch, std::int64_t row, const Expr& expr) {
  return evaluate(expr, BatchRow(batch, row));
}

Result<Value> evaluate_binary_values(const Value& left, BinaryOp op, const Value& right) {
  switch (op) {
    case BinaryOp::Eq: return Value(values_equal(left, right));
    case BinaryOp::NotEq: return Value(!values_equal(left, right));
    case BinaryOp::Gt:
    case BinaryOp::GtEq:
    case BinaryOp::Lt:
    case BinaryOp::LtEq: return ordering(left, op, right);
    case BinaryOp::Add:
    case BinaryOp::Sub:
    case BinaryOp::Mul:
    case BinaryOp::Div: return arithmetic(left, op, right);
  }
  // Reached only for an operator outside the enumerators handled above.
  throw InternalFault("unknown binary operator");
}

}  // namespace quivel::lazy
