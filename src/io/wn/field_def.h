#pragma once

#include <string_view>

#include "core/schema/field_def.h"
#include "io/wn/grammar.h"

namespace quivel::io {

/// A `field_def` node as a `FieldDef`: its name, the type of its trimmed `type_expr` text, and
/// its directives, each kind at most once ("duplicate directive: {}" with the repeated
/// directive's text). Errors of the default value and of the type pass through.
Result<FieldDef> parse_field_def(const TreeNode& node);

/// A type expression as a `WNType`: "String" ... "Any", "List" (List of Any), "List<T>", "T?".
/// `InvalidType` "unknown type expression: {}", "nested optional is not allowed: {}" or
/// "List<Optional<T>> is not allowed: {}", naming the innermost text that failed. Only the ends
/// of each part are trimmed, so "List <Int>" is refused.
Result<WNType> parse_type_expr_text(std::string_view text);

}  // namespace quivel::io
