#pragma once

#include <memory>
#include <string_view>

#include <arrow/type_fwd.h>

#include "core/base/result.h"
#include "io/fwd.h"

namespace quivel::io {

/// A record batch that a file reader got from Arrow and validated in full, made fit to hand on.
/// `table` ("node" or "edge") names the table in messages.
///
/// - Every column name and every name of a field nested in a column's type must be valid UTF-8,
///   since each reaches Python as a str: otherwise `ParseError` "{table} column {i} has a name
///   that is not valid UTF-8" (or "... has a nested field name ..."), `i` counting from 0.
/// - Arrow IPC may store an array of no rows with an empty offsets buffer, which Arrow accepts but
///   which holds no first offset for a consumer (the C data export among them) to read. Each such
///   array, nested ones included, gets an offsets buffer holding one zero offset.
///
/// Shares every buffer it keeps. O(columns and nested fields), plus the length of the names.
Result<std::shared_ptr<arrow::RecordBatch>> checked_file_batch(std::shared_ptr<arrow::RecordBatch> batch,
                                                               std::string_view table);

}  // namespace quivel::io
