#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/table/fwd.h"

namespace quivel {

// The record-batch work that node and edge tables share when they derive a new table: keeping
// rows, choosing columns and stacking tables. The table types add their reserved columns and
// rebuild (or keep) their indexes around these. New column data comes only from Arrow's kernels;
// every column that is kept unchanged is shared with the input.

/// The rows a mask keeps: the positions of its true entries, ascending (a null entry drops its
/// row like false). `LengthMismatch` (expected the row count, actual the mask length) when the
/// mask does not have one entry per row of `batch`.
Result<std::vector<std::uint32_t>> kept_rows(const arrow::RecordBatch& batch, const arrow::BooleanArray& mask);

/// The rows at `rows`, in that order, repeats allowed, with the input's schema (metadata kept):
/// the Arrow take kernel column by column. A position at or past the row count is refused by the
/// kernel. The Arrow status is returned as it is, so callers may fold it into their own message.
arrow::Result<std::shared_ptr<arrow::RecordBatch>> take_batch(const arrow::RecordBatch& batch,
                                                              std::span<const std::uint32_t> rows);

/// The columns `leading` (which the table always holds) followed by each requested name in
/// request order, each name once. Every requested name must be a column, else `ColumnNotFound`
/// for the first that is not. Fields (type, nullability, field metadata) and columns are the
/// first of their name, shared; the new schema carries no schema metadata.
Result<std::shared_ptr<arrow::RecordBatch>> select_batch(const arrow::RecordBatch& batch,
                                                        std::span<const std::string_view> leading,
                                                        std::span<const std::string> requested);

/// Stacks two or more batches: the columns `leading`, then every other column name of every
/// batch (batches in order, each in schema order, a name placed at its first appearance). A
/// column's type is that of its first holder; a later holder of another type fails with
/// `TypeMismatch` "column '{}': type {} is incompatible with {}" (the later type first), the
/// first clash by column order, then by batch order. The merged fields are plain: nullable when
/// any holder's field is or some batch lacks the column, without field or schema metadata.
/// Arrow failures as `IoError`. Single batches are the callers' business (they keep them whole).
Result<std::shared_ptr<arrow::RecordBatch>> concat_batches(std::span<const std::shared_ptr<arrow::RecordBatch>> batches,
                                                          std::span<const std::string_view> leading);

/// One column of a stack: for each batch in order, its first column named like `field` or, when
/// it has none, an all-null array of the field's type and the batch's row count, joined by the
/// Arrow concatenation kernel (failures as `IoError`).
Result<std::shared_ptr<arrow::Array>> concat_build_column(const arrow::Field& field,
                                                         std::span<const std::shared_ptr<arrow::RecordBatch>> batches);

}  // namespace quivel
