#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/base/result.h"
#include "io/fwd.h"
#include "io/wnb/wnb_format.h"

namespace quivel::io {

/// Columns to keep of each table; absent keeps all. The reserved columns are always kept.
struct WnbReadOptions {
  std::optional<std::vector<std::string>> node_columns;
  std::optional<std::vector<std::string>> edge_columns;
};

/// The graph of the .wnb file at `path`, all columns. `IoError` with the operating system's text
/// when the file cannot be read; otherwise as `read_wnb_bytes_with_options`.
Result<Weftnet> read_wnb(const std::filesystem::path& path);

/// The graph stored in a .wnb image, without a declared schema. Checks, stopping at the first
/// failure (L is the image's length):
///  1. L >= 20, else `ParseError` "wnb file is too short";
///  2. the magic ("invalid wnb magic"); 3./4. envelope version 1.0 (`UnsupportedOperation`
///     "unsupported wnb major version {}", then "... minor version {}");
///  5. the footer length F <= L - 8 ("invalid wnb footer length"); 6. the footer JSON;
///  7. offsets strictly increasing ("wnb footer offsets are not strictly increasing"), the
///     footer offset below L ("wnb footer offset is out of bounds");
///  8. the header JSON; 9. its versions equal the envelope's (`SchemaMismatch` "header version
///     does not match envelope version"); 10. its compression mode; 11. the schema block's length
///     is nonzero exactly when "has_schema" (`SchemaMismatch` "header has_schema does not match
///     schema block length"; the block itself is not read);
///  12. the node, then the edge block: decoded, one Arrow IPC file of exactly one record batch
///     ("arrow ipc block is empty", "wnb blocks must contain exactly one record batch"), which is
///     fully validated (`IoError`) before anything reads its data, then passed through
///     `checked_file_batch` (`ParseError` for a column name that is not UTF-8);
///  13. the batches' rows equal the header's counts (`SchemaMismatch` "header counts do not match
///     payload counts: nodes {} vs {}, edges {} vs {}");
///  14./15. the index JSON, whose "node_id_to_row" has one entry per node row (`SchemaMismatch`
///     "index node_id_to_row size does not match node row count");
///  16. both tables as frames (their own errors); 17. the projections: a name the header's column
///     list lacks is `ColumnNotFound` "_node:{}" / "_edge:{}"; 18. every endpoint is a node id.
/// A length prefix or block past the end is `ParseError` "wnb block extends past file end" (or
/// "wnb block length overflow"); JSON faults are `ParseError` with the fault and its position;
/// decoding faults are `IoError` with the decoder's text. Reads the image only; each block's
/// decoded bytes are allocated once, never beyond what the block can decode to.
Result<Weftnet> read_wnb_bytes_with_options(std::span<const std::uint8_t> image, const WnbReadOptions& options);

/// The `size` bytes at `offset`, or `ParseError` "wnb block length overflow" / "wnb block extends
/// past file end".
Result<std::span<const std::uint8_t>> read_fixed(std::span<const std::uint8_t> image, std::uint64_t offset,
                                                 std::uint64_t size);

}  // namespace quivel::io
