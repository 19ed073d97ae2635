/*
 * Checks whether a default or text value fits a declared field type, and writes values as debug
 * text. `Optional` wrappers decide only whether null is allowed; every other value is matched
 * against the unwrapped type.
 */
#include "core/schema/wn_value.h"

#include "core/base/debug_text.h"
#include "core/base/overloaded.h"
#include "core/schema/wn_type.h"

namespace quivel {

bool wn_value_matches_type(const WNValue& value, const WNType& type) {
  using Kind = WNType::Kind;
  // Null is tested against `type` itself, so Optional(Int) accepts Null while Int refuses it,
  // although both have the base type Int.
  const WNType& base = type.unwrapped();
  // A scalar fits the kind it names, or Any, which takes every scalar as text.
  auto scalar_fits = [&](Kind kind) { return base.kind() == kind || base.kind() == Kind::Any; };
  return std::visit(
      Overloaded{
          [&](WNValue::Null) { return type.kind() == Kind::Optional; },
          [&](const std::string&) { return scalar_fits(Kind::String); },
          [&](std::int64_t) { return scalar_fits(Kind::Int); },
          [&](double) { return scalar_fits(Kind::Float); },
          [&](bool) { return scalar_fits(Kind::Bool); },
          [&](const WNValue::Date&) { return scalar_fits(Kind::Date); },
          [&](const WNValue::DateTime&) { return scalar_fits(Kind::DateTime); },
          [&](const WNValue::List& items) {
            if (base.kind() != Kind::List) return false;
            // Null items are the column's own nulls, so they pass whatever the item type.
            for (const WNValue& item : items) {
              // For List(Int), [Int(1), Null, Int(2)] fits, but [Int(1), Float(2.0)] fails at its
              // second item because there is no widening.
              if (!item.is_null() && !wn_value_matches_type(item, *base.inner())) return false;
            }
            return true;
          },
          [&](const WNValue::Object&) { return base.kind() == Kind::Any; },
      },
      value.value);
}

// Each alternative is written as its kind name around its payload, lists and objects recursively,
// for example `List([Int(1)])`.
void debug_append(std::string& out, const WNValue& value) {
  std::visit(Overloaded{
                 [&](WNValue::Null) { out += "Null"; },
                 [&](const std::string& text) { debug_tuple(out, "String", text); },
                 [&](std::int64_t integer) { debug_tuple(out, "Int", integer); },
                 [&](double number) { debug_tuple(out, "Float", number); },
                 [&](bool flag) { debug_tuple(out, "Bool", flag); },
                 [&](const WNValue::Date& date) { debug_tuple(out, "Date", date.text); },
                 [&](const WNValue::DateTime& date_time) { debug_tuple(out, "DateTime", date_time.text); },
                 [&](const WNValue::List& items) { debug_tuple(out, "List", items); },
                 [&](const WNValue::Object& entries) { debug_tuple(out, "Object", entries); },
             },
             value.value);
}

}  // namespace quivel
