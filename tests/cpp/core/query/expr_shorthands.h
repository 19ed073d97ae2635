#pragma once

// One-call shorthands for the expressions tests build most: a column, a literal, a binary
// operation, and the comparison the traversal tests filter by.

#include <string>
#include <utility>

#include "core/query/expr.h"
#include "core/query/scalar_value.h"

namespace quivel::expr_shorthands {

inline Expr col(std::string name) { return Expr::col(std::move(name)); }
inline Expr lit(ScalarValue value) { return Expr::literal(std::move(value)); }
inline Expr bin(Expr left, BinaryOp op, Expr right) { return Expr::binary(std::move(left), op, std::move(right)); }
inline Expr gt(Expr left, Expr right) { return bin(std::move(left), BinaryOp::Gt, std::move(right)); }

}  // namespace quivel::expr_shorthands
