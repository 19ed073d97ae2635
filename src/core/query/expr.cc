#include "core/query/expr.h"

#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/internal_fault.h"
#include "core/base/overloaded.h"
#include "core/base/type_name.h"

namespace quivel {
namespace {

std::unique_ptr<Expr> boxed(Expr expr) { return std::make_unique<Expr>(std::move(expr)); }

std::unique_ptr<Expr> copy_child(const std::unique_ptr<Expr>& child) {
  return boxed(child->deep_copy());
}

/// The Arrow type of a cast, by its display name.
struct DataTypeText {
  const arrow::DataType& type;
};

void debug_append(std::string& out, DataTypeText dtype) { out += type_name(dtype.type); }

}  // namespace

Expr Expr::deep_copy() const {
  return std::visit(
      Overloaded{
          [](const Col& col) -> Expr { return Col{col.name}; },
          [](const Literal& literal) -> Expr { return Literal{literal.value}; },
          [](const BinaryOp& binary) -> Expr {
            return BinaryOp{copy_child(binary.left), binary.op, copy_child(binary.right)};
          },
          [](const UnaryOp& unary) -> Expr { return UnaryOp{unary.op, copy_child(unary.expr)}; },
          [](const ListContains& contains) -> Expr {
            return ListContains{copy_child(contains.expr), copy_child(contains.item)};
          },
          [](const Cast& cast) -> Expr { return Cast{copy_child(cast.expr), cast.dtype}; },
          [](const And& both) -> Expr { return And{copy_child(both.left), copy_child(both.right)}; },
          [](const Or& either) -> Expr { return Or{copy_child(either.left), copy_child(either.right)}; },
          [](const Not& negated) -> Expr { return Not{copy_child(negated.expr)}; },
          [](const PatternCol& col) -> Expr { return PatternCol{col.alias, col.field}; },
          [](const StringOp& test) -> Expr {
            return StringOp{test.op, copy_child(test.expr), copy_child(test.pattern)};
          },
      },
      node);
}

Expr Expr::col(std::string name) { return Col{std::move(name)}; }

Expr Expr::literal(ScalarValue value) { return Literal{std::move(value)}; }

Expr Expr::binary(Expr left, quivel::BinaryOp op, Expr right) {
  return BinaryOp{boxed(std::move(left)), op, boxed(std::move(right))};
}

Expr Expr::unary(quivel::UnaryOp op, Expr expr) { return UnaryOp{op, boxed(std::move(expr))}; }

Expr Expr::list_contains(Expr expr, Expr item) {
  return ListContains{boxed(std::move(expr)), boxed(std::move(item))};
}

Expr Expr::cast(Expr expr, std::shared_ptr<arrow::DataType> dtype) {
  QV_CHECK(dtype != nullptr, "cast without a data type");
  return Cast{boxed(std::move(expr)), std::move(dtype)};
}

Expr Expr::logical_and(Expr left, Expr right) { return And{boxed(std::move(left)), boxed(std::move(right))}; }

Expr Expr::logical_or(Expr left, Expr right) { return Or{boxed(std::move(left)), boxed(std::move(right))}; }

Expr Expr::logical_not(Expr expr) { return Not{boxed(std::move(expr))}; }

Expr Expr::pattern_col(std::string alias, std::string field) {
  return PatternCol{std::move(alias), std::move(field)};
}

Expr Expr::string_op(quivel::StringOp op, Expr expr, Expr pattern) {
  return StringOp{op, boxed(std::move(expr)), boxed(std::move(pattern))};
}

void debug_append(std::string& out, BinaryOp op) {
  constexpr std::string_view kNames[] = {"Eq", "NotEq", "Gt", "GtEq", "Lt", "LtEq", "Add", "Sub", "Mul", "Div"};
  out += kNames[static_cast<int>(op)];
}

void debug_append(std::string& out, UnaryOp) { out += "Neg"; }

void debug_append(std::string& out, StringOp op) {
  constexpr std::string_view kNames[] = {"Contains", "StartsWith", "EndsWith"};
  out += kNames[static_cast<int>(op)];
}

void debug_append(std::string& out, const Expr& expr) {
  std::visit(Overloaded{
                 [&](const Expr::Col& col) { DebugRecord(out, "Col").field("name", col.name).close(); },
                 [&](const Expr::Literal& literal) {
                   DebugRecord(out, "Literal").field("value", literal.value).close();
                 },
                 [&](const Expr::BinaryOp& binary) {
                   DebugRecord(out, "BinaryOp")
                       .field("left", binary.left)
                       .field("op", binary.op)
                       .field("right", binary.right)
                       .close();
                 },
                 [&](const Expr::UnaryOp& unary) {
                   DebugRecord(out, "UnaryOp").field("op", unary.op).field("expr", unary.expr).close();
                 },
                 [&](const Expr::ListContains& contains) {
                   DebugRecord(out, "ListContains")
                       .field("expr", contains.expr)
                       .field("item", contains.item)
                       .close();
                 },
                 [&](const Expr::Cast& cast) {
                   DebugRecord(out, "Cast")
                       .field("expr", cast.expr)
                       .field("dtype", DataTypeText{*cast.dtype})
                       .close();
                 },
                 [&](const Expr::And& both) {
                   DebugRecord(out, "And").field("left", both.left).field("right", both.right).close();
                 },
                 [&](const Expr::Or& either) {
                   DebugRecord(out, "Or").field("left", either.left).field("right", either.right).close();
                 },
                 [&](const Expr::Not& negated) { DebugRecord(out, "Not").field("expr", negated.expr).close(); },
                 [&](const Expr::PatternCol& col) {
                   DebugRecord(out, "PatternCol").field("alias", col.alias).field("field", col.field).close();
                 },
                 [&](const Expr::StringOp& test) {
                   DebugRecord(out, "StringOp")
                       .field("op", test.op)
                       .field("expr", test.expr)
                       .field("pattern", test.pattern)
                       .close();
                 },
             },
             expr.node);
}

}  // namespace quivel
