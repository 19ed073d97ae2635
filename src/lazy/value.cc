/*
 * Implements the executor value's conversion from literals, its debug text, equality, comparisons
 * and casts. Two orders coexist: partial_cmp leaves mixed-kind and NaN pairs unordered, while
 * row_order builds on total_cmp, a strict weak order over every non-null value, so sorting never
 * meets an incomparable pair. total_cmp first ranks kinds, then compares within a kind, and uses
 * exact_cmp to compare integers with floats without rounding. cast_value goes through
 * saturating_int, so a float-to-integer cast always lands in the int64 range.
 */
#include "lazy/value.h"

#include <cmath>
#include <limits>

#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/overloaded.h"
#include "core/base/result.h"
#include "core/base/type_name.h"

namespace quivel::lazy {
namespace {

// 2^63 is exactly representable as a double and is one past the largest int64, so it bounds the
// range where truncating to int64 is defined.
constexpr double kTwoPow63 = 9223372036854775808.0;

// Exact comparison of an integer with a non-NaN float. Converting the integer to a float rounds
// above 2^53, which would make distinct integers equal to one float and break transitivity.
std::weak_ordering exact_cmp(std::int64_t integer, double number) {
  // Floats at or above 2^63 exceed every int64, and floats below -2^63 are below every int64.
  // -2^63 itself is an exact int64 and falls through.
  if (number >= kTwoPow63) return std::weak_ordering::less;
  if (number < -kTwoPow63) return std::weak_ordering::greater;
  const double whole = std::trunc(number);
  // In [-2^63, 2^63) the truncated float is an exact int64.
  const auto whole_int = static_cast<std::int64_t>(whole);
  // Differing integer parts decide. Example: 3 against 3.7 truncates to 3, which is equal, and
  // then 3.7 > 3 makes the integer less. -3 against -3.7 also truncates to -3, and -3.7 < -3 makes
  // the integer greater.
  if (integer != whole_int) return integer <=> whole_int;
  if (number > whole) return std::weak_ordering::less;
  if (number < whole) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

// Rank of a non-null value's kind, ordering values of kinds that never meet in one column:
// texts, numbers (integers and floats together), booleans, lists.
int kind_rank(const Value& value) {
  // Null gets a rank only so the visit covers every alternative. Callers pass non-null values.
  return std::visit(Overloaded{
                        [](const std::string&) { return 0; },
                        [](std::int64_t) { return 1; },
                        [](double) { return 1; },
                        [](bool) { return 2; },
                        [](const Value::List&) { return 3; },
                        [](Value::Null) { return 4; },
                    },
                    value.data);
}

// The ascending order of two non-null values, total over all of them.
std::weak_ordering total_cmp(const Value& left, const Value& right) {
  const int left_rank = kind_rank(left);
  const int right_rank = kind_rank(right);
  // Values of different kinds are ordered by rank alone. For example, a text precedes any number.
  if (left_rank != right_rank) return left_rank <=> right_rank;
  return std::visit(
      Overloaded{
          [](const std::string& a, const std::string& b) -> std::weak_ordering { return a <=> b; },
          [](std::int64_t a, std::int64_t b) -> std::weak_ordering { return a <=> b; },
          [](std::int64_t a, double b) -> std::weak_ordering {
            // NaN ranks after every number, so any integer is less than NaN.
            return std::isnan(b) ? std::weak_ordering::less : exact_cmp(a, b);
          },
          [](double a, std::int64_t b) -> std::weak_ordering {
            // 0 <=> order flips an ordering, which mirrors the integer-first case so the two stay
            // consistent.
            return std::isnan(a) ? std::weak_ordering::greater : 0 <=> exact_cmp(b, a);
          },
          [](double a, double b) -> std::weak_ordering {
            const bool a_nan = std::isnan(a);
            const bool b_nan = std::isnan(b);
            // Comparing the two flags as bools makes two NaNs equivalent and puts a lone NaN after
            // the other number. The < tests that follow make 0.0 and -0.0 equivalent.
            if (a_nan || b_nan) return a_nan <=> b_nan;
            if (a < b) return std::weak_ordering::less;
            return b < a ? std::weak_ordering::greater : std::weak_ordering::equivalent;
          },
          [](bool a, bool b) -> std::weak_ordering { return a <=> b; },
          [](const auto&, const auto&) -> std::weak_ordering { return std::weak_ordering::equivalent; },
      },
      left.data, right.data);
}

// Float to Int64: truncation toward zero, saturating, NaN to 0; every branch stays in range.
std::int64_t saturating_int(double number) {
  // Values beyond the int64 range clamp to its ends. Example: 1e300 becomes the int64 maximum,
  // -2.7 becomes -2.
  if (std::isnan(number)) return 0;
  if (number >= kTwoPow63) return std::numeric_limits<std::int64_t>::max();
  if (number <= -kTwoPow63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

}  // namespace

// Lists recurse item by item. Every other alternative is passed to the Value constructor for its
// payload type.
Value Value::from_scalar(const ScalarValue& scalar) {
  return std::visit(Overloaded{
                        [](ScalarValue::Null) { return Value(); },
                        [](const ScalarValue::List& items) {
                          List values;
                          values.reserve(items.size());
                          for (const auto& item : items) values.push_back(from_scalar(item));
                          return Value(std::move(values));
                        },
                        [](const auto& payload) { return Value(payload); },
                    },
                    scalar.value);
}

void debug_append(std::string& out, const Value& value) {
  std::visit(Overloaded{
                 [&](Value::Null) { out += "Null"; },
                 [&](const std::string& text) { debug_tuple(out, "String", text); },
                 [&](std::int64_t integer) { debug_tuple(out, "Int", integer); },
                 [&](double number) { debug_tuple(out, "Float", number); },
                 [&](bool flag) { debug_tuple(out, "Bool", flag); },
                 [&](const Value::List& items) { debug_tuple(out, "List", items); },
             },
             value.data);
}

bool values_equal(const Value& left, const Value& right) {
  // Differing alternatives are unequal before any payload is read.
  if (left.data.index() != right.data.index()) return false;
  return std::visit(Overloaded{
                        [](Value::Null, Value::Null) { return true; },
                        [](const Value::List& a, const Value::List& b) {
                          if (a.size() != b.size()) return false;
                          for (std::size_t i = 0; i < a.size(); ++i) {
                            if (!values_equal(a[i], b[i])) return false;
                          }
                          return true;
                        },
                        []<class T>(const T& a, const T& b) { return a == b; },
                        [](const auto&, const auto&) { return false; },
                    },
                    left.data, right.data);
}

std::partial_ordering partial_cmp(const Value& left, const Value& right) {
  // Mixed integer and float pairs compare after converting the integer to double. Unlike
  // total_cmp, this does not use exact_cmp, and any pair with a NaN is unordered.
  return std::visit(
      Overloaded{
          [](const std::string& a, const std::string& b) -> std::partial_ordering { return a <=> b; },
          [](std::int64_t a, std::int64_t b) -> std::partial_ordering { return a <=> b; },
          [](std::int64_t a, double b) -> std::partial_ordering { return static_cast<double>(a) <=> b; },
          [](double a, std::int64_t b) -> std::partial_ordering { return a <=> static_cast<double>(b); },
          [](double a, double b) -> std::partial_ordering { return a <=> b; },
          [](bool a, bool b) -> std::partial_ordering { return a <=> b; },
          [](const auto&, const auto&) -> std::partial_ordering { return std::partial_ordering::unordered; },
      },
      left.data, right.data);
}

std::weak_ordering row_order(const Value& left, const Value& right, bool descending) {
  if (left.is_null() || right.is_null()) {
    // Two nulls tie, so the caller keeps them in input order.
    if (left.is_null() == right.is_null()) return std::weak_ordering::equivalent;
    // Ascending puts the null after the value, descending before it.
    const bool left_first = right.is_null() != descending;
    return left_first ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  const auto order = total_cmp(left, right);
  // Flipping with 0 <=> order keeps equivalent pairs equivalent, so ties stay in input order in
  // both directions.
  return descending ? 0 <=> order : order;
}

Result<Value> cast_value(Value value, const arrow::DataType& target) {
  // Null returns before the type switch, so it casts to every target, including types refused for
  // other values.
  if (value.is_null()) return value;
  const auto refuse = [&]() -> Result<Value> {
    return WNError(WNError::InvalidCast{debug_string(value), type_name(target)});
  };
  switch (target.id()) {
    case arrow::Type::STRING:
      if (value.get_if<std::string>()) return value;
      return refuse();
    case arrow::Type::INT64:
      if (value.get_if<std::int64_t>()) return value;
      // The float goes through saturating_int: NaN gives 0, and values outside the range clamp to
      // the int64 ends.
      if (const auto* number = value.get_if<double>()) return Value(saturating_int(*number));
      return refuse();
    case arrow::Type::DOUBLE:
      if (value.get_if<double>()) return value;
      if (const auto* integer = value.get_if<std::int64_t>()) return Value(static_cast<double>(*integer));
      return refuse();
    case arrow::Type::BOOL:
      if (value.get_if<bool>()) return value;
      return refuse();
    default:
      return refuse();
  }
}

}  // namespace quivel::lazy
