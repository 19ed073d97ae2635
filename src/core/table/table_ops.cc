/*
 * Carries out the record-batch work that node and edge tables share: turning a boolean mask into
 * ascending row positions, gathering rows with the Arrow take kernel, choosing columns by
 * first-of-name lookup, and stacking batches. Stacking runs in two stages: first the whole output
 * schema is fixed (names from `stacked_names`, type and nullability from `merged_field`), then
 * `concat_build_column` builds each output column, filling a batch's absent column with nulls. No
 * id index is built here; the table types rebuild or share theirs around these results.
 */
#include "core/table/table_ops.h"

#include <algorithm>

#include <arrow/array/array_primitive.h>
#include <arrow/array/builder_primitive.h>
#include <arrow/array/concatenate.h>
#include <arrow/array/util.h>
#include <arrow/compute/api_vector.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <arrow/util/bit_run_reader.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/base/result.h"
#include "core/table/table_shape.h"
#include "core/base/type_name.h"

namespace quivel {
namespace {

// The output column names of a stack: the leading names, then every other name at its first
// appearance.
std::vector<std::string> stacked_names(std::span<const std::shared_ptr<arrow::RecordBatch>> batches,
                                       std::span<const std::string_view> leading) {
  // Leading names come first even before any batch is read; `merged_field` then requires some
  // batch to hold each of them. The linear search per field keeps first-appearance order, at a
  // cost that grows with the square of the distinct name count.
  std::vector<std::string> names(leading.begin(), leading.end());
  for (const auto& batch : batches) {
    for (const auto& field : batch->schema()->fields()) {
      // A name repeated inside one batch yields one output column, later filled from that batch's
      // first column of the name.
      if (std::find(names.begin(), names.end(), field->name()) == names.end()) names.push_back(field->name());
    }
  }
  return names;
}

Result<std::shared_ptr<arrow::Field>> merged_field(const std::string& name,
                                                  std::span<const std::shared_ptr<arrow::RecordBatch>> batches) {
  // `merged` holds the first holder's field; `some_lack` records that at least one batch has no
  // column of this name.
  std::shared_ptr<arrow::Field> merged;
  bool some_lack = false;
  for (const auto& batch : batches) {
    const auto index = first_field_index(*batch->schema(), name);
    if (!index) {
      some_lack = true;
      continue;
    }
    const auto& field = batch->schema()->field(*index);
    if (!merged) {
      merged = field;
      continue;
    }
    // Metadata counts: list types whose item fields differ only in metadata do not stack.
    if (!field->type()->Equals(*merged->type(), /*check_metadata=*/true)) {
      return WNError(WNError::TypeMismatch{"column '" + name + "': type " + type_name(*field->type()) +
                                           " is incompatible with " + type_name(*merged->type())});
    }
    // With two or more batches every merged field is rebuilt here or at the `some_lack` step, so
    // field metadata never survives a stack. Example: two batches both holding a non-nullable `w`
    // and one holding a nullable `w` give a nullable `w` without metadata.
    merged = arrow::field(name, merged->type(), merged->nullable() || field->nullable());
  }
  QV_CHECK(merged != nullptr, "a stacked column name comes from some table");
  // Rows from a batch without the column will be nulls, so the field must allow them. Example:
  // batches holding int64 `a`, lacking it, holding it non-nullable give a nullable int64 `a`.
  if (some_lack) merged = arrow::field(name, merged->type(), /*nullable=*/true);
  return merged;
}

}  // namespace

Result<std::vector<std::uint32_t>> kept_rows(const arrow::RecordBatch& batch, const arrow::BooleanArray& mask) {
  if (mask.length() != batch.num_rows()) {
    return WNError(WNError::LengthMismatch{static_cast<std::uint64_t>(batch.num_rows()),
                                           static_cast<std::uint64_t>(mask.length())});
  }
  std::vector<std::uint32_t> rows;
  // The cast relies on the mask matching the row count, which stays within `kMaxTableRows`.
  const auto length = static_cast<std::uint32_t>(mask.length());
  if (mask.null_count() == 0) {
    // Runs of set bits are found a word at a time, so long stretches of false cost nothing.
    rows.reserve(static_cast<std::size_t>(mask.true_count()));
    // The offset is passed so a sliced mask is read from its own first bit. Example: mask
    // [F,T,T,F,T] gives runs (1,2) and (4,1), so rows 1, 2, 4.
    arrow::internal::VisitSetBitRunsVoid(mask.values()->data(), mask.offset(), mask.length(),
                                         [&](std::int64_t position, std::int64_t run) {
                                           const auto first = static_cast<std::uint32_t>(position);
                                           for (std::uint32_t row = first; row < first + run; ++row) {
                                             rows.push_back(row);
                                           }
                                         });
  } else {
    // With nulls present each entry is tested one by one; a null entry drops its row exactly like
    // false.
    for (std::uint32_t row = 0; row < length; ++row) {
      if (mask.IsValid(row) && mask.Value(row)) rows.push_back(row);
    }
  }
  return rows;
}

arrow::Result<std::shared_ptr<arrow::RecordBatch>> take_batch(const arrow::RecordBatch& batch,
                                                              std::span<const std::uint32_t> rows) {
  arrow::UInt32Builder builder;
  // An empty span may have no data pointer, which the builder would hand to memcpy.
  if (!rows.empty()) ARROW_RETURN_NOT_OK(builder.AppendValues(rows.data(), static_cast<std::int64_t>(rows.size())));
  ARROW_ASSIGN_OR_RAISE(const auto indices, builder.Finish());
  // Gathering rows is bound by memory latency, column by column, so the columns are taken in
  // parallel; the first failing column in column order is reported, as a sequential loop would.
  const int column_count = batch.num_columns();
  std::vector<arrow::Result<std::shared_ptr<arrow::Array>>> taken(column_count);
  // Each task writes only its own slot of `taken`, so the tasks need no lock.
  tbb::parallel_for(0, column_count, [&](int column) {
    taken[column] = arrow::compute::Take(*batch.column(column), *indices);
  });
  arrow::ArrayVector columns;
  columns.reserve(column_count);
  // Results are collected in column order, so the first failure returned is the lowest failing
  // column even if a later column failed first in time.
  for (auto& column : taken) {
    ARROW_ASSIGN_OR_RAISE(auto array, std::move(column));
    columns.push_back(std::move(array));
  }
  // The row count comes from `rows`, so repeated positions give a longer batch; the input schema,
  // metadata included, is reused as is.
  return arrow::RecordBatch::Make(batch.schema(), static_cast<std::int64_t>(rows.size()), std::move(columns));
}

Result<std::shared_ptr<arrow::RecordBatch>> select_batch(const arrow::RecordBatch& batch,
                                                        std::span<const std::string_view> leading,
                                                        std::span<const std::string> requested) {
  const arrow::Schema& schema = *batch.schema();
  // Every requested name is checked before anything is built, so the error names the first missing
  // one in request order.
  for (const auto& name : requested) {
    if (!first_field_index(schema, name)) return WNError(WNError::ColumnNotFound{name});
  }
  std::vector<std::string_view> names(leading.begin(), leading.end());
  // Requested names are deduplicated against the leading ones too, so asking for `_id` does not
  // add a second `_id` column.
  for (const auto& name : requested) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  }
  arrow::FieldVector fields;
  arrow::ArrayVector columns;
  for (const std::string_view name : names) {
    const auto index = first_field_index(schema, name);
    QV_CHECK(index.has_value(), "a table holds its reserved columns");
    fields.push_back(schema.field(*index));
    columns.push_back(batch.column(*index));
  }
  // A fresh schema is made from the chosen fields, so schema-level metadata is dropped while field
  // metadata is kept.
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields)), batch.num_rows(), std::move(columns));
}

