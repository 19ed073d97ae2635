/*
 * Writes a `ScalarValue`'s debug text by visiting its alternative: `Null` as a bare word, and
 * every other alternative as a tagged tuple around its value, with a list's items written inside
 * `List(...)`.
 */
#include "core/query/scalar_value.h"

#include "core/base/debug_text.h"
#include "core/base/overloaded.h"

namespace quivel {

void debug_append(std::string& out, const ScalarValue& scalar) {
  std::visit(Overloaded{
                 [&](ScalarValue::Null) { out += "Null"; },
                 [&](const std::string& text) { debug_tuple(out, "String", text); },
                 [&](std::int64_t integer) { debug_tuple(out, "Int", integer); },
                 [&](double number) { debug_tuple(out, "Float", number); },
                 [&](bool flag) { debug_tuple(out, "Bool", flag); },
                 [&](const ScalarValue::List& items) { debug_tuple(out, "List", items); },
             },
             scalar.value);
}

}  // namespace quivel
