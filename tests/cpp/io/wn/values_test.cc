/*
 * Pins down how each .wn literal becomes a property value, by parsing it as property k of a single
 * node and comparing the value's debug form or the error message. A parameterised table covers
 * nulls, booleans, 64-bit integer limits, float overflow and underflow, unchecked dates, string
 * escapes and their error positions, lists and objects. A second test lists text the grammar
 * itself must refuse.
 */
#include "io/wn/values.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"
#include "io/wn/parser.h"

namespace quivel::io {
namespace {

/// The debug form of the value written as property k, or the error's message.
std::string value_of(const std::string& value_text) {
  // Wraps the literal as "(n {k: ...})", so any error comes from parsing a whole document.
  Result<ParsedWnDocument> document = parse_wn("(n {k: " + value_text + "})");
  if (!document.ok()) return document.error().message();
  return debug_string(document->nodes.at(0).props.at("k"));
}

// name becomes the generated test's suffix, text is the literal as written, and expected is the
// debug form or the full error message.
struct Case {
  std::string name;
  std::string text;
  std::string expected;
};

class Values : public ::testing::TestWithParam<Case> {};

// A single test body serves every Case, and any failure shows the case's name.
TEST_P(Values, Convert) { EXPECT_EQ(value_of(GetParam().text), GetParam().expected); }

// Notable rows: integers span exactly the signed 64-bit range, and -0 becomes Int(0). Floats past
// the double range go to inf and below it go to 0.0, keeping the sign. Date and DateTime text is
// kept unchecked, so 2024-02-30 and 25:61:61 pass. Error columns count within the string literal,
// and an escaped \n does not start a new line, unlike a raw one. Object keys sort bytewise, so Z <
// a < a1 < a_ < aa, and a repeated key keeps its last value.
INSTANTIATE_TEST_SUITE_P(
    Io, Values,
    ::testing::ValuesIn(std::vector<Case>{
        {"Null", "null", "Null"},
        {"True", "true", "Bool(true)"},
        {"False", "false", "Bool(false)"},
        {"IntMax", "9223372036854775807", "Int(9223372036854775807)"},
        {"IntMin", "-9223372036854775808", "Int(-9223372036854775808)"},
        {"LeadingZeros", "007", "Int(7)"},
        {"MinusZero", "-0", "Int(0)"},
        {"TooLarge", "9223372036854775808",
         "parse error: invalid integer 9223372036854775808: number too large to fit in target type"},
        {"TooSmall", "-9223372036854775809",
         "parse error: invalid integer -9223372036854775809: number too small to fit in target type"},
        {"Float", "1.5", "Float(1.5)"},
        {"Tenth", "0.1", "Float(0.1)"},
        {"Exponent", "2.5e+10", "Float(25000000000.0)"},
        {"OverflowToInf", "1e400", "Float(inf)"},
        {"OverflowToMinusInf", "-1e400", "Float(-inf)"},
        {"LongMantissaOverflow", "0.00000000000000000000000000000000000000000000000000000000000001e380", "Float(inf)"},
        {"UnderflowToZero", "1e-400", "Float(0.0)"},
        {"UnderflowToMinusZero", "-1e-400", "Float(-0.0)"},
        {"LargeMantissaUnderflow", "123456789000000000000000000000e-360", "Float(0.0)"},
        {"MinusZeroFloat", "-0.0", "Float(-0.0)"},
        {"Date", "2024-02-30", "Date(\"2024-02-30\")"},
        {"DateTime", "2024-01-01T25:61:61", "DateTime(\"2024-01-01T25:61:61\")"},
        {"Empty", "\"\"", "String(\"\")"},
        {"QuoteAndBackslash", "\"\\\"\\\\\"", "String(\"\\\"\\\\\")"},
        {"Escapes", "\"a\\nb\\rc\\td\"", "String(\"a\\nb\\rc\\td\")"},
        {"UnicodeEscape", "\"\\u00e9\\u00E9\"", "String(\"éé\")"},
        {"SurrogatePair", "\"\\ud83d\\ude00\"", "String(\"😀\")"},
        {"NulEscape", "\"\\u0000\"", "String(\"\\0\")"},
        {"RawUtf8", "\"ÿ→😀\"", "String(\"ÿ→😀\")"},
        {"LoneHighAtEnd", "\"\\ud83d\"",
         "parse error: invalid string literal \"\\ud83d\": unexpected end of hex escape at line 1 column 8"},
        {"HighThenLetter", "\"\\ud83dx\"",
         "parse error: invalid string literal \"\\ud83dx\": unexpected end of hex escape at line 1 column 8"},
        {"HighThenOtherEscape", "\"\\ud83d\\n\"",
         "parse error: invalid string literal \"\\ud83d\\n\": unexpected end of hex escape at line 1 column 9"},
        {"HighThenNonLow", "\"\\ud83d\\u0041\"",
         "parse error: invalid string literal \"\\ud83d\\u0041\": lone leading surrogate in hex escape at line 1 "
         "column 13"},
        {"LoneLow", "\"ab\\ude00\"",
         "parse error: invalid string literal \"ab\\ude00\": lone leading surrogate in hex escape at line 1 column 9"},
        {"RawTab", "\"a\tb\"",
         "parse error: invalid string literal \"a\tb\": control character (\\u0000-\\u001F) found while parsing a "
         "string at line 1 column 3"},
        {"RawLineFeed", "\"a\nb\"",
         "parse error: invalid string literal \"a\nb\": control character (\\u0000-\\u001F) found while parsing a "
         "string at line 2 column 0"},
        {"AfterLineFeedEscape", "\"a\\nb\\ud800\"",
         "parse error: invalid string literal \"a\\nb\\ud800\": unexpected end of hex escape at line 1 column 12"},
        {"EmptyList", "[]", "List([])"},
        {"MixedList", "[1, \"x\", true, null, [2], {k: 1}]",
         "List([Int(1), String(\"x\"), Bool(true), Null, List([Int(2)]), Object({\"k\": Int(1)})])"},
        {"ObjectOrder", "{Z: 1, a: 2, a1: 3, a_: 4, aa: 5}",
         "Object({\"Z\": Int(1), \"a\": Int(2), \"a1\": Int(3), \"a_\": Int(4), \"aa\": Int(5)})"},
        {"RepeatedKeyLastWins", "{a: 1, a: 2}", "Object({\"a\": Int(2)})"},
        {"EmptyObject", "{}", "Object({})"},
        {"ErrorInsideList", "[1, 99999999999999999999]",
         "parse error: invalid integer 99999999999999999999: number too large to fit in target type"},
    }),
    [](const auto& info) { return info.param.name; });

TEST(Values, RefusedByTheGrammar) {
  for (const std::string text : {"+5", "1.", ".5", "1e", "True", "NULL", "nullx", "\"\\x41\"", "\"\\/\"", "\"\\b\"",
                                 "\"\\u12\"", "[,]", "[1 2]", "[1,,2]", "{a: 1 b: 2}", "{\"a\": 1}", "{_a: 1}",
                                 "2024-1-5", "2024-01-15T10:30", "2024-01-15 10:30:00", "2024-01-15T10:30:00Z"}) {
    EXPECT_TRUE(value_of(text).starts_with("parse error:  --> 1:")) << text << "\n" << value_of(text);
  }
}

}  // namespace
}  // namespace quivel::io
