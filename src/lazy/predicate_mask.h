#pragma once

#include <memory>

#include <arrow/type_fwd.h>

#include "core/query/fwd.h"
#include "core/query/expr.h"

namespace quivel::lazy {

/// The filter mask of `predicate` over `batch`: one entry per row, no nulls, true where the
/// predicate evaluates to `Bool(true)` under the executor's row-at-a-time rules (`evaluate`).
/// Rows are taken in order and the first failure ends the mask: an evaluation error unchanged,
/// or `TypeMismatch` "filter predicate must evaluate to bool, got {}" for any other value (`Null`
/// included). A batch without rows gives an empty mask without evaluating anything.
///
/// The predicate is compiled once per batch: comparisons of a readable column with a literal,
/// string tests of a text column against a text literal, membership of a text literal in a
/// List<Utf8> column, boolean columns, `And`, `Or`, `Not` and boolean literals run column at a
/// time over typed arrays; an `Or` tree of equality tests of one column against literals (in any
/// order, nesting and orientation) is one hash-set membership test per row. A row they cannot decide without an error
/// (an unordered pair, a non-boolean operand) and every predicate of another shape are
/// evaluated by `evaluate`, so results and messages are the same either way. Stateless.
Result<std::shared_ptr<arrow::BooleanArray>> predicate_mask(const arrow::RecordBatch& batch, const Expr& predicate);

}  // namespace quivel::lazy
