#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/base/result.h"
#include "io/fwd.h"
#include "io/wnb/wnb_format.h"

namespace quivel::io {

/// What a caller may add to a .wnb file beside the graph.
struct WnbWriteOptions {
  /// A JSON value stored, compact, as the schema block; absent leaves the block empty. The
  /// graph's declared `Schema` is never written.
  std::optional<std::string> schema;
  /// The header's "metadata" entries: keys to JSON value texts.
  std::map<std::string, std::string> metadata;
  WnbCompression compression = WnbCompression::Zstd;
};

/// The .wnb image of `graph`. Failures, in this order: a schema text that is not JSON
/// (`IoError`); a node table whose `_label` is missing (`MissingReservedColumn`) or not a list of
/// strings (`ReservedColumnType`); a metadata text that is not JSON or a header text that is not
/// valid UTF-8 (`IoError`); an Arrow IPC writer error, a zstd error or a block over a mode's limit
/// (`IoError`); an id that is not valid UTF-8 (`IoError`). Reads the graph
/// only; holds both IPC files, their encoded blocks and the image at once.
Result<std::string> wnb_image(const Weftnet& graph, const WnbWriteOptions& options);

/// Writes `wnb_image` to `path`, replacing the file only once the whole image is written: a
/// failure leaves an existing file unchanged and no new file behind. `IoError` with the
/// operating system's text when the file cannot be written.
Result<void> write_wnb(const Weftnet& graph, const std::filesystem::path& path, const WnbWriteOptions& options);

/// An Arrow IPC file (metadata V5, buffers aligned to 64 bytes, no IPC compression) holding the
/// batch's schema with its metadata and the batch as its one record batch.
Result<std::shared_ptr<arrow::Buffer>> encode_record_batch(const arrow::RecordBatch& batch);

/// The distinct non-null labels of `_label`, byte-sorted.
Result<std::vector<std::string>> collect_node_labels(const NodeFrame& nodes);
/// The distinct edge types, byte-sorted.
std::vector<std::string> collect_edge_types(const EdgeFrame& edges);

}  // namespace quivel::io
