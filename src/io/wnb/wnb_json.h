#pragma once

// The JSON texts of the .wnb records. Written compact: no whitespace, record keys in their
// declared order, object keys byte-sorted. Read strictly: exactly one JSON object with only
// whitespace around it, keys in any order, unknown keys ignored, every known key required and
// given once; inside free-form objects ("metadata", "node_id_to_row") a repeated key keeps its
// last value. A reading failure is `ParseError` with the fault and its position, "missing field
// `node_offset` at line 1 column 90", "duplicate field `node_count` at line 1 column 40".

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "io/wnb/wnb_format.h"

namespace quivel::io {

/// Arrays and objects nest at most this deep in a JSON block, a record's own object counting as
/// one level: deeper text is refused instead of being walked down the call stack.
inline constexpr int kMaxJsonNesting = 256;

/// The compact text of the JSON value `text`, object keys byte-sorted. `IoError` with the JSON
/// reader's text when `text` is not one JSON value, or when it nests deeper than `max_nesting`.
Result<std::string> compact_json(std::string_view text, int max_nesting = kMaxJsonNesting);

/// The "metadata" object of `entries` (keys to JSON value texts, each made compact); `IoError`
/// for a value too deep for the header to stay within `kMaxJsonNesting`.
Result<std::string> metadata_json(const std::map<std::string, std::string>& entries);

/// `IoError` for a string that is not valid UTF-8.
Result<std::string> header_json(const WnbHeader& header);
std::string footer_json(const WnbFooter& footer);
/// `ids_by_text` holds every id with its row, sorted byte-wise by id.
Result<std::string> index_json(std::span<const std::pair<std::string_view, std::uint32_t>> ids_by_text,
                               std::span<const std::string> node_labels, std::span<const std::string> edge_types);

Result<WnbHeader> parse_header(std::string_view text);
Result<WnbFooter> parse_footer(std::string_view text);
Result<WnbIndex> parse_index(std::string_view text);

}  // namespace quivel::io
