#pragma once

#include <vector>

#include "core/base/error.h"
#include "core/graph/fwd.h"

namespace quivel {

/// Checks every row of `graph` against its attached schema and returns the findings, possibly
/// none; never fails. Node findings come first, then edge findings. A graph without a schema has
/// none; an empty `node_schemas` (`edge_schemas`) skips the node (edge) pass entirely, so labels
/// (edge types) are then not examined at all.
///
/// - Each declared label is resolved once (`Schema::resolved_fields`); a label that fails is
///   reported as `NodeFieldTypeMismatch` with field "<schema>", expected "resolved schema" and the
///   error's message, in map order, and is then undeclared for the rows.
/// - For each node row and each distinct label of its `_label` list, in list order: an undeclared
///   label gives `UndefinedNodeLabel`; otherwise each resolved field is checked against the first
///   column of its name. A missing column or a null value in a required field gives
///   `MissingRequiredNodeField`; a column whose Arrow type differs from the field's gives
///   `NodeFieldTypeMismatch` (type names as messages show them) for every row that carries the
///   label; a repeated value of a unique field gives `UniqueViolation` scoped "node label {}".
/// - Edge rows likewise against the fields of their `_type` as declared (no inheritance, types
///   not validated: a type without an Arrow type expects a `Null` column): `UndefinedEdgeType`,
///   `MissingRequiredEdgeField`, `EdgeFieldTypeMismatch`, `UniqueViolation` scoped "edge type {}".
///
/// Unique values are compared by their Arrow display text, one set per label (or edge type) and
/// field; the first occurrence is accepted. O(rows x checked fields) plus the display of unique
/// values.
std::vector<SchemaValidationError> validate_graph(const Weftnet& graph);

}  // namespace quivel
