#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/fwd.h"

namespace quivel {

/// The node table of a graph: an Arrow record batch with the reserved columns `_id` (non-null,
/// unique Utf8) and `_label` (non-null List of non-null Utf8) anywhere in its column order, user
/// columns whose names do not begin with `_`, and an index from id to row.
///
/// Immutable once built, so it may be read from any number of threads. Copies are cheap: they
/// share the batch and the id index by reference counting. The index keeps views into the `_id`
/// buffers and holds them alive itself. Row positions are 32-bit: a table holds at most 2^32 rows.
class NodeFrame {
 public:
  /// Validates an untrusted batch and indexes its ids. Checks, stopping at the first failure:
  /// `_id` present, `_label` present (`MissingReservedColumn`); `_id` declared Utf8, `_label`
  /// declared List<Utf8>; the `_id` array readable (`id_string_array`); `_id` without nulls;
  /// `_label` a list array without null lists whose item array is Utf8 without nulls (the item
  /// array's null count, so nulls outside the lists' ranges count too); no user column name
  /// beginning with `_` (`ReservedColumnName`, first in schema order); unique ids
  /// (`DuplicateNodeId` for the first row that repeats an earlier id). Type failures are
  /// `ReservedColumnType`. One pass over the ids; the other checks read schema and null counts.
  static Result<NodeFrame> from_record_batch(std::shared_ptr<arrow::RecordBatch> batch);

  /// Indexes a batch derived from a valid table (filtered, sliced, gathered) without checking it;
  /// a repeated id keeps its last row. A missing, non-Utf8 or null `_id` is an internal fault.
  static NodeFrame from_valid_batch(std::shared_ptr<arrow::RecordBatch> batch);

  const std::shared_ptr<arrow::RecordBatch>& batch() const { return batch_; }
  const std::shared_ptr<arrow::Schema>& schema() const;
  std::uint32_t num_rows() const;

  /// The row of `id`, or nothing when the table has no such node.
  std::optional<std::uint32_t> row_index(std::string_view id) const;

  /// A one-row batch (all columns, buffers shared) of the node `id`, or null when absent.
  std::shared_ptr<arrow::RecordBatch> row(std::string_view id) const;

  /// Rows offset .. offset + length - 1 as a table sharing the buffers; its index holds positions
  /// relative to the slice. A range past the end is an internal fault: callers clamp first.
  NodeFrame slice(std::uint32_t offset, std::uint32_t length) const;

  /// The first column named `name`, or null.
  std::shared_ptr<arrow::Array> column(std::string_view name) const;

  /// Every column name in schema order, reserved ones included; views into the schema, valid
  /// while this table (or another holder of its schema) lives.
  std::vector<std::string_view> column_names() const;

  /// The `_id` column.
  const std::shared_ptr<arrow::StringArray>& id_column() const;

  /// The id of `row`, a view into the `_id` buffers; `row` must be below `num_rows()`.
  std::string_view id_at(std::uint32_t row) const;

 private:
  struct IdIndexData;

  NodeFrame(std::shared_ptr<arrow::RecordBatch> batch, std::shared_ptr<const IdIndexData> index);

  std::shared_ptr<arrow::RecordBatch> batch_;
  std::shared_ptr<const IdIndexData> index_;
};

/// The first `_id` column of `batch` as a Utf8 array (shared): `MissingReservedColumn` when absent,
/// `ReservedColumnType` (expected "Utf8", actual "non-Utf8 array") for any other array.
Result<std::shared_ptr<arrow::StringArray>> id_string_array(const arrow::RecordBatch& batch);

}  // namespace quivel
