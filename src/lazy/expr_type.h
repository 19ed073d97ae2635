#pragma once

#include <memory>

#include <arrow/type_fwd.h>

#include "core/query/fwd.h"
#include "core/query/expr.h"

namespace quivel::lazy {

/// The Arrow type `expr` yields when evaluated over a neighbour (an edge and the node it leads
/// to), decided from the schemas alone:
/// - `Col`: the first field of that name in `edge_schema`, else in `node_schema`, else
///   `ColumnNotFound`;
/// - `Literal`: Int64, Float64 or Boolean by alternative, Utf8 for null and text, and for a list
///   a List (nullable item field "item") of its first item's type, Utf8 when empty;
/// - `UnaryOp`: its operand's type; `Cast`: its target type;
/// - comparisons, `ListContains`, `And`, `Or`, `Not`, `StringOp`: Boolean;
/// - arithmetic: Float64 when either operand's type is Float64, else Int64 (both operands are
///   inferred, left first);
/// - `PatternCol`: `UnsupportedOperation`, as when it is evaluated outside a pattern match.
Result<std::shared_ptr<arrow::DataType>> infer_expr_type(const arrow::Schema& edge_schema,
                                                         const arrow::Schema& node_schema, const Expr& expr);

}  // namespace quivel::lazy
