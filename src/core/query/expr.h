#pragma once

#include <memory>
#include <string>
#include <variant>

#include <arrow/type_fwd.h>

#include "core/base/alternative_of.h"
#include "core/query/scalar_value.h"

namespace quivel {

/// Comparison and arithmetic operators, in their fixed order.
enum class BinaryOp : unsigned char { Eq, NotEq, Gt, GtEq, Lt, LtEq, Add, Sub, Mul, Div };
/// Arithmetic negation, the only unary operator.
enum class UnaryOp : unsigned char { Neg };
/// Substring tests on a text value, in their fixed order.
enum class StringOp : unsigned char { Contains, StartsWith, EndsWith };

/// A symbolic expression over one node or edge row (or one pattern match). A tree owns every
/// child separately and shares nothing with any other tree, so it is move-only: copies are
/// explicit (`deep_copy`). Nothing is checked at construction; consumers report shapes they
/// cannot evaluate (a cast to an unsupported type, a pattern column outside a pattern).
///
/// Alternatives in their fixed order. The variant structs `BinaryOp`, `UnaryOp` and `StringOp`
/// share their names with the operator enumerations, which are spelled `quivel::BinaryOp` etc.
/// inside this struct.
struct Expr {
  /// The named column of the row being evaluated, reserved columns included.
  struct Col {
    std::string name;
  };
  struct Literal {
    ScalarValue value;
  };
  struct BinaryOp {
    std::unique_ptr<Expr> left;
    quivel::BinaryOp op;
    std::unique_ptr<Expr> right;
  };
  struct UnaryOp {
    quivel::UnaryOp op;
    std::unique_ptr<Expr> expr;
  };
  /// Whether the list value of `expr` contains the value of `item`.
  struct ListContains {
    std::unique_ptr<Expr> expr;
    std::unique_ptr<Expr> item;
  };
  /// Arrow data types are immutable, so a copy shares `dtype`.
  struct Cast {
    std::unique_ptr<Expr> expr;
    std::shared_ptr<arrow::DataType> dtype;
  };
  struct And {
    std::unique_ptr<Expr> left;
    std::unique_ptr<Expr> right;
  };
  struct Or {
    std::unique_ptr<Expr> left;
    std::unique_ptr<Expr> right;
  };
  struct Not {
    std::unique_ptr<Expr> expr;
  };
  /// A field of the node or edge bound to a pattern alias ("alias.field").
  struct PatternCol {
    std::string alias;
    std::string field;
  };
  struct StringOp {
    quivel::StringOp op;
    std::unique_ptr<Expr> expr;
    std::unique_ptr<Expr> pattern;
  };

  using Variant = std::variant<Col, Literal, BinaryOp, UnaryOp, ListContains, Cast, And, Or, Not,
                               PatternCol, StringOp>;

  Variant node;

  template <AlternativeOf<Variant> Alternative>
  Expr(Alternative alternative) : node(std::move(alternative)) {}

  Expr(Expr&&) noexcept = default;
  Expr& operator=(Expr&&) noexcept = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;

  /// An independent tree: every child, text and list literal copied.
  Expr deep_copy() const;

  // Builders that take their operands by value and box them.
  static Expr col(std::string name);
  static Expr literal(ScalarValue value);
  static Expr binary(Expr left, quivel::BinaryOp op, Expr right);
  static Expr unary(quivel::UnaryOp op, Expr expr);
  static Expr list_contains(Expr expr, Expr item);
  static Expr cast(Expr expr, std::shared_ptr<arrow::DataType> dtype);
  static Expr logical_and(Expr left, Expr right);
  static Expr logical_or(Expr left, Expr right);
  static Expr logical_not(Expr expr);
  static Expr pattern_col(std::string alias, std::string field);
  static Expr string_op(quivel::StringOp op, Expr expr, Expr pattern);

  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&node);
  }
};

/// `Eq`, `NotEq`, ... `Div`.
void debug_append(std::string& out, BinaryOp op);
/// `Neg`.
void debug_append(std::string& out, UnaryOp op);
/// `Contains`, `StartsWith`, `EndsWith`.
void debug_append(std::string& out, StringOp op);
/// Record shapes with the fields in declared order, e.g.
/// `BinaryOp { left: Col { name: "age" }, op: Gt, right: Literal { value: Int(30) } }`; a cast
/// prints its type as `Cast { expr: Col { name: "x" }, dtype: Int64 }`.
void debug_append(std::string& out, const Expr& expr);

}  // namespace quivel
