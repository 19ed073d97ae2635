/*
 * Tests the display text for single Arrow cells, the raw value text, cutting to a width with a
 * trailing ellipsis marker, padding, fixed decimals and list joining. format_cell_value returns an
 * optional that is empty for null cells. It escapes line feeds but keeps carriage returns, whereas
 * value_text keeps line feeds raw. Widths in the cut and pad helpers count characters, not bytes,
 * so a two-byte character takes one column and is never split.
 */
#include "display/cell_text.h"

#include <gtest/gtest.h>

#include <arrow/api.h>

#include "core/table/frame_batches.h"

namespace quivel::display {
namespace {

using testing::json;

struct CellCase {
  std::string name;
  std::shared_ptr<arrow::DataType> type;
  // With two elements, the first one only sets the array's layout, since just the last element is
  // checked.
  std::string values;  // JSON of a one- or two-element array; the last element is shown
  // nullopt means the cell is expected to have no text at all, which is how null cells come out.
  std::optional<std::string> text;
};

// Dates count from 1970-01-01: 19753 days is 2024-01-31, and 19753 × 86400 = 1706659200 seconds,
// so 1706704205 adds 45005 s = 12:30:05. Whole floats keep ".0", NaN and -inf differ in case, and
// a time zone adds "Z". Binary prints as hex, and a map prints like a struct.
std::vector<CellCase> cell_cases() {
  using namespace arrow;
  return {
      {"Null", int64(), "[null]", std::nullopt},
      {"NullType", null(), "[null]", std::nullopt},
      {"BooleanTrue", boolean(), "[true]", "true"},
      {"Int8Negative", int8(), "[-5]", "-5"},
      {"UInt64Max", uint64(), "[18446744073709551615]", "18446744073709551615"},
      {"Float64Fraction", float64(), "[1.5]", "1.5"},
      {"Float64Whole", float64(), "[2]", "2.0"},
      {"Float64Large", float64(), "[1e20]", "1e+20"},
      {"Float64Nan", float64(), "[NaN]", "NaN"},
      {"Float64NegativeInf", float64(), "[-Inf]", "-inf"},
      {"Float32Shortest", float32(), "[0.1]", "0.1"},
      {"StringAsItIs", utf8(), R"(["caf\u00e9, ok"])", "café, ok"},
      {"StringLineFeed", utf8(), R"(["a\nb"])", "a\\nb"},
      {"StringCarriageReturnKept", utf8(), R"(["a\rb"])", "a\rb"},
      {"LargeString", large_utf8(), R"(["x"])", "x"},
      {"BinaryHex", binary(), R"(["AB"])", "4142"},
      {"Date32", date32(), "[19753]", "2024-01-31"},
      {"Date32BeforeEpoch", date32(), "[-1]", "1969-12-31"},
      {"Date64", date64(), "[1706659200000]", "2024-01-31"},
      {"TimestampSeconds", timestamp(TimeUnit::SECOND), "[1706704205]", "2024-01-31T12:30:05"},
      {"TimestampMillisFraction", timestamp(TimeUnit::MILLI), "[1706704205250]", "2024-01-31T12:30:05.250"},
      {"TimestampBeforeEpoch", timestamp(TimeUnit::MICRO), "[-1]", "1969-12-31T23:59:59.999999"},
      {"TimestampWithZone", timestamp(TimeUnit::SECOND, "UTC"), "[0]", "1970-01-01T00:00:00Z"},
      {"Time64Micros", time64(TimeUnit::MICRO), "[45005000001]", "12:30:05.000001"},
      {"DurationSeconds", duration(TimeUnit::SECOND), "[90]", "90s"},
      {"Decimal", decimal128(5, 2), R"(["123.45"])", "123.45"},
      {"ListWithNullItem", list(int64()), "[[1, null, 3]]", "[1, null, 3]"},
      {"EmptyList", list(utf8()), "[[]]", "[]"},
      {"ListOfStrings", list(utf8()), R"([["a", "b"]])", "[a, b]"},
      {"Struct", struct_({field("a", int32()), field("b", utf8())}), R"([{"a": 1, "b": "x"}])", "{a: 1, b: x}"},
      {"Map", map(utf8(), int32()), R"([[["k", 1]]])", "{k: 1}"},
  };
}

class CellText : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellText, FormatsLastValue) {
  const auto& c = GetParam();
  const auto array = json(c.type, c.values);
  // The index is length − 1, so the last element is the one formatted.
  EXPECT_EQ(format_cell_value(*array, array->length() - 1), c.text);
}

INSTANTIATE_TEST_SUITE_P(Display, CellText, ::testing::ValuesIn(cell_cases()),
                         [](const auto& info) { return info.param.name; });

// Index 1 at row 0 points at the dictionary's second entry.
TEST(CellText, DictionaryShowsItsValue) {
  const auto dictionary = json(arrow::utf8(), R"(["x", "y"])");
  const auto indices = json(arrow::int32(), "[1, 0]");
  const auto array = arrow::DictionaryArray::FromArrays(arrow::dictionary(arrow::int32(), arrow::utf8()), indices,
                                                        dictionary)
                         .ValueOrDie();
  // The dictionary value is shown, not its index.
  EXPECT_EQ(format_cell_value(*array, 0), "y");
}

TEST(CellText, ValueTextKeepsLineFeeds) {
  const auto array = json(arrow::utf8(), R"(["a\nb"])");
  // Unlike format_cell_value, which prints the backslash-n escape, value_text keeps the raw line
  // feed.
  EXPECT_EQ(value_text(*array, 0), "a\nb");
}

struct CutCase {
  std::string name;
  std::string text;
  // Target width in characters, with the ellipsis marker counted as one.
  std::uint64_t width;
  std::string expected;
};

class EllipsisRight : public ::testing::TestWithParam<CutCase> {};

TEST_P(EllipsisRight, Cuts) {
  const auto& c = GetParam();
  EXPECT_EQ(ellipsis_right(c.text, c.width), c.expected);
}

// Width 4 keeps three characters plus the marker, an exact fit adds no marker, width 1 leaves only
// the marker, and width 0 gives an empty string.
INSTANTIATE_TEST_SUITE_P(Display, EllipsisRight,
                         ::testing::Values(CutCase{"Shortened", "abcdef", 4, "abc\xE2\x80\xA6"},
                                           CutCase{"ExactFit", "abc", 3, "abc"},
                                           CutCase{"WidthOne", "abc", 1, "\xE2\x80\xA6"},
                                           CutCase{"WidthZero", "abc", 0, ""},
                                           CutCase{"NonAsciiCountsOnce", "\xC3\xA9\xC3\xA9\xC3\xA9", 3,
                                                   "\xC3\xA9\xC3\xA9\xC3\xA9"},
                                           CutCase{"NeverSplitsACharacter", "\xC3\xA9\xC3\xA9\xC3\xA9", 2,
                                                   "\xC3\xA9\xE2\x80\xA6"}),
                         [](const auto& info) { return info.param.name; });

TEST(CellText, PaddingCountsCharactersAndHasNoLimit) {
  std::string out;
  // One two-byte character counts as width 1, so two spaces pad it to 3.
  append_padded(out, "\xC3\xA9", 3);
  EXPECT_EQ(out, "\xC3\xA9  ");
  out.clear();
  // A width of 70000 is honoured in full, with no cap.
  append_padded(out, "x", 70000);
  EXPECT_EQ(out.size(), 70000u);
  out.clear();
  // Text longer than the width is left whole, not cut.
  append_padded(out, "longer", 2);
  EXPECT_EQ(out, "longer");
}

TEST(CellText, FixedDecimalsRoundExactTiesToEven) {
  // 0.125 is exact in binary, so the tie rounds to the even digit 2; 0.375 rounds to 8 for the
  // same reason.
  EXPECT_EQ(fixed_decimals(0.125, 2), "0.12");
  EXPECT_EQ(fixed_decimals(0.375, 2), "0.38");
  EXPECT_EQ(fixed_decimals(2.0 / 3.0, 2), "0.67");
  EXPECT_EQ(fixed_decimals(0.0, 4), "0.0000");
  EXPECT_EQ(fixed_decimals(50.0, 2), "50.00");
}

TEST(CellText, ListsOfNamesAndValues) {
  // An empty name list prints "(none)" while an empty value list prints "-", and names join with
  // ", " while values join with " | ".
  EXPECT_EQ(name_list(std::vector<std::string>{}), "(none)");
  EXPECT_EQ(name_list(std::vector<std::string>{"a", "b"}), "a, b");
  EXPECT_EQ(value_list(std::vector<std::string>{}), "-");
  EXPECT_EQ(value_list(std::vector<std::string>{"a", "b"}), "a | b");
}

}  // namespace
}  // namespace quivel::display
