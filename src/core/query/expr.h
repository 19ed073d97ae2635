#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <absl/functional/function_ref.h>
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

struct Expr;

/// An operand of an expression. Nodes never change once built, so trees share their subtrees
/// freely: an operator applied to an expression holds the operand's nodes, it does not copy them.
using ExprPtr = std::shared_ptr<const Expr>;

/// A symbolic expression over one node or edge row (or one pattern match). Nodes are immutable
/// and share their operands, so copying an `Expr` copies one node (O(1) apart from a literal's
/// payload) and building an operator over an expression is O(1) whatever its size. Nothing is
/// checked at construction; consumers report shapes they cannot evaluate (a cast to an
/// unsupported type, a pattern column outside a pattern).
///
/// Every walk over a tree (printing, evaluation, the optimizer passes, destruction) keeps its
/// own stack, so a tree of any depth (an `Or` of 100,000 tests) is safe to build, walk and free.
///
/// Alternatives in their fixed order. The variant structs `BinaryOp`, `UnaryOp` and `StringOp`
/// share their names with the operator enumerations, which are spelled `quivel::BinaryOp` etc.
/// inside this struct. Which fields are operands is known only to `for_each_child` and
/// `transform_children` (expr.cc): a new kind is added there and in the printer.
struct Expr {
  /// The named column of the row being evaluated, reserved columns included.
  struct Col {
    std::string name;
  };
  struct Literal {
    ScalarValue value;
  };
  struct BinaryOp {
    ExprPtr left;
    quivel::BinaryOp op;
    ExprPtr right;
  };
  struct UnaryOp {
    quivel::UnaryOp op;
    ExprPtr expr;
  };
  /// Whether the list value of `expr` contains the value of `item`.
  struct ListContains {
    ExprPtr expr;
    ExprPtr item;
  };
  /// Arrow data types are immutable, so a copy shares `dtype`.
  struct Cast {
    ExprPtr expr;
    std::shared_ptr<arrow::DataType> dtype;
  };
  struct And {
    ExprPtr left;
    ExprPtr right;
  };
  struct Or {
    ExprPtr left;
    ExprPtr right;
  };
  struct Not {
    ExprPtr expr;
  };
  /// A field of the node or edge bound to a pattern alias ("alias.field").
  struct PatternCol {
    std::string alias;
    std::string field;
  };
  struct StringOp {
    quivel::StringOp op;
    ExprPtr expr;
    ExprPtr pattern;
  };

  using Variant = std::variant<Col, Literal, BinaryOp, UnaryOp, ListContains, Cast, And, Or, Not,
                               PatternCol, StringOp>;

  Variant node;

  template <AlternativeOf<Variant> Alternative>
  Expr(Alternative alternative) : node(std::move(alternative)) {}

  Expr(const Expr&) = default;
  Expr(Expr&&) noexcept = default;
  Expr& operator=(const Expr&) = default;
  Expr& operator=(Expr&&) noexcept = default;
  /// Frees the operands this node alone holds without recursing once per level.
  ~Expr();

  // Builders that take their operands by value and share them.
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

/// Calls `visit` on each operand of `expr` in field order: the left operand before the right one,
/// the receiver (`expr`) before its argument (`item`, `pattern`). Columns and literals have none.
void for_each_child(const Expr& expr, absl::FunctionRef<void(const ExprPtr&)> visit);

/// `expr` with every operand replaced by `rewrite(operand)`, called in `for_each_child` order;
/// every other field is kept.
Expr transform_children(const Expr& expr, absl::FunctionRef<ExprPtr(const ExprPtr&)> rewrite);

/// The number of operands of `expr` (0, 1 or 2).
std::size_t child_count(const Expr& expr);

/// Visits the nodes of the tree in pre-order (a node, then its operands' subtrees in field order)
/// with an explicit stack; `visit` returns false to skip the operands of the node it was given.
void walk_pre_order(const Expr& root, absl::FunctionRef<bool(const Expr&)> visit);

/// Whether a walk goes into the operands of a node; by default it goes everywhere.
inline bool descend_everywhere(const Expr&) { return true; }

/// Visits the nodes of the tree in post-order (the operands' subtrees in field order, then the
/// node): the order in which a recursive left-to-right evaluation finishes them. The operands of
/// a node for which `descend` is false are not visited. `visit` returns false to end the walk at
/// once; returns whether the walk visited every node.
bool walk_post_order(const Expr& root, absl::FunctionRef<bool(const Expr&)> visit,
                     absl::FunctionRef<bool(const Expr&)> descend = descend_everywhere);

/// Folds the tree bottom-up in `walk_post_order` order: `step(node, operands)` gets the values of
/// the node's operands in field order (none where `descend` is false) and returns the node's
/// value, or nothing to end the fold, which then returns nothing.
template <class T, class Step>
std::optional<T> fold_expr(const Expr& root, Step&& step,
                           absl::FunctionRef<bool(const Expr&)> descend = descend_everywhere) {
  std::vector<T> values;
  const bool complete = walk_post_order(
      root,
      [&](const Expr& node) {
        const std::size_t count = descend(node) ? child_count(node) : 0;
        const auto first = values.end() - static_cast<std::ptrdiff_t>(count);
        std::optional<T> value = step(node, std::span<T>(first, values.end()));
        values.erase(first, values.end());
        if (!value) return false;
        values.push_back(std::move(*value));
        return true;
      },
      descend);
  if (!complete) return std::nullopt;
  return std::move(values.back());
}

/// The number of nodes on the longest path from the root to a leaf (1 for a leaf), computed with
/// an explicit stack. A walk that recurses once per level checks it first.
std::size_t expr_depth(const Expr& root);

/// Adds the name of every `Col` in the tree to `columns` (pattern columns are not row columns).
void collect_expr_column_refs(const Expr& expr, std::set<std::string>& columns);

/// `Eq`, `NotEq`, ... `Div`.
void debug_append(std::string& out, BinaryOp op);
/// `Neg`.
void debug_append(std::string& out, UnaryOp op);
/// `Contains`, `StartsWith`, `EndsWith`.
void debug_append(std::string& out, StringOp op);
/// Record shapes with the fields in declared order, e.g.
/// `BinaryOp { left: Col { name: "age" }, op: Gt, right: Literal { value: Int(30) } }`; a cast
/// prints its type as `Cast { expr: Col { name: "x" }, dtype: Int64 }`. Linear in the size of
/// the text, at any depth.
void debug_append(std::string& out, const Expr& expr);

}  // namespace quivel
