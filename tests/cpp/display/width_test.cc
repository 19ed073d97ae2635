/*
 * Tests the text-cutting and column layout helpers of the display. cut_text shortens one cell by a
 * TruncationMode, and column_specs builds the column list with promoted attributes placed before
 * "attrs". layout_rows sizes the columns against a total width, drops columns by priority and
 * rewrites the given rows to match. compute_widths is checked for its cap on a long promoted name.
 */
#include "display/width.h"

#include <gtest/gtest.h>

#include "display/projection.h"

namespace quivel::display {
namespace {

// Counts as one column in every case below: "KNO" + kEllipsis + "ELL" fills width 7.
const std::string kEllipsis = "\xE2\x80\xA6";

struct CutCase {
  std::string name;
  TruncationMode mode;
  std::string text;
  std::uint64_t width;
  std::string expected;
};

std::vector<CutCase> cut_cases() {
  using enum TruncationMode;
  return {
      {"MiddleKeepsBothEnds", Middle, "KNOWS_WELL", 7, "KNO" + kEllipsis + "ELL"},
      {"MiddleFits", Middle, "KNOWS", 5, "KNOWS"},
      {"MiddleWidthTwo", Middle, "KNOWS", 2, "K" + kEllipsis},
      {"MiddleWidthThree", Middle, "KNOWS", 3, "K" + kEllipsis + "S"},
      {"MiddleWidthZero", Middle, "KNOWS", 0, ""},
      {"RightShortened", Right, "abcdef", 4, "abc" + kEllipsis},
      {"AttrListWholeItems", AttrList, "a=1, b=22, c=333", 13, "a=1, b=22" + kEllipsis},
      {"AttrListAtTwelveCutsRight", AttrList, "a=1, b=22, c=333", 12, "a=1, b=22, " + kEllipsis},
      {"AttrListFits", AttrList, "a=1, b=22", 9, "a=1, b=22"},
      {"AttrListDashUnchanged", AttrList, "-", 0, "-"},
      {"AttrListFirstItemTooLong", AttrList, "abcdefghijklmnop=1, b=2", 14, "abcdefghijklm" + kEllipsis},
  };
}

class CutText : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutText, CutsByMode) {
  const auto& c = GetParam();
  EXPECT_EQ(cut_text(c.text, c.width, c.mode), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Display, CutText, ::testing::ValuesIn(cut_cases()),
                         [](const auto& info) { return info.param.name; });

// Builds a row from the given cells only; the other two fields are fixed.
DisplayRow row_of(std::map<std::string, std::string> cells) { return DisplayRow{0, std::move(cells), false}; }

std::vector<std::string> names(const std::vector<DisplayColumn>& columns) {
  std::vector<std::string> out;
  for (const auto& column : columns) out.push_back(column.name);
  return out;
}

// With no width limit and no rows, each width equals the column name's length, save "#" at 2 and
// "attrs" at 12.
TEST(LayoutRows, WithoutRowsWidthsComeFromNames) {
  std::vector<DisplayRow> head, tail;
  const auto columns = layout_rows(std::nullopt, column_specs({}), head, tail);
  EXPECT_EQ(columns, (std::vector<DisplayColumn>{{"#", 2}, {"kind", 4}, {"src", 3}, {"rel", 3}, {"dst", 3},
                                                 {"src_type", 8}, {"dst_type", 8}, {"attrs", 12}}));
}

TEST(LayoutRows, DropsByPriorityAndKeepsProtectedColumns) {
  const std::vector<std::string> promoted = {"weight", "role"};
  std::vector<DisplayRow> head = {row_of({{"src", std::string(18, 's')}, {"dst", std::string(18, 'd')}})};
  std::vector<DisplayRow> tail;
  // Everything at its minimum needs 2+4+18+3+18+8+8+6+6+12 plus 9 gaps of 3 = 112.
  EXPECT_EQ(names(layout_rows(112, column_specs(promoted), head, tail)),
            (std::vector<std::string>{"#", "kind", "src", "rel", "dst", "src_type", "dst_type", "weight", "role",
                                      "attrs"}));
  // One short of 112: "kind" is the first column to go.
  EXPECT_EQ(names(layout_rows(111, column_specs(promoted), head, tail)),
            (std::vector<std::string>{"#", "src", "rel", "dst", "src_type", "dst_type", "weight", "role", "attrs"}));
  // Without "kind" the total is 105; losing both type columns (8 plus a gap of 3 each) brings it
  // to 83, so "weight" and "role" still fit.
  EXPECT_EQ(names(layout_rows(90, column_specs(promoted), head, tail)),
            (std::vector<std::string>{"#", "src", "rel", "dst", "weight", "role", "attrs"}));
  // Only the five protected columns remain, however narrow the limit.
  EXPECT_EQ(names(layout_rows(10, column_specs(promoted), head, tail)),
            (std::vector<std::string>{"#", "src", "rel", "dst", "attrs"}));
}

TEST(LayoutRows, AttrsTakesWhatIsLeftBetweenTwelveAndItsText) {
  std::vector<DisplayRow> tail;
  std::vector<DisplayRow> head = {row_of({{"attrs", std::string(40, 'a')}})};
  auto columns = layout_rows(100, column_specs({}), head, tail);
  // 2+4+3+3+3+8+8 = 31 and 7 gaps of 3: 100 - 31 - 21 = 48 left, the text needs 40.
  EXPECT_EQ(columns.back(), (DisplayColumn{"attrs", 40}));
  // At 60 "kind" goes first; then 60 - 27 - 18 = 15 are left.
  columns = layout_rows(60, column_specs({}), head, tail);
  EXPECT_EQ(columns.size(), 7u);
  EXPECT_EQ(columns.back(), (DisplayColumn{"attrs", 15}));
  // Nothing fits at 10: the five protected columns stay and "attrs" stops at 12.
  columns = layout_rows(10, column_specs({}), head, tail);
  EXPECT_EQ(columns.back(), (DisplayColumn{"attrs", 12}));
  // layout_rows rewrites the rows in place: the 40-letter cell is cut to 12 columns, 11 letters
  // and the marker.
  EXPECT_EQ(head[0].cells["attrs"], std::string(11, 'a') + kEllipsis);
}

TEST(LayoutRows, RowsKeepOneCellPerKeptColumn) {
  std::vector<DisplayRow> head = {row_of({{"src", "a"}, {"kind", "EDGE"}, {"gone", "x"}})};
  std::vector<DisplayRow> tail = {row_of({})};
  const auto columns = layout_rows(100, column_specs({}), head, tail);
  ASSERT_EQ(columns.size(), 8u);
  // Cells for unknown columns like "gone" are removed and missing ones are added, so each row
  // holds exactly the kept columns.
  EXPECT_EQ(head[0].cells.size(), 8u);
  EXPECT_EQ(head[0].cells.count("gone"), 0u);
  // A kept column that the row lacked gets an empty string.
  EXPECT_EQ(tail[0].cells.at("dst"), "");
}

TEST(ColumnSpecs, LongPromotedNameKeepsBoundsOrdered) {
  const std::vector<std::string> promoted = {"w", "medium_name", "a_very_long_attribute_name"};
  const auto specs = column_specs(promoted);
  // Eight fixed columns plus three promoted ones, which are inserted at 7 to 9, ahead of "attrs".
  ASSERT_EQ(specs.size(), 11u);
  // The minimum width is the name's length held between 6 and 16. "w" gets 6, "medium_name" 11 and
  // the 26-letter name 16, so the minimum never passes the 16 beside it.
  EXPECT_EQ(specs[7], (ColumnSpec{"w", 1, 6, 16, TruncationMode::Right}));
  EXPECT_EQ(specs[8], (ColumnSpec{"medium_name", 1, 11, 16, TruncationMode::Right}));
  EXPECT_EQ(specs[9], (ColumnSpec{"a_very_long_attribute_name", 1, 16, 16, TruncationMode::Right}));
  std::vector<DisplayRow> head = {row_of({{"a_very_long_attribute_name", "v"}})};
  std::vector<DisplayRow> tail;
  // With a one-letter value the width still comes out at 16, not at the name's 26 letters.
  EXPECT_EQ(compute_widths(specs, std::vector<const DisplayRow*>{&head[0]}, 100)[9], 16u);
}

}  // namespace
}  // namespace quivel::display
