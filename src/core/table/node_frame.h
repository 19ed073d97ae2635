#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/table/fwd.h"

namespace quivel {

/// The node table of a graph: an Arrow record batch with the reserved columns `_id` (non-null,
/// unique Utf8) and `_label` (non-null List of non-null Utf8) anywhere in its column order, user
/// columns whose names do not begin with `_`, and an index from id to row.
///
/// Immutable once built apart from the one-time filling of a derived table's id index, so it may
/// be read from any number of threads. Copies are cheap: they share the batch and the id index by
/// reference counting. The index keeps views into the `_id` buffers and holds them alive itself.
/// Row positions are 32-bit: a table holds at most 2^32 rows.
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

  /// Takes a batch derived from a valid table (filtered, sliced, gathered) without checking it;
  /// a repeated id keeps its last row. A missing, non-Utf8 or null `_id` is an internal fault.
  /// The ids are indexed on the first `row_index` (once, safe under concurrent first use), so
  /// making the table costs no hashing.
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

  // Derived tables. None changes this table; column data that a result keeps unchanged is
  // shared, new column data comes from the Arrow kernels. An Arrow failure is `IoError`.

  /// The rows whose mask entry is true (null counts as false), in row order, with this table's
  /// schema (metadata kept) and a rebuilt id index. `LengthMismatch` (expected the row count,
  /// actual the mask length) when the mask has another length. O(rows) plus one hash per kept row.
  Result<NodeFrame> filter(const arrow::BooleanArray& mask) const;

  /// The rows at `rows`, which must be ascending, distinct and below `num_rows()` (an internal
  /// fault otherwise); otherwise as `filter`. For callers that know the rows already.
  Result<NodeFrame> keep_rows(std::span<const std::uint32_t> rows) const;

  /// `_id`, `_label`, then the requested columns in request order, each once; reserved names may
  /// be requested. `ColumnNotFound` for the first requested name that is no column. Fields keep
  /// their metadata, the schema's own metadata is dropped; columns and id index are shared.
  Result<NodeFrame> select(std::span<const std::string> columns) const;

  /// Stacks the tables in order. None: `InvalidConfig` "concat requires at least one frame". One:
  /// a copy of it, schema and metadata unchanged. More: `_id`, `_label`, then every other column
  /// at its first appearance; a column some table lacks is null in that table's rows; types must
  /// agree exactly (`TypeMismatch` "column '{}': type {} is incompatible with {}", the later
  /// table's type first); fields lose their metadata, nullable when any holder's is or a table
  /// lacks the column; the first id repeating an earlier row is `DuplicateNodeId`. More than
  /// 2^32 - 1 rows in total is `UnsupportedOperation`. The pointers are borrowed for the call.
  static Result<NodeFrame> concat(std::span<const NodeFrame* const> frames);

  /// The rows at `row_ids` in that order, repeats allowed, as a batch with this table's schema
  /// (not a table: no id index, ids may repeat). The first position at or past the row count is
  /// `InvalidConfig` "gather_rows row id {} is out of bounds for frame of length {}"; a failing
  /// take kernel is `InvalidConfig` "gather_rows failed for row ids {}: {}".
  Result<std::shared_ptr<arrow::RecordBatch>> gather_rows(std::span<const std::uint32_t> row_ids) const;

  /// This table's rows whose id is not (`difference`) or is (`intersect`) a node of `other`, in
  /// row order, ids compared byte for byte. The schemas must be identical, field metadata and
  /// schema metadata included, else `SchemaMismatch` "difference requires identical schemas;
  /// left columns: {}, right columns: {}" (or "intersect ...") with both column-name lists
  /// quoted. One lookup in `other`'s id index per row of this table.
  Result<NodeFrame> difference(const NodeFrame& other) const;
  Result<NodeFrame> intersect(const NodeFrame& other) const;

  /// A graph of a copy of this table and `edges` without a schema: `DanglingEdge` for the first
  /// edge row with an endpoint that is not a node id. Shares every column.
  Result<Weftnet> with_edges(EdgeFrame edges) const;

 private:
  struct IdIndexData;

  NodeFrame(std::shared_ptr<arrow::RecordBatch> batch, std::shared_ptr<const IdIndexData> index);

  static Result<NodeFrame> index_unique_ids(std::shared_ptr<arrow::RecordBatch> batch,
                                            std::shared_ptr<arrow::StringArray> ids);
  Result<NodeFrame> keep_by_membership(const NodeFrame& other, bool member, std::string_view operation) const;

  std::shared_ptr<arrow::RecordBatch> batch_;
  std::shared_ptr<const IdIndexData> index_;
};

/// The first `_id` column of `batch` as a Utf8 array (shared): `MissingReservedColumn` when absent,
/// `ReservedColumnType` (expected "Utf8", actual "non-Utf8 array") for any other array.
Result<std::shared_ptr<arrow::StringArray>> id_string_array(const arrow::RecordBatch& batch);

}  // namespace quivel
