#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quivel {

/// A literal value of an expression, and a cell value handed in from Python. Alternatives in
/// their fixed order: null, string, integer, float, boolean, list (which may nest).
struct ScalarValue {
  struct Null {};
  using List = std::vector<ScalarValue>;
  using Variant = std::variant<Null, std::string, std::int64_t, double, bool, List>;

  Variant value = Null{};

  ScalarValue() = default;
  ScalarValue(Null) {}
  ScalarValue(std::string text) : value(std::move(text)) {}
  ScalarValue(const char* text) : value(std::string(text)) {}
  ScalarValue(std::int64_t integer) : value(integer) {}
  ScalarValue(double number) : value(number) {}
  ScalarValue(bool flag) : value(flag) {}
  ScalarValue(List items) : value(std::move(items)) {}

  bool is_null() const { return std::holds_alternative<Null>(value); }
};

/// `Null`, `String("x")`, `Int(-3)`, `Float(1.5)`, `Bool(true)`, `List([Int(1), String("a")])`.
void debug_append(std::string& out, const ScalarValue& scalar);

}  // namespace quivel
