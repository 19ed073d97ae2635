#pragma once

#include <string_view>

#include "core/query/fwd.h"
#include "core/query/agg_expr.h"

namespace quivel::lazy {

/// `nodes` with one column appended: for each row, `agg` over the neighbours its node reaches by
/// outgoing edges (outgoing CSR order, direction codes not read) whose `_type` equals
/// `edge_type` byte for byte. Each such edge is one neighbour, so parallel edges count twice.
/// Expressions read a column from the edge when the edge table has it, else from the neighbour
/// node; `PatternCol` is refused.
///
/// The column is named by the outermost alias, else "count", "sum", "mean", "list", "first" or
/// "last", is always nullable, and has the type: Count Int64; Mean Float64; List a List of the
/// operand's type; Sum the operand's type, integers widened to Int64 so small integer columns
/// add without wrapping; First and Last the operand's type. The operand's type is inferred
/// before any node is visited.
///
/// Null operand values are left out. Sum of integers is an Int64 (wrapping on Int64 overflow),
/// of any float a Float64 (`TypeMismatch` "sum expects numeric values, got {}" or "sum expects
/// int values, got {}" for others); Mean a Float64 (`TypeMismatch` "mean expects numeric values,
/// got {}"); nothing to aggregate gives Count 0, Sum 0, an empty List and null otherwise. Nodes
/// absent from the edge table have no neighbours; a neighbour absent from the node table is
/// `NodeNotFound`. A column name that a node table refuses for user columns (beginning with `_`)
/// is `ReservedColumnName`; the input's rows and id index are kept as they are. The first failure
/// ends the operation. Reads the graph only.
Result<NodeFrame> aggregate_neighbors(const Weftnet& graph, const NodeFrame& nodes, std::string_view edge_type,
                                      const AggExpr& agg);

}  // namespace quivel::lazy
