/*
 * Pins the exact text that debug_text produces. debug_string quotes and escapes strings,
 * append_debug_float and message_float render doubles in two forms, and DebugRecord and the
 * debug_string overloads render records, optionals, vectors and maps. Each table pairs an input
 * with its expected output, so any change in escaping or number layout fails a named case.
 */
#include "core/base/debug_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>


namespace quivel {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

class QuotedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(QuotedText, EscapesAsDebugForm) { EXPECT_EQ(debug_string(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Core, QuotedText,
    ::testing::Values(TextCase{"", R"("")"}, TextCase{"age", R"("age")"}, TextCase{"a\"b\nc", R"("a\"b\nc")"},
                      TextCase{"\\ \t \r", R"("\\ \t \r")"}, TextCase{std::string("a\0b", 3), R"("a\0b")"},
                      TextCase{"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
                      TextCase{"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // printable non-ASCII
                      TextCase{"e\xcc\x81", R"("e\u{301}")"},                               // combining acute
                      TextCase{"\xe2\x80\x8b", R"("\u{200b}")"},                             // zero-width space
                      TextCase{"\xc2\xa0", R"("\u{a0}")"},                                   // no-break space
                      TextCase{"\xe2\x80\xa8", R"("\u{2028}")"},                             // line separator
                      TextCase{"'", R"("'")"}, TextCase{"\xff", R"("\u{fffd}")"}));

struct FloatCase {
  double value;
  std::string debug;
  std::string message;
};

class FloatForms : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatForms, DebugAndMessage) {
  std::string debug;
  // append_debug_float appends to the string it is given, so the test starts from an empty one to
  // compare the whole output.
  append_debug_float(debug, GetParam().value);
  EXPECT_EQ(debug, GetParam().debug);
  EXPECT_EQ(message_float(GetParam().value), GetParam().message);
}

// In these cases the debug form marks integral values with ".0" and uses exponent notation from
// 1e16 up and from 1e-5 down in magnitude, while 9999999999999998.0 and 0.0001 stay positional.
// The message form drops ".0" and uses no exponent in any case here, so 5e-324 spells out 323
// zeros after the point.
INSTANTIATE_TEST_SUITE_P(
    Core, FloatForms,
    ::testing::Values(FloatCase{1.0, "1.0", "1"}, FloatCase{0.0, "0.0", "0"}, FloatCase{-0.0, "-0.0", "-0"},
                      FloatCase{2.5, "2.5", "2.5"}, FloatCase{0.85, "0.85", "0.85"},
                      FloatCase{1e16, "1e16", "10000000000000000"},
                      FloatCase{9999999999999998.0, "9999999999999998.0", "9999999999999998"},
                      FloatCase{1e-5, "1e-5", "0.00001"}, FloatCase{0.0001, "0.0001", "0.0001"},
                      FloatCase{1.5e-7, "1.5e-7", "0.00000015"}, FloatCase{1e-6, "1e-6", "0.000001"},
                      FloatCase{-1.25e20, "-1.25e20", "-125000000000000000000"},
                      FloatCase{0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
                      FloatCase{123456.789, "123456.789", "123456.789"},
                      FloatCase{std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
                      FloatCase{std::numeric_limits<double>::infinity(), "inf", "inf"},
                      FloatCase{-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
                      FloatCase{5e-324, "5e-324", "0." + std::string(323, '0') + "5"}));

TEST(DebugShapes, RecordsTuplesAndContainers) {
  std::string record;
  DebugRecord(record, "PatternCol").field("alias", "a").field("field", "age").close();
  EXPECT_EQ(record, R"(PatternCol { alias: "a", field: "age" })");

  std::string bare;
  // A record closed with no fields renders as its bare name, with no braces.
  DebugRecord(bare, "Count").close();
  EXPECT_EQ(bare, "Count");

  EXPECT_EQ(debug_string(std::optional<std::string>()), "None");
  EXPECT_EQ(debug_string(std::optional<std::string>("x")), R"(Some("x"))");
  EXPECT_EQ(debug_string(std::vector<std::string>{}), "[]");
  EXPECT_EQ(debug_string(std::vector<std::string>{"a", "b"}), R"(["a", "b"])");
  // std::map iterates in key order, so "a" prints before "b" whatever the initializer order.
  EXPECT_EQ(debug_string(std::map<std::string, std::int64_t>{{"b", 2}, {"a", -1}}), R"({"a": -1, "b": 2})");
  EXPECT_EQ(debug_string(std::map<std::string, std::int64_t>{}), "{}");
}

}  // namespace
}  // namespace quivel
