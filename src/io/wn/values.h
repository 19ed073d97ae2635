#pragma once

#include <string>

#include "core/schema/wn_value.h"
#include "io/wn/grammar.h"

namespace quivel::io {

// Value nodes of a `.wn` parse tree as `WNValue`s. Dates and date-times keep their text; strings
// are decoded; numbers become 64-bit integers and doubles. Every failure is `ParseError`.

/// Any value node (`string`, `datetime`, `date`, `float`, `integer`, `boolean`, `null`, `list`,
/// `object`): "invalid integer {}: number too large to fit in target type" (or "too small") for
/// an integer outside 64 bits, the string decoding errors of `parse_string`. A float too large
/// for a double is an infinity of its sign, one too small a zero of its sign.
Result<WNValue> parse_value(const TreeNode& node);

/// An `object` node as a map ordered by key; a repeated key keeps its last value.
Result<WNValue::Object> parse_object(const TreeNode& node);

/// A `props` node: the map of its object.
Result<WNValue::Object> parse_props(const TreeNode& node);

/// A `string` node decoded as one JSON string: its escapes replaced, a surrogate pair joined.
/// Refuses raw control characters and unpaired surrogates with "invalid string literal {}: {}",
/// the literal as written and the reason with its line and column inside the literal.
Result<std::string> parse_string(const TreeNode& node);

}  // namespace quivel::io
