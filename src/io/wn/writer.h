#pragma once

#include <string>

#include "core/graph/weftnet.h"
#include "io/fwd.h"

namespace quivel::io {

/// The graph as `.wn` text: one node line per node row, an empty line when there are nodes,
/// then one edge line per edge row, each line ending in a line feed; an empty graph gives "".
/// User columns are written as properties in column order, null values left out. Only what
/// reads back as the same data is written, else the first failure is returned and no text:
/// - `ColumnNotFound` for a reserved column that is missing or of the wrong kind;
/// - `UnsupportedOperation` for an id, label, edge type or written column name that is not an
///   identifier (a letter, then letters, digits or "_");
/// - `TypeMismatch` for a non-null value of a column type the text cannot carry (types other
///   than Boolean, integers, floats, Utf8 and lists of Utf8) and for NaN or an infinity;
/// - `TypeMismatch` for a `_direction` that is neither Int8 nor Int64, `InvalidDirection` for a
///   code outside 0..3.
/// Strings escape the backslash, the quote and every control character. The schema, metadata
/// and column types are not written. O(size of the text).
Result<std::string> serialise_graph(const Weftnet& graph);

}  // namespace quivel::io
