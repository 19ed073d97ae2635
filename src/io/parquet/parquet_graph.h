#pragma once

// A graph as two Parquet files: the node table in one, the edge table in the other, each exactly
// its frame's record batch with the Arrow schema stored in the file, so the Int8 `_direction`
// and the List<Utf8> `_label` come back as they were. Nothing else is stored.

#include <filesystem>
#include <memory>

#include <arrow/type_fwd.h>

#include "core/base/result.h"
#include "io/fwd.h"

namespace quivel::io {

/// Writes the node table to `nodes_path` and the edge table to `edges_path`, each through a
/// temporary file beside it; both paths are replaced only once both files are complete, so a
/// failure leaves the old files as they were and no new file behind. Writer settings: no
/// compression, dictionary encoding, statistics, data pages of at most 1 MiB and 20,000 rows,
/// row groups of at most 1,048,576 rows, the Arrow schema stored. A table without rows is a file
/// without row groups. `IoError` with the operating system's or the Parquet library's text.
Result<void> write_parquet_graph(const Weftnet& graph, const std::filesystem::path& nodes_path,
                                 const std::filesystem::path& edges_path);

/// Writes one batch as a Parquet file (settings as above), replacing `path` once complete.
Result<void> write_record_batch_parquet(const arrow::RecordBatch& batch, const std::filesystem::path& path);

/// The graph of a file pair: every row group of the node file joined into one batch, fully
/// validated (`IoError`) and passed through `checked_file_batch` (`ParseError` for a column name
/// that is not UTF-8), then made a `NodeFrame` (its errors pass through); a file without row
/// groups gives a table of no rows with the file's schema. Then the same for the edge file,
/// opened only once the node table is complete; then every endpoint must be a node id
/// (`DanglingEdge`). `IoError` with the operating system's text when a file cannot be opened,
/// with the Parquet or Arrow library's text when one cannot be decoded.
Result<Weftnet> read_parquet_graph(const std::filesystem::path& nodes_path, const std::filesystem::path& edges_path);

}  // namespace quivel::io
