/*
 * Builds, validates and derives node tables. A checked batch must carry a non-null Utf8 `_id`
 * column and a non-null List<Utf8> `_label` column whose items are non-null. Repeated ids are
 * refused, and each id's text leads to its row through a shared IdIndexData. Validation and concat
 * fill that index while hunting duplicates. Tables derived through from_valid_batch (slice,
 * filter, keep_rows) leave the hashing to their first row_index, where a once-flag lets one caller
 * build it. select keeps the rows and `_id`, so it shares the index as it is.
 */
#include "core/table/node_frame.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <arrow/array/array_binary.h>
#include <arrow/array/array_nested.h>
#include <arrow/array/array_primitive.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/table/edge_frame.h"
#include "core/table/id_index.h"
#include "core/table/reserved_columns.h"
#include "core/base/result.h"
#include "core/table/table_ops.h"
#include "core/table/table_shape.h"
#include "core/base/type_name.h"

namespace quivel {
namespace {

// Prefetch distance for index_unique_ids: while row r is inserted, the slot for row r + 16's id is
// requested.
constexpr std::uint32_t kPrefetchRows = 16;

// Builds a ReservedColumnType error from the column name, the expected type text and the type
// actually found.
WNError wrong_type(std::string_view column, std::string_view expected, std::string actual) {
  return WNError::ReservedColumnType{std::string(column), std::string(expected), std::move(actual)};
}

// Key reader for IdIndex: turns a row position into its `_id` text. The raw pointer is valid while
// the owning IdIndexData keeps `ids` alive.
struct IdAtRow {
  const arrow::StringArray* ids;
  std::string_view operator()(std::uint32_t row) const { return ids->GetView(row); }
};

// Declared types first, so a wrongly typed `_label` is reported before nulls in `_id`.
Result<void> check_declared_types(const arrow::Schema& schema) {
  // A missing `_id` is reported before a missing `_label`; only the first field of each name is
  // looked at.
  const auto id_index = first_field_index(schema, kIdColumn);
  if (!id_index) return WNError(WNError::MissingReservedColumn{kIdColumn});
  const auto label_index = first_field_index(schema, kLabelColumn);
  if (!label_index) return WNError(WNError::MissingReservedColumn{kLabelColumn});

  const arrow::DataType& id_type = *schema.field(*id_index)->type();
  // Only arrow::Type::STRING passes; any other id type is refused with its own name.
  if (id_type.id() != arrow::Type::STRING) return wrong_type(kIdColumn, "Utf8", type_name(id_type));

  const arrow::DataType& label_type = *schema.field(*label_index)->type();
  // The static_cast is reached only after the LIST check succeeds, thanks to short-circuiting.
  if (label_type.id() != arrow::Type::LIST ||
      static_cast<const arrow::ListType&>(label_type).value_type()->id() != arrow::Type::STRING) {
    return wrong_type(kLabelColumn, "List<Utf8>", type_name(label_type));
  }
  return {};
}

// The arrays may disagree with their declared types when a batch was assembled without
// validation, so the kinds are checked again here.
Result<void> check_label_array(const std::shared_ptr<arrow::Array>& column) {
  // The cast yields null for any array that is not an arrow::ListArray, so other array kinds are
  // refused here.
  const auto labels = std::dynamic_pointer_cast<arrow::ListArray>(column);
  if (!labels) return wrong_type(kLabelColumn, "List<Utf8>", "non-List array");
  // A null list entry is refused, but an empty label list passes.
  if (labels->null_count() > 0) return wrong_type(kLabelColumn, "non-null List<Utf8>", "List<Utf8> with nulls");
  const auto& items = labels->values();
  if (!std::dynamic_pointer_cast<arrow::StringArray>(items)) {
    return wrong_type(kLabelColumn, "List<Utf8>", type_name(*items->type()));
  }
  if (items->null_count() > 0) {
    return wrong_type(kLabelColumn, "List<Utf8> with non-null child values", "List<Utf8> with null child values");
  }
  return {};
}

}  // namespace

// A validated table indexes its ids while it is checked, since a repeated id must be refused.
// A table derived from a valid one (filtered, gathered, sliced) indexes them on its first lookup
// instead: derived tables are often only passed on or read column by column, and then the
// hashing would be most of their cost. The once-flag lets concurrent first lookups build the
// index once; afterwards it is read without locking.
struct NodeFrame::IdIndexData {
  explicit IdIndexData(std::shared_ptr<arrow::StringArray> id_array) : ids(std::move(id_array)) {}

  // An empty index sized for every row; only `index_unique_ids` and the lazy build call it.
  IdIndex<IdAtRow>& start() const {
    // Emplacing into the optional constructs a fresh index, reserving one slot per row of the id
    // column.
    return rows.emplace(IdAtRow{ids.get()}, static_cast<std::size_t>(ids->length()));
  }