Result<std::shared_ptr<arrow::RecordBatch>> concat_batches(std::span<const std::shared_ptr<arrow::RecordBatch>> batches,
                                                          std::span<const std::string_view> leading) {
  arrow::FieldVector fields;
  // The full schema is settled first, so a type clash is reported before any column data is
  // concatenated.
  for (const auto& name : stacked_names(batches, leading)) {
    QV_ASSIGN_OR_RETURN(auto field, merged_field(name, batches));
    fields.push_back(std::move(field));
  }
  arrow::ArrayVector columns;
  std::int64_t rows = 0;
  // Rows are summed in 64 bits, so the total cannot wrap here even past the 32-bit row limit.
  for (const auto& batch : batches) rows += batch->num_rows();
  for (const auto& field : fields) {
    QV_ASSIGN_OR_RETURN(auto column, concat_build_column(*field, batches));
    columns.push_back(std::move(column));
  }
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields)), rows, std::move(columns));
}

Result<std::shared_ptr<arrow::Array>> concat_build_column(const arrow::Field& field,
                                                         std::span<const std::shared_ptr<arrow::RecordBatch>> batches) {
  arrow::ArrayVector pieces;
  pieces.reserve(batches.size());
  for (const auto& batch : batches) {
    auto column = first_column(*batch, field.name());
    if (!column) {
      // The null filler takes the merged field's type, so it concatenates with the other pieces.
      QV_ASSIGN_OR_RETURN(column, arrow::MakeArrayOfNull(field.type(), batch->num_rows()));
    }
    pieces.push_back(std::move(column));
  }
  // All pieces share one type, because `merged_field` has required every holder's type to equal
  // the first, metadata included.
  QV_ASSIGN_OR_RETURN(auto column, arrow::Concatenate(pieces));
  return column;
}

}  // namespace quivel
