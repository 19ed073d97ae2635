/*
 * Provides the lookups and checks that node and edge tables share: a linear first-of-name field
 * search, which the column, Utf8 and name-list helpers build on, a scan refusing user columns that
 * look reserved, and the row-count limit. Each function reads only the schema or batch it is given
 * and keeps no state.
 */
#include "core/table/table_shape.h"

#include <algorithm>
#include <string>

#include <arrow/array/array_binary.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/result.h"

namespace quivel {

std::optional<int> first_field_index(const arrow::Schema& schema, std::string_view name) {
  for (int i = 0; i < schema.num_fields(); ++i) {
    // The lowest position wins, so a duplicated name resolves to its first column.
    if (schema.field(i)->name() == name) return i;
  }
  return std::nullopt;
}

std::shared_ptr<arrow::Array> first_column(const arrow::RecordBatch& batch, std::string_view name) {
  const auto index = first_field_index(*batch.schema(), name);
  return index ? batch.column(*index) : nullptr;
}

Result<std::shared_ptr<arrow::StringArray>> string_array(const arrow::RecordBatch& batch,
                                                         std::string_view column) {
  const auto array = first_column(batch, column);
  if (!array) return WNError(WNError::MissingReservedColumn{std::string(column)});
  // Only the Utf8 type id passes; once it has, the array is a StringArray, so a static cast
  // suffices.
  if (array->type_id() != arrow::Type::STRING) {
    return WNError(WNError::ReservedColumnType{std::string(column), "Utf8", "non-Utf8 array"});
  }
  return std::static_pointer_cast<arrow::StringArray>(array);
}

std::vector<std::string_view> field_names(const arrow::Schema& schema) {
  std::vector<std::string_view> names;
  names.reserve(schema.num_fields());
  for (const auto& field : schema.fields()) names.emplace_back(field->name());
  return names;
}

Result<void> check_user_column_names(const arrow::Schema& schema,
                                     std::span<const std::string_view> reserved) {
  for (const auto& field : schema.fields()) {
    const std::string& name = field->name();
    // Example with reserved {`_id`, `_label`}: "" and "w" pass here, "_id" passes the next check,
    // "_x" is refused.
    if (name.empty() || name.front() != '_') continue;
    if (std::find(reserved.begin(), reserved.end(), name) != reserved.end()) continue;
    return WNError(WNError::ReservedColumnName{name});
  }
  return {};
}

Result<void> check_row_limit(const arrow::RecordBatch& batch, std::string_view table) {
  // A batch of exactly `kMaxTableRows` rows is allowed.
  if (batch.num_rows() <= kMaxTableRows) return {};
  return WNError(WNError::UnsupportedOperation{std::string(table) + " holds at most " +
                                               std::to_string(kMaxTableRows) + " rows"});
}

}  // namespace quivel
