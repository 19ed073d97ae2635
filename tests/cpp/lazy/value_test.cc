/*
 * Tests the lazy Value type. It checks that its debug text matches the text of the equal
 * ScalarValue, and it checks equality and partial order over pairs of values. It checks row_order
 * as a sort comparator: strict weak order, null and NaN placement, and exact comparison of
 * integers with floats. It also checks which casts cast_value makes or refuses.
 */
#include "lazy/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"
#include "lazy/value_shorthands.h"

namespace quivel::lazy {
namespace {

using namespace value_shorthands;

// row_order returns a std::weak_ordering, so the expected results are written with these three
// names.
constexpr auto kLess = std::weak_ordering::less;
constexpr auto kGreater = std::weak_ordering::greater;
constexpr auto kSame = std::weak_ordering::equivalent;

// The scalars cover quoting and escapes, the Int64 minimum, large and small floats, negative zero,
// NaN, negative infinity and nested lists. Each must print the same after conversion through
// Value::from_scalar.
TEST(ValueDebugText, PrintsAsTheScalarOfTheSameContent) {
  const std::vector<ScalarValue> scalars = {
      ScalarValue(),
      ScalarValue("a\"b\nc"),
      ScalarValue(std::int64_t{-3}),
      ScalarValue(kMin),
      ScalarValue(2.5),
      ScalarValue(1e16),
      ScalarValue(1e-5),
      ScalarValue(-0.0),
      ScalarValue(kNaN),
      ScalarValue(-kInf),
      ScalarValue(true),
      ScalarValue(ScalarValue::List{}),
      ScalarValue(ScalarValue::List{std::int64_t{1}, "a", ScalarValue::List{false, ScalarValue()}}),
  };
  for (const auto& scalar : scalars) {
    EXPECT_EQ(debug_string(Value::from_scalar(scalar)), debug_string(scalar));
  }
  // A List built directly as a Value prints in the same List([...]) form as the converted scalars.
  EXPECT_EQ(debug_string(Value(Value::List{i(1), "a"})), R"(List([Int(1), String("a")]))");
}

// The equal flag is checked in both argument orders. The order is checked only as left against
// right.
struct PairCase {
  std::string name;
  Value left;
  Value right;
  bool equal;
  std::partial_ordering order;
};

// Null equals null yet stays unordered. Int 1 and Float 1.0 order as equivalent but are not equal,
// since their kinds differ. Lists can be equal but are never ordered. Text compares by bytes: the
// first byte 0xC3 is above 'z' at 0x7A, so the result is greater. Mixed kinds other than Int and
// Float are unordered.
std::vector<PairCase> pair_cases() {
  using std::partial_ordering;
  return {
      {"NullNull", Value(), Value(), true, partial_ordering::unordered},
      {"NullInt", Value(), i(0), false, partial_ordering::unordered},
      {"TextSame", "abc", "abc", true, partial_ordering::equivalent},
      {"TextPrefixFirst", "ab", "abc", false, partial_ordering::less},
      {"TextBytewise", "\xc3\xa9", "z", false, partial_ordering::greater},
      {"IntInt", i(-2), i(5), false, partial_ordering::less},
      {"IntFloatUnequalButOrderedEqual", i(1), 1.0, false, partial_ordering::equivalent},
      {"FloatIntGreater", 2.5, i(2), false, partial_ordering::greater},
      {"FloatZeroSigns", 0.0, -0.0, true, partial_ordering::equivalent},
      {"NaNNaN", kNaN, kNaN, false, partial_ordering::unordered},
      {"NaNInt", kNaN, i(3), false, partial_ordering::unordered},
      {"InfInt", kInf, i(kMax), false, partial_ordering::greater},
      {"BoolBool", false, true, false, partial_ordering::less},
      {"TextInt", "1", i(1), false, partial_ordering::unordered},
      {"BoolInt", true, i(1), false, partial_ordering::unordered},
      {"ListsEqual", Value::List{"a", Value()}, Value::List{"a", Value()}, true, partial_ordering::unordered},
      {"ListsNaNItem", Value::List{kNaN}, Value::List{kNaN}, false, partial_ordering::unordered},
      {"ListsLength", Value::List{"a"}, Value::List{"a", "b"}, false, partial_ordering::unordered},
      {"ListsItemVariant", Value::List{i(1)}, Value::List{1.0}, false, partial_ordering::unordered},
  };
}

class ValuePairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(ValuePairs, EqualityAndPartialOrder) {
  const auto& c = GetParam();
  // Equality must be symmetric, so a one-sided comparison in values_equal would fail here.
  EXPECT_EQ(values_equal(c.left, c.right), c.equal);
  EXPECT_EQ(values_equal(c.right, c.left), c.equal);
  EXPECT_EQ(partial_cmp(c.left, c.right), c.order);
}

INSTANTIATE_TEST_SUITE_P(Lazy, ValuePairs, ::testing::ValuesIn(pair_cases()),
                         [](const auto& info) { return info.param.name; });

// Values a sort column may hold, plus mixed kinds, so the order is checked over all of them.
std::vector<Value> order_sample() {
  // The sample has 27 values: two nulls so ties are exercised, 2^53 + 1 next to the double 2^53,
  // both zero signs, both NaN signs, infinities, text, bools and lists.
  return {Value(),    Value(),   i(kMin),  i(-1),  i(0),    i(1),     i(3),      i(kMax),
          i((std::int64_t{1} << 53) + 1), static_cast<double>(std::int64_t{1} << 53),
          -kInf,      -1.5,      -0.0,     0.0,    0.5,     1.0,      kInf,      kNaN,
          -kNaN,      "",        "a",      "ab",   "b",     false,    true,      Value::List{},
          Value::List{"z"}};
}

// Every pair and triple of the sample is checked in both directions. That is 27^3 = 19683 triples
// per direction. std::sort and std::nth_element need exactly these properties.
TEST(RowOrder, IsAStrictWeakOrderInBothDirections) {
  const auto sample = order_sample();
  for (const bool descending : {false, true}) {
    const auto less = [&](const Value& a, const Value& b) { return row_order(a, b, descending) < 0; };
    const auto equiv = [&](const Value& a, const Value& b) { return row_order(a, b, descending) == 0; };
    for (const auto& a : sample) {
      EXPECT_FALSE(less(a, a)) << debug_string(a);
      for (const auto& b : sample) {
        // 0 <=> x reverses an ordering, so this asserts that swapping the arguments swaps less and
        // greater and keeps equivalent.
        EXPECT_EQ(row_order(a, b, descending), 0 <=> row_order(b, a, descending));
        for (const auto& c : sample) {
          if (less(a, b) && less(b, c)) {
            EXPECT_TRUE(less(a, c)) << debug_string(a) << " " << debug_string(b) << " " << debug_string(c);
          }
          if (equiv(a, b) && equiv(b, c)) {
            EXPECT_TRUE(equiv(a, c)) << debug_string(a) << " " << debug_string(b) << " " << debug_string(c);
          }
        }
      }
    }
  }
}

// A descending order flips non-null results. Lists with different items still compare as kSame,
// and 0.0 ties with -0.0.
TEST(RowOrder, FollowsTheValueOrderWithNullsLastAscending) {
  EXPECT_EQ(row_order(i(1), i(2), false), kLess);
  EXPECT_EQ(row_order(i(1), i(2), true), kGreater);
  EXPECT_EQ(row_order(i(1), 1.5, false), kLess);
  EXPECT_EQ(row_order("ab", "b", false), kLess);
  EXPECT_EQ(row_order(false, true, false), kLess);
  EXPECT_EQ(row_order(Value::List{"a"}, Value::List{"b"}, false), kSame);
  EXPECT_EQ(row_order(0.0, -0.0, true), kSame);
  // Nulls: after values ascending, before them descending, equal to each other.
  EXPECT_EQ(row_order(i(1), Value(), false), kLess);
  EXPECT_EQ(row_order(i(1), Value(), true), kGreater);
  EXPECT_EQ(row_order(Value(), Value(), true), kSame);
  // NaN ranks after every number ascending (so before them descending) and ties with NaN.
  EXPECT_EQ(row_order(kNaN, kInf, false), kGreater);
  EXPECT_EQ(row_order(kNaN, i(kMax), false), kGreater);
  EXPECT_EQ(row_order(kNaN, i(kMax), true), kLess);
  EXPECT_EQ(row_order(kNaN, -kNaN, false), kSame);
  // Integers and floats compare exactly, where converting the integer would round.
  EXPECT_EQ(row_order(i((std::int64_t{1} << 53) + 1), static_cast<double>(std::int64_t{1} << 53), false), kGreater);
  // kMax is 2^63 - 1, which rounds up to the double 2^63. An exact comparison keeps it below.
  EXPECT_EQ(row_order(i(kMax), 9223372036854775808.0, false), kLess);
  // -2^63 is exactly representable as a double, so the Int64 minimum ties with it.
  EXPECT_EQ(row_order(i(kMin), -9223372036854775808.0, false), kSame);
}

// About a quarter of the rows are NaN, a quarter null and half whole floats from 0 to 49. The
// fixed seed makes the column the same on every run.
TEST(RowOrder, SortsAndSelectsColumnsFullOfNaN) {
  std::mt19937 random(7);
  std::vector<Value> column;
  for (int row = 0; row < 2000; ++row) {
    const auto draw = random() % 4;
    if (draw == 0) {
      column.emplace_back(kNaN);
    } else if (draw == 1) {
      column.emplace_back();
    } else {
      column.emplace_back(static_cast<double>(random() % 50));
    }
  }
  for (const bool descending : {false, true}) {
    std::vector<std::size_t> rows(column.size());
    for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = row;
    const auto before = [&](std::size_t a, std::size_t b) {
      const auto order = row_order(column[a], column[b], descending);
      // Breaking ties by row index makes the comparator a strict total order. Under it the sorted
      // order is unique, so nth_element and sort must agree.
      return order != 0 ? order < 0 : a < b;
    };
    auto selected = rows;
    std::nth_element(selected.begin(), selected.begin() + 100, selected.end(), before);
    std::sort(rows.begin(), rows.end(), before);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), before));
    // With no ties left, position 100 of a full sort is the only correct answer for nth_element.
    EXPECT_EQ(selected[100], rows[100]);
    // Sorting the row indices and finding no duplicates shows the sort kept a permutation of the
    // rows.
    auto unique = rows;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
  }
}

