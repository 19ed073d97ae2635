#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/query/fwd.h"
#include "core/query/scalar_value.h"
#include "lazy/fwd.h"

namespace quivel::lazy {

/// The executor's cell value: what a row's cell, a literal or an evaluated expression reduces to.
/// Alternatives in their fixed order, the same as `ScalarValue`'s: null, text, integer, float,
/// boolean, list. A value owns its payload; nothing refers back into the Arrow batch it was read
/// from.
struct Value {
  struct Null {};
  using List = std::vector<Value>;
  using Variant = std::variant<Null, std::string, std::int64_t, double, bool, List>;

  Variant data = Null{};

  Value() = default;
  Value(Null) {}
  Value(std::string text) : data(std::move(text)) {}
  Value(const char* text) : data(std::string(text)) {}
  Value(std::int64_t integer) : data(integer) {}
  Value(double number) : data(number) {}
  Value(bool flag) : data(flag) {}
  Value(List items) : data(std::move(items)) {}

  /// The value of a literal: the same alternative, lists converted item by item.
  static Value from_scalar(const ScalarValue& scalar);

  bool is_null() const { return std::holds_alternative<Null>(data); }
  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&data);
  }
};

/// Prints exactly as the `ScalarValue` of the same content: `Null`, `String("x")`, `Int(-3)`,
/// `Float(1.5)`, `Bool(true)`, `List([Int(1), String("a")])`.
void debug_append(std::string& out, const Value& value);

/// The equality of `Eq` and of list membership: the same alternative and equal payloads. Texts
/// compare byte for byte, floats as IEEE numbers (NaN equals nothing, 0.0 equals -0.0), lists
/// item by item. `Int(1)` and `Float(1.0)` are unequal.
bool values_equal(const Value& left, const Value& right);

/// The order of the comparison operators: texts bytewise, integers and floats with each other
/// (an integer converted to a float first; NaN is unordered), false before true. Every other
/// pair, and every pair with a null or a list, is unordered.
std::partial_ordering partial_cmp(const Value& left, const Value& right);

/// The order in which sorting and top-k place two non-failing cells of one sort column; equal
/// means the caller keeps row positions in input order. Nulls come last ascending and first
/// descending; otherwise `partial_cmp`, reversed when `descending`. Unlike `partial_cmp` it is a
/// strict weak order over all values, so sorts and selections stay well defined: NaN ranks after
/// every other number and equal to NaN, integers and floats compare exactly, lists are all
/// equal, and other unordered pairs rank by alternative (texts, numbers, booleans, lists).
std::weak_ordering row_order(const Value& left, const Value& right, bool descending);

/// Converts `value` to the Arrow type `target`: null stays null for every type; a text to Utf8,
/// an integer to Int64 or Float64, a float to Float64 or to Int64 (truncated toward zero,
/// saturating at the integer range, NaN giving 0), a boolean to Boolean. Anything else is
/// `InvalidCast` from the value's debug text to the type's name.
Result<Value> cast_value(Value value, const arrow::DataType& target);

}  // namespace quivel::lazy
