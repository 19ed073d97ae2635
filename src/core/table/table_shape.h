#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/table/fwd.h"

namespace quivel {

// What the node and edge tables share about their shape: column lookup by exact, case-sensitive
// name with the first column of a name winning (Arrow's own by-name lookups refuse duplicated
// names, which tables may contain), the scan for reserved-looking user names, and the row limit.

/// Row positions are unsigned 32-bit and the row count must fit one as well.
inline constexpr std::int64_t kMaxTableRows = UINT32_MAX;

/// Position of the first field named `name`, or nothing.
std::optional<int> first_field_index(const arrow::Schema& schema, std::string_view name);

/// The first column named `name`, or null when no column has that name.
std::shared_ptr<arrow::Array> first_column(const arrow::RecordBatch& batch, std::string_view name);

/// The first column named `column` as a Utf8 array (shared, not copied): `MissingReservedColumn`
/// when absent, `ReservedColumnType` (expected "Utf8", actual "non-Utf8 array") for another type.
Result<std::shared_ptr<arrow::StringArray>> string_array(const arrow::RecordBatch& batch,
                                                         std::string_view column);

/// Every field name in schema order; the views borrow from `schema` and live as long as it.
std::vector<std::string_view> field_names(const arrow::Schema& schema);

/// Refuses the first field, in schema order, whose name is non-empty, begins with `_` and is not
/// one of `reserved`: `ReservedColumnName` naming it.
Result<void> check_user_column_names(const arrow::Schema& schema,
                                     std::span<const std::string_view> reserved);

/// Refuses a batch of more than `kMaxTableRows` rows: `UnsupportedOperation` naming `table`
/// ("node table", "edge table").
Result<void> check_row_limit(const arrow::RecordBatch& batch, std::string_view table);

}  // namespace quivel
