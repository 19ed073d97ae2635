/*
 * Checks WNValue, a variant holding null, scalar, Date/DateTime text, List and Object payloads.
 * Tables pin its debug text and the result of wn_value_matches_type against WNType trees built
 * with the same plain/list/opt helpers as the type tests. Standalone tests check that copies are
 * deep and that text-bearing kinds stay distinct variant alternatives.
 */
#include "core/schema/wn_value.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/base/debug_text.h"
#include "core/schema/wn_type.h"

namespace quivel {
namespace {

using Kind = WNType::Kind;
using V = WNValue;

// Same helpers as the type tests, so a type reads in its debug-text nesting.
WNType plain(Kind kind) { return WNType(kind); }
WNType list(WNType inner) { return WNType::list(std::move(inner)); }
WNType opt(WNType inner) { return WNType::optional(std::move(inner)); }

struct DebugCase {
  std::string name;
  WNValue value;
  std::string text;
};

// Strings print quoted, with quote, backslash, newline and tab escaped. Floats print in shortest
// round-trip form: 0.1 stays 0.1, integral values keep ".0", negative zero keeps its sign, and
// 1e16 and 1.5e-7 switch to exponent form. NaN prints as NaN. The Int minimum prints in full, with
// no overflow in the sign.
std::vector<DebugCase> debug_cases() {
  return {
      {"Null", V::Null{}, "Null"},
      {"String", "x", R"(String("x"))"},
      {"StringEscapes", "a\"b\\c\nd\te", R"(String("a\"b\\c\nd\te"))"},
      {"Int", std::int64_t{5}, "Int(5)"},
      {"IntMin", std::numeric_limits<std::int64_t>::min(), "Int(-9223372036854775808)"},
      {"Float", 1.5, "Float(1.5)"},
      {"FloatIntegral", 3.0, "Float(3.0)"},
      {"FloatNegativeZero", -0.0, "Float(-0.0)"},
      {"FloatLarge", 1e16, "Float(1e16)"},
      {"FloatSmall", 1.5e-7, "Float(1.5e-7)"},
      {"FloatShortest", 0.1, "Float(0.1)"},
      {"FloatNaN", std::nan(""), "Float(NaN)"},
      {"BoolTrue", true, "Bool(true)"},
      {"BoolFalse", false, "Bool(false)"},
      {"Date", V::Date{"2024-01-02"}, R"(Date("2024-01-02"))"},
      {"DateTime", V::DateTime{"2024-01-02T03:04:05"}, R"(DateTime("2024-01-02T03:04:05"))"},
      {"ListEmpty", V::List{}, "List([])"},
      {"List", V::List{std::int64_t{1}, V::Null{}, "a"}, R"(List([Int(1), Null, String("a")]))"},
      {"ObjectEmpty", V::Object{}, "Object({})"},
      // Keys print in byte order whatever the order they were given in.
      {"ObjectKeyOrder", V::Object{{"b", std::int64_t{2}}, {"a", true}, {"B", 0.5}},
       R"(Object({"B": Float(0.5), "a": Bool(true), "b": Int(2)}))"},
      {"Nested", V::Object{{"k\"", V::List{V::Object{{"x", V::List{}}}}}},
       R"(Object({"k\"": List([Object({"x": List([])})])}))"},
  };
}

class WNValueDebugText : public ::testing::TestWithParam<DebugCase> {};

