#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/schema/schema.h"
#include "core/schema/wn_value.h"
#include "io/fwd.h"

namespace quivel::io {

/// One node declaration: its id, its labels as written (repeats kept) and its properties.
struct ParsedNodeDecl {
  std::string id;
  std::vector<std::string> labels;
  WNValue::Object props;
};

/// One edge record: the edge leaves `src` and enters `dst` as its arrow is drawn, with the
/// direction code 0 (out), 1 (in) or 3 (undirected); a both-ways arrow gives two records.
struct ParsedEdgeDecl {
  std::string src;
  std::string dst;
  std::string edge_type;
  WNValue::Object props;
  std::uint8_t direction = 0;
};

/// A `.wn` document as read: everything copied out of the text, which it does not refer to.
/// `meta` and `imports` are kept for completeness; nothing reads them and no import is opened.
struct ParsedWnDocument {
  absl::flat_hash_map<std::string, WNValue> meta;
  std::vector<std::string> imports;
  Schema schema;
  std::vector<ParsedNodeDecl> nodes;
  std::vector<ParsedEdgeDecl> edges;
};

/// Recognises the whole text and walks its items in order into a document: the last `@meta`
/// value of a key wins, namespace values must be strings (checked in key order), a later schema
/// block of a label or edge type replaces an earlier one whole, declarations are kept as
/// written. The syntax error of a text that does not match wins over any error of its values;
/// otherwise the first error in document order is returned (`ParseError`, or `InvalidType` of
/// a field type). Linear in the text; memory follows the document plus its largest item.
Result<ParsedWnDocument> parse_wn(std::string_view text);

}  // namespace quivel::io