  // A repeated id keeps its last row.
  const IdIndex<IdAtRow>& index() const {
    // The first caller runs the build; concurrent callers block until it ends, so `rows` is
    // engaged before any of them reads it.
    std::call_once(built, [this] {
      IdIndex<IdAtRow>& positions = start();
      const auto count = static_cast<std::uint32_t>(ids->length());
      // assign replaces earlier rows: for ids "a", "b", "a" the index ends with "a" at row 2 and
      // "b" at row 1.
      for (std::uint32_t row = 0; row < count; ++row) positions.assign(row);
    });
    return *rows;
  }

  std::shared_ptr<arrow::StringArray> ids;  // keeps the texts the index reads alive
  // Mutable because the index is filled lazily from const lookups.
  mutable std::once_flag built;
  mutable std::optional<IdIndex<IdAtRow>> rows;
};

namespace {

// The `_id` column of a batch derived from valid tables; anything else is a broken invariant.
std::shared_ptr<arrow::StringArray> trusted_ids(const arrow::RecordBatch& batch) {
  const auto column = first_column(batch, kIdColumn);
  QV_CHECK(column != nullptr, "_id column must exist in a validated batch");
  auto ids = std::dynamic_pointer_cast<arrow::StringArray>(column);
  QV_CHECK(ids != nullptr, "_id column must be Utf8");
  QV_CHECK(ids->null_count() == 0, "_id values are non-null in a validated batch");
  return ids;
}

}  // namespace

// Returns `_id` as a StringArray through string_array, passing its failure on unchanged.
Result<std::shared_ptr<arrow::StringArray>> id_string_array(const arrow::RecordBatch& batch) {
  return string_array(batch, kIdColumn);
}

NodeFrame::NodeFrame(std::shared_ptr<arrow::RecordBatch> batch, std::shared_ptr<const IdIndexData> index)
    : batch_(std::move(batch)), index_(std::move(index)) {}

Result<NodeFrame> NodeFrame::from_record_batch(std::shared_ptr<arrow::RecordBatch> batch) {
  // Checks run in this order: declared types, the `_id` array, its nulls, the `_label` array, user
  // column names, the row limit, and last the id uniqueness.
  QV_TRY(check_declared_types(*batch->schema()));
  QV_ASSIGN_OR_RETURN(auto ids, id_string_array(*batch));
  if (ids->null_count() > 0) return wrong_type(kIdColumn, "non-null Utf8", "Utf8 with nulls");
  QV_TRY(check_label_array(first_column(*batch, kLabelColumn)));
  QV_TRY(check_user_column_names(*batch->schema(), kReservedNodeColumns));
  QV_TRY(check_row_limit(*batch, "node table"));
  return index_unique_ids(std::move(batch), std::move(ids));
}

Result<NodeFrame> NodeFrame::index_unique_ids(std::shared_ptr<arrow::RecordBatch> batch,
                                              std::shared_ptr<arrow::StringArray> ids) {
  auto index = std::make_shared<IdIndexData>(std::move(ids));
  IdIndex<IdAtRow>& positions = index->start();
  const auto rows = static_cast<std::uint32_t>(batch->num_rows());
  for (std::uint32_t row = 0; row < rows; ++row) {
    // Inserts are bound by memory latency; asking for later rows' slots early overlaps the misses.
    if (row + kPrefetchRows < rows) positions.prefetch(index->ids->GetView(row + kPrefetchRows));
    // A false insert means an earlier row holds the same text. For ids "a", "b", "a" this fails at
    // row 2 and names "a".
    if (!positions.insert(row)) return WNError(WNError::DuplicateNodeId{std::string(index->ids->GetView(row))});
  }
  // Spends the once-flag on an empty lambda, so a later index() never rebuilds over the index just
  // filled. An early return above simply drops the partial index.
  std::call_once(index->built, [] {});
  return NodeFrame(std::move(batch), std::move(index));
}

NodeFrame NodeFrame::from_valid_batch(std::shared_ptr<arrow::RecordBatch> batch) {
  auto ids = trusted_ids(*batch);
  // Keeps the row count within the 32-bit positions that num_rows and the lazy build cast to.
  QV_CHECK(batch->num_rows() <= kMaxTableRows, "a validated node table fits 32-bit row positions");

  // No hashing happens here; the fresh index stays unbuilt until the first row_index.
  return NodeFrame(std::move(batch), std::make_shared<const IdIndexData>(std::move(ids)));
}

const std::shared_ptr<arrow::Schema>& NodeFrame::schema() const { return batch_->schema(); }

std::uint32_t NodeFrame::num_rows() const { return static_cast<std::uint32_t>(batch_->num_rows()); }

// The first call on a derived table builds the whole index before the lookup.
std::optional<std::uint32_t> NodeFrame::row_index(std::string_view id) const { return index_->index().find(id); }

std::shared_ptr<arrow::RecordBatch> NodeFrame::row(std::string_view id) const {
  const auto position = row_index(id);
  // A one-row slice sharing column data, or null for an id that is absent.
  return position ? batch_->Slice(*position, 1) : nullptr;
}

NodeFrame NodeFrame::slice(std::uint32_t offset, std::uint32_t length) const {
  // The sum is taken in 64 bits so a large offset plus length cannot wrap past the check.
  QV_CHECK(std::uint64_t{offset} + length <= num_rows(), "node table slice must lie within the table");
  // The slice gets a new, unbuilt index, because its row positions start again at 0.
  return from_valid_batch(batch_->Slice(offset, length));
}

std::shared_ptr<arrow::Array> NodeFrame::column(std::string_view name) const { return first_column(*batch_, name); }

std::vector<std::string_view> NodeFrame::column_names() const { return field_names(*batch_->schema()); }

const std::shared_ptr<arrow::StringArray>& NodeFrame::id_column() const { return index_->ids; }

std::string_view NodeFrame::id_at(std::uint32_t row) const {
  QV_CHECK(row < num_rows(), "node row must lie within the table");
  return index_->ids->GetView(row);
}

Result<NodeFrame> NodeFrame::filter(const arrow::BooleanArray& mask) const {
  QV_ASSIGN_OR_RETURN(const auto rows, kept_rows(*batch_, mask));
  return keep_rows(rows);
}

Result<NodeFrame> NodeFrame::keep_rows(std::span<const std::uint32_t> rows) const {
  // greater_equal stops at the first pair whose earlier row is not smaller, as in {1, 3, 3} or {2,
  // 1}. Only strictly ascending lists pass.
  QV_CHECK(std::adjacent_find(rows.begin(), rows.end(), std::greater_equal<>()) == rows.end(),
           "kept node rows are ascending and distinct");
  // Since the rows ascend, checking the last one bounds all of them.
  QV_CHECK(rows.empty() || rows.back() < num_rows(), "kept node rows lie within the table");
  QV_ASSIGN_OR_RETURN(auto batch, take_batch(*batch_, rows));
  return from_valid_batch(std::move(batch));
}

Result<NodeFrame> NodeFrame::select(std::span<const std::string> columns) const {
  QV_ASSIGN_OR_RETURN(auto batch, select_batch(*batch_, kReservedNodeColumns, columns));
  // The rows are unchanged, and the `_id` column is the one the index reads.
  return NodeFrame(std::move(batch), index_);
}

Result<NodeFrame> NodeFrame::concat(std::span<const NodeFrame* const> frames) {
  if (frames.empty()) return WNError(WNError::InvalidConfig{"concat requires at least one frame"});
  // A single frame is copied, sharing its batch and its index.
  if (frames.size() == 1) return *frames.front();
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
  batches.reserve(frames.size());
  for (const NodeFrame* frame : frames) batches.push_back(frame->batch());
  QV_ASSIGN_OR_RETURN(auto batch, concat_batches(batches, kReservedNodeColumns));
  // Checked on the stacked batch, because tables that are each within the limit can exceed it
  // together.
  QV_TRY(check_row_limit(*batch, "node table"));
  // Stacking valid tables keeps their `_id` columns whole.
  auto ids = trusted_ids(*batch);
  // Uniqueness is checked again across the frames, so an id present in two inputs is
  // DuplicateNodeId.
  return index_unique_ids(std::move(batch), std::move(ids));
}

Result<std::shared_ptr<arrow::RecordBatch>> NodeFrame::gather_rows(std::span<const std::uint32_t> row_ids) const {
  // Unlike keep_rows, the ids may repeat or come in any order; an out-of-range id is an
  // InvalidConfig error, not an internal fault.
  for (const std::uint32_t row : row_ids) {
    if (row >= num_rows()) {
      return WNError(WNError::InvalidConfig{"gather_rows row id " + std::to_string(row) +
                                            " is out of bounds for frame of length " + std::to_string(num_rows())});
    }
  }
  auto gathered = take_batch(*batch_, row_ids);
  if (!gathered.ok()) {
    // The ids are copied only to print them in the message.
    const std::vector<std::uint32_t> listed(row_ids.begin(), row_ids.end());
    return WNError(WNError::InvalidConfig{"gather_rows failed for row ids " + debug_string(listed) + ": " +
                                          gathered.status().message()});
  }
  return std::move(gathered).ValueUnsafe();
}

Result<NodeFrame> NodeFrame::difference(const NodeFrame& other) const {
  return keep_by_membership(other, false, "difference");
}

Result<NodeFrame> NodeFrame::intersect(const NodeFrame& other) const {
  return keep_by_membership(other, true, "intersect");
}

Result<NodeFrame> NodeFrame::keep_by_membership(const NodeFrame& other, bool member,
                                                std::string_view operation) const {
  // Metadata counts too, so schemas that differ only in metadata still give SchemaMismatch,
  // listing both sides' columns.
  if (!schema()->Equals(*other.schema(), /*check_metadata=*/true)) {
    return WNError(WNError::SchemaMismatch{std::string(operation) + " requires identical schemas; left columns: " +
                                           debug_string(column_names()) +
                                           ", right columns: " + debug_string(other.column_names())});
  }
  std::vector<std::uint32_t> rows;
  // Each id is looked up in `other`, which may build other's index. member true keeps shared ids
  // (intersect), false keeps the rest (difference). The rows come out ascending, as keep_rows
  // requires.
  for (std::uint32_t row = 0; row < num_rows(); ++row) {
    if (other.row_index(index_->ids->GetView(row)).has_value() == member) rows.push_back(row);
  }
  return keep_rows(rows);
}

}  // namespace quivel
