#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "core/schema/fwd.h"

namespace quivel {

/// A value written in a schema default or in a graph text: alternatives in their fixed order
/// null, string, integer, float, boolean, date, date-time, list, object. Dates and date-times
/// keep the text as written. Objects are ordered by key, compared byte by byte. A plain value
/// that owns its items and entries; copying is deep.
struct WNValue {
  struct Null {
    friend bool operator==(Null, Null) = default;
  };
  struct Date {
    std::string text;
    friend bool operator==(const Date&, const Date&) = default;
  };
  struct DateTime {
    std::string text;
    friend bool operator==(const DateTime&, const DateTime&) = default;
  };
  using List = std::vector<WNValue>;
  using Object = std::map<std::string, WNValue>;
  using Variant =
      std::variant<Null, std::string, std::int64_t, double, bool, Date, DateTime, List, Object>;

  Variant value = Null{};

  WNValue() = default;
  WNValue(Null) {}
  WNValue(std::string text) : value(std::move(text)) {}
  WNValue(const char* text) : value(std::string(text)) {}
  WNValue(std::int64_t integer) : value(integer) {}
  WNValue(double number) : value(number) {}
  WNValue(bool flag) : value(flag) {}
  WNValue(Date date) : value(std::move(date)) {}
  WNValue(DateTime date_time) : value(std::move(date_time)) {}
  WNValue(List items) : value(std::move(items)) {}
  WNValue(Object entries) : value(std::move(entries)) {}

  bool is_null() const { return std::holds_alternative<Null>(value); }

  friend bool operator==(const WNValue&, const WNValue&) = default;
};

/// Whether `value` may stand in a field declared as `type`. Null fits only a type that is itself
/// `Optional`; every other value is checked against the type with its `Optional` wrappers
/// removed: a scalar fits its own kind or `Any`, a list fits `List(T)` when each non-null item
/// fits T, an object fits only `Any`. No widening: an integer does not fit `Float`, and no value
/// fits `Duration`.
bool wn_value_matches_type(const WNValue& value, const WNType& type);

/// `Null`, `String("x")`, `Int(5)`, `Float(1.0)`, `Bool(true)`, `Date("2024-01-02")`,
/// `DateTime("2024-01-02T03:04:05")`, `List([Int(1)])`, `Object({"k": Int(1)})`.
void debug_append(std::string& out, const WNValue& value);

}  // namespace quivel