// Each case compares the full debug string exactly.
TEST_P(WNValueDebugText, PrintsKindAndPayload) { EXPECT_EQ(debug_string(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Core, WNValueDebugText, ::testing::ValuesIn(debug_cases()),
                         [](const auto& info) { return info.param.name; });

// matches is the expected result of wn_value_matches_type for this value and type.
struct MatchCase {
  std::string name;
  WNValue value;
  WNType type;
  bool matches;
};

// Rules these cases pin down: Null matches only an Optional, whatever its inner type, and never
// plain Any or a List. Any other value also matches its type wrapped in any number of Optionals.
// Int and Float never match each other, and Bool does not match Int. Plain strings do not match
// Date, and Date matches neither DateTime nor String. Any accepts scalars and Objects but not
// Lists. A List matches when each item matches the item type, and Null items are accepted even
// though the item type is not Optional. An empty List always matches.
std::vector<MatchCase> match_cases() {
  // Reused as the Int payload in several cases.
  const V one = std::int64_t{1};
  return {
      {"NullOptional", V::Null{}, opt(plain(Kind::Int)), true},
      {"NullOptionalAny", V::Null{}, opt(plain(Kind::Any)), true},
      {"NullOptionalDuration", V::Null{}, opt(plain(Kind::Duration)), true},
      {"NullPlain", V::Null{}, plain(Kind::Int), false},
      {"NullAny", V::Null{}, plain(Kind::Any), false},
      {"NullList", V::Null{}, list(plain(Kind::Int)), false},
      {"IntInt", one, plain(Kind::Int), true},
      {"IntOptional", std::int64_t{5}, opt(plain(Kind::Int)), true},
      {"IntDoubleOptional", one, opt(opt(plain(Kind::Int))), true},
      {"IntAny", one, plain(Kind::Any), true},
      {"IntNotFloat", std::int64_t{5}, plain(Kind::Float), false},
      {"IntNotString", one, plain(Kind::String), false},
      {"IntNotDuration", one, plain(Kind::Duration), false},
      {"FloatFloat", 1.5, plain(Kind::Float), true},
      {"FloatAny", 1.5, plain(Kind::Any), true},
      {"FloatNotInt", 1.0, plain(Kind::Int), false},
      {"StringString", "a", plain(Kind::String), true},
      {"StringAny", "a", opt(plain(Kind::Any)), true},
      {"StringNotDate", "2024-01-02", plain(Kind::Date), false},
      {"BoolBool", true, plain(Kind::Bool), true},
      {"BoolNotInt", true, plain(Kind::Int), false},
      {"DateDate", V::Date{"2024-01-02"}, plain(Kind::Date), true},
      {"DateNotDateTime", V::Date{"2024-01-02"}, plain(Kind::DateTime), false},
      {"DateNotString", V::Date{"2024-01-02"}, plain(Kind::String), false},
      {"DateTimeDateTime", V::DateTime{"2024-01-02T03:04:05"}, opt(plain(Kind::DateTime)), true},
      {"DateTimeAny", V::DateTime{"2024-01-02T03:04:05"}, plain(Kind::Any), true},
      {"ListWithNulls", V::List{one, V::Null{}, std::int64_t{3}}, list(plain(Kind::Int)), true},
      {"ListMixed", V::List{one, "a"}, list(plain(Kind::Int)), false},
      {"ListEmpty", V::List{}, list(plain(Kind::String)), true},
      {"ListOnlyNulls", V::List{V::Null{}}, list(plain(Kind::Float)), true},
      {"ListNotAny", V::List{one}, plain(Kind::Any), false},
      {"ListNotScalar", V::List{}, plain(Kind::Int), false},
      {"ListOptional", V::List{one}, opt(list(plain(Kind::Int))), true},
      {"ListOfAny", V::List{one, "a", 2.5}, list(plain(Kind::Any)), true},
      {"ListNested", V::List{V::List{one}, V::List{}}, list(list(plain(Kind::Int))), true},
      {"ListNestedWrongItem", V::List{V::List{one}, V::List{"a"}}, list(list(plain(Kind::Int))), false},
      {"ListNestedNotFlat", V::List{one}, list(list(plain(Kind::Int))), false},
      {"ObjectAny", V::Object{}, plain(Kind::Any), true},
      {"ObjectOptionalAny", V::Object{{"k", one}}, opt(plain(Kind::Any)), true},
      {"ObjectNotString", V::Object{}, plain(Kind::String), false},
      {"ObjectNotListOfAny", V::Object{}, list(plain(Kind::Any)), false},
  };
}

class WNValueMatchesType : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WNValueMatchesType, DecidesByValueKind) {
  const auto& c = GetParam();
  // The failure message prints both sides so a broken case is readable without a debugger.
  EXPECT_EQ(wn_value_matches_type(c.value, c.type), c.matches)
      << debug_string(c.value) << " against " << debug_string(c.type);
}

INSTANTIATE_TEST_SUITE_P(Core, WNValueMatchesType, ::testing::ValuesIn(match_cases()),
                         [](const auto& info) { return info.param.name; });

// The copy's nested list is grown through std::get, which throws if the alternative differs. The
// source must keep its two items, and the two values must then compare unequal, so equality
// compares nested payloads.
TEST(WNValue, CopiesAreDeep) {
  WNValue source = V::Object{{"k", V::List{std::int64_t{1}, "a"}}};
  WNValue copy = source;
  std::get<V::List>(std::get<V::Object>(copy.value).at("k").value).push_back(true);
  EXPECT_EQ(debug_string(source), R"(Object({"k": List([Int(1), String("a")])}))");
  EXPECT_EQ(debug_string(copy), R"(Object({"k": List([Int(1), String("a"), Bool(true)])}))");
  EXPECT_NE(source, copy);
}

// The same text stays unequal across String, Date and DateTime. The index checks fix Date at
// alternative 5 and Object at 8, so reordering the variant's alternatives fails this test.
TEST(WNValue, TextKindsStayDistinct) {
  EXPECT_NE(WNValue("2024-01-02"), WNValue(V::Date{"2024-01-02"}));
  EXPECT_NE(WNValue(V::Date{"2024-01-02"}), WNValue(V::DateTime{"2024-01-02"}));
  EXPECT_EQ(WNValue(V::Date{"2024-01-02"}).value.index(), 5u);
  EXPECT_EQ(WNValue(V::Object{}).value.index(), 8u);
}

}  // namespace
}  // namespace quivel
