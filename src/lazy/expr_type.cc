/*
 * Infers the Arrow type of an expression from the edge and node schemas without evaluating it.
 * `literal_type` maps literal alternatives to types, and `is_comparison` splits binary operators
 * into Boolean comparisons and arithmetic. `infer_expr_type` folds the expression with
 * `fold_expr`, typing each node from its operands' types where arithmetic needs them. The fold
 * callback cannot return an error, so an error is carried out through the `failure` slot.
 */
#include "lazy/expr_type.h"

#include <optional>
#include <span>

#include <arrow/type.h>

#include "core/base/overloaded.h"
#include "core/base/result.h"
#include "core/table/table_shape.h"
#include "lazy/evaluate.h"

namespace quivel::lazy {
namespace {

using DataTypePtr = std::shared_ptr<arrow::DataType>;

DataTypePtr literal_type(const ScalarValue& literal) {
  return std::visit(Overloaded{
                        [](ScalarValue::Null) { return arrow::utf8(); },
                        [](const std::string&) { return arrow::utf8(); },
                        [](std::int64_t) { return arrow::int64(); },
                        [](double) { return arrow::float64(); },
                        [](bool) { return arrow::boolean(); },
                        [](const ScalarValue::List& items) {
                          // Only the first item decides the item type, so a list of 1 and 2.5 is a
                          // List of Int64; nested lists recurse.
                          return arrow::list(items.empty() ? arrow::utf8() : literal_type(items.front()));
                        },
                    },
                    literal.value);
}

bool is_comparison(BinaryOp op) {
  switch (op) {
    case BinaryOp::Eq:
    case BinaryOp::NotEq:
    case BinaryOp::Gt:
    case BinaryOp::GtEq:
    case BinaryOp::Lt:
    case BinaryOp::LtEq: return true;
    case BinaryOp::Add:
    case BinaryOp::Sub:
    case BinaryOp::Mul:
    case BinaryOp::Div: return false;
  }
  // Reached only for a value outside the listed operators, since every named one returns above.
  throw InternalFault("unknown binary operator");
}

}  // namespace

Result<DataTypePtr> infer_expr_type(const arrow::Schema& edge_schema, const arrow::Schema& node_schema,
                                    const Expr& expr) {
  const auto node_type = [&](const Expr& node, std::span<DataTypePtr> operands) {
    return std::visit(
        Overloaded{
            [&](const Expr::Col& col) -> Result<DataTypePtr> {
              // Edge fields shadow node fields of the same name: when `w` is in both schemas, the
              // edge field's type is returned.
              for (const arrow::Schema* schema : {&edge_schema, &node_schema}) {
                if (const auto index = first_field_index(*schema, col.name)) return schema->field(*index)->type();
              }
              return WNError(WNError::ColumnNotFound{col.name});
            },
            [&](const Expr::Literal& literal) -> Result<DataTypePtr> { return literal_type(literal.value); },
            [&](const Expr::BinaryOp& binary) -> Result<DataTypePtr> {
              if (is_comparison(binary.op)) return arrow::boolean();
              // Only Float64 widens: Int64 times Float64 gives Float64, and Int32 plus Int32 gives
              // Int64. No other operand type is examined.
              const bool floating =
                  operands[0]->id() == arrow::Type::DOUBLE || operands[1]->id() == arrow::Type::DOUBLE;
              return floating ? arrow::float64() : arrow::int64();
            },
            [&](const Expr::UnaryOp&) -> Result<DataTypePtr> { return operands[0]; },
            [&](const Expr::Cast& cast) -> Result<DataTypePtr> {
              QV_CHECK(cast.dtype != nullptr, "a cast carries its target type");
              return cast.dtype;
            },
            [&](const Expr::PatternCol& col) -> Result<DataTypePtr> {
              return pattern_col_outside_match(col.alias, col.field);
            },
            [&](const auto&) -> Result<DataTypePtr> { return arrow::boolean(); },
        },
        node.node);
  };
  // Only arithmetic takes its type from its operands.
  const auto is_arithmetic = [](const Expr& node) {
    const auto* binary = node.get_if<Expr::BinaryOp>();
    return (binary != nullptr && !is_comparison(binary->op)) || node.get_if<Expr::UnaryOp>() != nullptr;
  };
  // A failing node parks its error here and returns nullopt to the fold.
  std::optional<WNError> failure;
  std::optional<DataTypePtr> type = fold_expr<DataTypePtr>(
      expr,
      [&](const Expr& node, std::span<DataTypePtr> operands) -> std::optional<DataTypePtr> {
        Result<DataTypePtr> result = node_type(node, operands);
        if (!result.ok()) {
          failure = std::move(result).error();
          return std::nullopt;
        }
        return std::move(result).value();
      },
      is_arithmetic);
  // An empty fold result means a node failed and left its error in `failure`.
  if (!type) return std::move(*failure);
  return std::move(*type);
}

}  // namespace quivel::lazy
