#include "lazy/expr_type.h"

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
  throw InternalFault("unknown binary operator");
}

}  // namespace

Result<DataTypePtr> infer_expr_type(const arrow::Schema& edge_schema, const arrow::Schema& node_schema,
                                    const Expr& expr) {
  const auto infer = [&](const Expr& child) { return infer_expr_type(edge_schema, node_schema, child); };
  return std::visit(
      Overloaded{
          [&](const Expr::Col& col) -> Result<DataTypePtr> {
            for (const arrow::Schema* schema : {&edge_schema, &node_schema}) {
              if (const auto index = first_field_index(*schema, col.name)) return schema->field(*index)->type();
            }
            return WNError(WNError::ColumnNotFound{col.name});
          },
          [&](const Expr::Literal& literal) -> Result<DataTypePtr> { return literal_type(literal.value); },
          [&](const Expr::BinaryOp& binary) -> Result<DataTypePtr> {
            if (is_comparison(binary.op)) return arrow::boolean();
            QV_ASSIGN_OR_RETURN(const auto left, infer(*binary.left));
            QV_ASSIGN_OR_RETURN(const auto right, infer(*binary.right));
            const bool floating = left->id() == arrow::Type::DOUBLE || right->id() == arrow::Type::DOUBLE;
            return floating ? arrow::float64() : arrow::int64();
          },
          [&](const Expr::UnaryOp& unary) { return infer(*unary.expr); },
          [&](const Expr::Cast& cast) -> Result<DataTypePtr> {
            QV_CHECK(cast.dtype != nullptr, "a cast carries its target type");
            return cast.dtype;
          },
          [&](const Expr::PatternCol& col) -> Result<DataTypePtr> {
            return pattern_col_outside_match(col.alias, col.field);
          },
          [&](const auto&) -> Result<DataTypePtr> { return arrow::boolean(); },
      },
      expr.node);
}

}  // namespace quivel::lazy