struct CastCase {
  std::string name;
  Value value;
  std::shared_ptr<arrow::DataType> target;
  std::string outcome;  // the value's debug text, or the error message
};

// Success and refusal fold into one string, so each case states its outcome as debug text or as
// the error message.
std::string outcome(const Result<Value>& result) {
  return result.ok() ? debug_string(result.value()) : result.error().message();
}

// Null casts to any target, even date32. Float to Int64 truncates toward zero, and NaN gives 0.
// Values beyond the range saturate, so 2^63 and infinity give the Int64 maximum.
// 9223372036854774784.0 is 2^63 - 1024, the largest double below 2^63, and it converts exactly.
// Lists are refused even when the target is a list type.
std::vector<CastCase> cast_cases() {
  return {
      {"NullToUtf8", Value(), arrow::utf8(), "Null"},
      {"NullToDate32", Value(), arrow::date32(), "Null"},
      {"TextToUtf8", "x", arrow::utf8(), R"(String("x"))"},
      {"TextToInt64", "3", arrow::int64(), R"(invalid cast: String("3") -> Int64)"},
      {"TextToLargeUtf8", "x", arrow::large_utf8(), R"(invalid cast: String("x") -> LargeUtf8)"},
      {"IntToInt64", i(-4), arrow::int64(), "Int(-4)"},
      {"IntToFloat64", i(3), arrow::float64(), "Float(3.0)"},
      {"IntToUtf8", i(3), arrow::utf8(), "invalid cast: Int(3) -> Utf8"},
      {"IntToBoolean", i(1), arrow::boolean(), "invalid cast: Int(1) -> Boolean"},
      {"IntToInt32", i(1), arrow::int32(), "invalid cast: Int(1) -> Int32"},
      {"IntToNull", i(1), arrow::null(), "invalid cast: Int(1) -> Null"},
      {"FloatTruncates", 3.9, arrow::int64(), "Int(3)"},
      {"NegativeFloatTruncates", -3.9, arrow::int64(), "Int(-3)"},
      {"NaNToZero", kNaN, arrow::int64(), "Int(0)"},
      {"HugeSaturates", 1e300, arrow::int64(), "Int(9223372036854775807)"},
      {"InfSaturates", kInf, arrow::int64(), "Int(9223372036854775807)"},
      {"TwoPow63Saturates", 9223372036854775808.0, arrow::int64(), "Int(9223372036854775807)"},
      {"LargestBelowTwoPow63", 9223372036854774784.0, arrow::int64(), "Int(9223372036854774784)"},
      {"MinusTwoPow63", -9223372036854775808.0, arrow::int64(), "Int(-9223372036854775808)"},
      {"NegInfSaturates", -kInf, arrow::int64(), "Int(-9223372036854775808)"},
      {"FloatToFloat64", 2.5, arrow::float64(), "Float(2.5)"},
      {"FloatToUtf8", 2.5, arrow::utf8(), "invalid cast: Float(2.5) -> Utf8"},
      {"BoolToBoolean", true, arrow::boolean(), "Bool(true)"},
      {"BoolToInt64", true, arrow::int64(), "invalid cast: Bool(true) -> Int64"},
      {"ListToUtf8", Value::List{"a"}, arrow::utf8(), R"(invalid cast: List([String("a")]) -> Utf8)"},
      {"ListToList", Value::List{"a"}, arrow::list(arrow::utf8()), R"(invalid cast: List([String("a")]) -> List<Utf8>)"},
  };
}

class ValueCasts : public ::testing::TestWithParam<CastCase> {};

TEST_P(ValueCasts, ConvertOrRefuse) {
  const auto& c = GetParam();
  // cast_value takes the target by reference to the Arrow type, so the case stores a shared
  // pointer and dereferences it here.
  EXPECT_EQ(outcome(cast_value(c.value, *c.target)), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Lazy, ValueCasts, ::testing::ValuesIn(cast_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::lazy
