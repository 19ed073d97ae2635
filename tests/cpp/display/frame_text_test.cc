/*
 * Checks the text renderers for node and edge frames against exact expected strings. It covers
 * previews in head, tail and head-tail views with optional sorting and width caps, the stable
 * row-order function, glimpses, schema and info texts, and the describe modes. The fixtures
 * people() and knows() build small frames whose values hit the edge cases: nulls, ties, line
 * feeds, empty and repeated labels, and long texts. view_of packs the view options into a
 * FrameView in field order.
 */
#include "display/frame_text.h"

#include <gtest/gtest.h>

#include <arrow/api.h>

#include "core/table/edge_frame.h"
#include "core/table/frame_batches.h"
#include "core/table/node_frame.h"
#include "core/table/reserved_columns.h"

namespace quivel::display {
namespace {

using namespace quivel::testing;

// Marker the renderer puts at the end of a cell cut by a width cap. It is held as a std::string so
// the expected texts can concatenate it with `+`.
const std::string kEllipsis = "\xE2\x80\xA6";

// Four nodes whose values exercise the renderer. There are label lists with a repeat (["b", "a",
// "b"]) and an empty list. age holds a null and a tie (3 twice). bio holds an embedded line feed,
// a null and one long text for truncation.
NodeFrame people() {
  return NodeFrame::from_record_batch(
             batch({{"_id", texts(R"(["a", "b", "c", "d"])")},
                    {"_label", labels(R"([["Person"], ["b", "a", "b"], [], ["Person"]])")},
                    {"age", json(arrow::int64(), "[3, null, 1, 3]")},
                    {"bio", json(arrow::utf8(), R"(["likes\ncats", "quiet", null, "a very long biography"])")}}))
      .expect("valid nodes");
}

// Three edges among a, b and c with two types and a float column holding one null. The ids a, b
// and c give the edge title its nodes=3.
EdgeFrame knows() {
  return EdgeFrame::from_record_batch(batch({{"_src", texts(R"(["a", "b", "c"])")},
                                             {"_dst", texts(R"(["b", "c", "a"])")},
                                             {"_type", texts(R"(["knows", "cites", "knows"])")},
                                             {"_direction", codes("[0, 0, 0]")},
                                             {"w", json(arrow::float64(), "[0.5, null, 2]")}}))
      .expect("valid edges");
}

// Arguments follow the FrameView field order: view, n, sort_by, descending, width. The defaults
// mean no sort and no width cap.
FrameView view_of(DisplayView view, std::uint64_t n, std::optional<std::string> sort_by = std::nullopt,
                  bool descending = false, std::optional<std::uint64_t> width = std::nullopt) {
  return FrameView{view, n, std::move(sort_by), descending, width};
}

// n=5 exceeds the 4 rows, so every row is shown and no omission line appears. Each column is
// padded to the wider of its header and its cells, plus one separator space. A null prints "-", a
// line feed prints as backslash-n, and a label list keeps its repeats. Without sort_by the title
// says order=Stable.
TEST(FramePreview, HeadWithoutWidth) {
  EXPECT_EQ(render_node_frame_view(people(), view_of(DisplayView::Head, 5)).expect("renders"),
            "NodeFrame(rows=4, columns=4, order=Stable)\n"
            "_id _label    age bio                   \n"
            "--- --------- --- --------------------- \n"
            "a   [Person]  3   likes\\ncats           \n"
            "b   [b, a, b] -   quiet                 \n"
            "c   []        1   -                     \n"
            "d   [Person]  3   a very long biography \n");
}

// Descending by age gives rows a, d, c, b: a comes before d on the tied 3, and the null sinks to
// the end. Tail 3 keeps d, c and b, and the omission line for a comes before them. Cut cells such
// as "_label" become three characters plus the marker.
TEST(FramePreview, SortedDescendingTailWithNarrowWidth) {
  // Width 20 over 4 columns caps every column at 4; ties keep row order also descending.
  EXPECT_EQ(render_node_frame_view(people(), view_of(DisplayView::Tail, 3, "age", true, 20)).expect("renders"),
            "NodeFrame(rows=4, columns=4, order=SortedDesc)\n"
            "_id _la" + kEllipsis + " age bio  \n"
            "--- ---- --- ---- \n"
            "... 1 rows omitted ...\n"
            "d   [Pe" + kEllipsis + " 3   a v" + kEllipsis + " \n"
            "c   []   1   -    \n"
            "b   [b," + kEllipsis + " -   qui" + kEllipsis + " \n");
}

TEST(FramePreview, HeadTailOmitsTheMiddle) {
  // The two arrays are built by hand as JSON: ids "0" to "24", each with an empty label list. The
  // comma prefix is skipped only for row 0.
  std::string ids = "[";
  std::string label_lists = "[";
  for (int row = 0; row < 25; ++row) {
    ids += (row ? ", \"" : "\"") + std::to_string(row) + "\"";
    label_lists += row ? ", []" : "[]";
  }
  const NodeFrame frame =
      NodeFrame::from_record_batch(batch({{"_id", texts(ids + "]")}, {"_label", labels(label_lists + "]")}}))
          .expect("valid nodes");
  const std::string text = render_node_frame_view(frame, view_of(DisplayView::HeadTail, 10)).expect("renders");
  // With 25 rows and n=10, the head ends at row 4 and the tail starts at row 20, so 5 rows sit on
  // each side and 15 are omitted.
  EXPECT_NE(text.find("4   []     \n... 15 rows omitted ...\n20  []     \n"), std::string::npos) << text;
  const std::string one = render_node_frame_view(frame, view_of(DisplayView::HeadTail, 0)).expect("renders");
  // n=0 still renders one row, taken from the end (row 24), so 24 rows are reported omitted.
  EXPECT_NE(one.find("------ \n... 24 rows omitted ...\n24  []     \n"), std::string::npos) << one;
}

TEST(FramePreview, EdgeTitleAndEmptyFrame) {
  const std::string text = render_edge_frame_view(knows(), view_of(DisplayView::HeadTail, 10)).expect("renders");
  // The edge title adds nodes=3, the count of unique node ids.
  EXPECT_EQ(text.substr(0, text.find('\n')), "EdgeFrame(rows=3, columns=5, nodes=3, order=Stable)");
  // node_batch({}) holds only the reserved _id and _label columns, so the title says columns=2.
  // Header and rule are still printed, with no rows and no omission line.
  const NodeFrame empty = NodeFrame::from_record_batch(node_batch({})).expect("valid nodes");
  EXPECT_EQ(render_node_frame_view(empty, view_of(DisplayView::HeadTail, 10)).expect("renders"),
            "NodeFrame(rows=0, columns=2, order=Stable)\n_id _label \n--- ------ \n");
}

TEST(FramePreview, UnknownSortColumnIsColumnNotFound) {
  // The sort column is checked even when the frame has no rows.
  const NodeFrame empty = NodeFrame::from_record_batch(node_batch({})).expect("valid nodes");
  EXPECT_EQ(render_node_frame_view(empty, view_of(DisplayView::Head, 5, "nope")).error().message(),
            "column not found: nope");
}

// A 70000-character value with no width cap must stay whole. Both the cell and its rule of dashes
// keep that full length, so widths must not be held to 16 bits.
TEST(FramePreview, ColumnsWiderThanSixtyFiveThousandCharacters) {
  const std::string long_text(70000, 'x');
  const NodeFrame frame =
      NodeFrame::from_record_batch(batch({{"_id", texts("[\"" + long_text + "\"]")}, {"_label", labels("[[]]")}}))
          .expect("valid nodes");
  const std::string text = render_node_frame_view(frame, view_of(DisplayView::Head, 5)).expect("renders");
  EXPECT_NE(text.find(long_text + " []     \n"), std::string::npos);
  EXPECT_NE(text.find(std::string(70000, '-') + " "), std::string::npos);
}

// name becomes the test-name suffix. order is the expected permutation of row indices.
struct OrderCase {
  std::string name;
  std::shared_ptr<arrow::Array> values;
  bool descending;
  std::vector<std::uint64_t> order;
};

// Nulls come first when ascending and last when descending. Ties keep row order in both
// directions, so descending is not a plain reversal.
std::vector<OrderCase> order_cases() {
  using namespace arrow;
  // Int64: [3, null, 1, 3] ascending is null, 1, 3, 3. Descending is 3, 3, 1, null as rows 0, 3,
  // 2, 1. UInt8 compares as text ("10" < "2" < "9"). UInt64 compares by value, so the max sorts
  // after 2. Float64 runs -Inf, -2, -0.0, 0.0, 1, NaN. Booleans go null, false, true. Utf8 uses
  // byte order, so "B" comes before "a".
  return {
      {"Int64Ascending", json(int64(), "[3, null, 1, 3]"), false, {1, 2, 0, 3}},
      {"Int64Descending", json(int64(), "[3, null, 1, 3]"), true, {0, 3, 2, 1}},
      {"UInt8AsText", json(uint8(), "[9, 10, 2]"), false, {1, 2, 0}},
      {"UInt64ByValue", json(uint64(), "[18446744073709551615, 2]"), false, {1, 0}},
      {"Float64TotalOrder", json(float64(), "[1, -Inf, NaN, -0.0, 0.0, -2]"), false, {1, 5, 3, 4, 0, 2}},
      {"BooleanFalseFirst", json(boolean(), "[true, false, null]"), false, {2, 1, 0}},
      {"Utf8Bytes", json(utf8(), R"(["b", "B", "ab", "a"])"), false, {1, 3, 2, 0}},
      {"DateAsText", json(date32(), "[19753, null, 0]"), true, {0, 2, 1}},
  };
}

class FrameRowOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FrameRowOrder, SortsStably) {
  const auto& c = GetParam();
  const auto frame_batch = batch({{"v", c.values}});
  // build_frame_row_order returns row indices in display order for the named column of the batch.
  EXPECT_EQ(build_frame_row_order(*frame_batch, std::string("v"), c.descending).expect("orders"), c.order);
}

// Each case's name is used as its test-name suffix.
INSTANTIATE_TEST_SUITE_P(Display, FrameRowOrder, ::testing::ValuesIn(order_cases()),
                         [](const auto& info) { return info.param.name; });

// Ascending by age, the rows are b (null), c (1), then a and d. Head 2 therefore samples b and c.
// Each column prints on one line: name, dtype, then the sampled values joined by " | ".
TEST(FrameGlimpse, SampledValuesCutByWidth) {
  EXPECT_EQ(render_frame_glimpse("NodeFrame", *people().batch(), view_of(DisplayView::Head, 2, "age", false, 30))
                .expect("renders"),
            "NodeFrame glimpse (rows sampled: 2)\n"
            "  _id          Utf8               b | c\n"
            "  _label       List<Utf8>         [b, a, b] | []\n"
            "  age          Int64              - | 1\n"
            "  bio          Utf8               quiet | -\n");
  // With no rows, each column still gets a line, with "-" in place of values.
  const NodeFrame empty = NodeFrame::from_record_batch(node_batch({})).expect("valid nodes");
  EXPECT_EQ(render_frame_glimpse("NodeFrame", *empty.batch(), view_of(DisplayView::Head, 3)).expect("renders"),
            "NodeFrame glimpse (rows sampled: 0)\n"
            "  _id          Utf8               -\n"
            "  _label       List<Utf8>         -\n");
  // n=9 on 4 rows samples only 4, so the count is capped at the row count.
  EXPECT_EQ(render_frame_glimpse("NodeFrame", *people().batch(), view_of(DisplayView::Head, 9, std::nullopt, false, 20))
                .expect("renders")
                .substr(0, 36),
            "NodeFrame glimpse (rows sampled: 4)\n");
}

TEST(FrameTexts, SchemaAndInfo) {
  // A field is called reserved when it appears in the given reserved list, kReservedEdgeColumns
  // here; the rest are user fields.
  EXPECT_EQ(render_frame_schema("EdgeFrame", *knows().schema(), kReservedEdgeColumns),
            "EdgeFrame schema\n"
            "  _src           Utf8                     nullable reserved\n"
            "  _dst           Utf8                     nullable reserved\n"
            "  _type          Utf8                     nullable reserved\n"
            "  _direction     Int8                     nullable reserved\n"
            "  w              Float64                  nullable user\n");
  // Labels are listed once each in byte order. "Person" and "b" appear twice in the lists but once
  // here.
  EXPECT_EQ(node_frame_info(people()),
            "NodeFrame info\n  rows: 4\n  columns: 4\n  reserved columns: _id, _label\n  labels: Person, a, b\n"
            "  user columns: age, bio\n");
  EXPECT_EQ(edge_frame_info(knows()),
            "EdgeFrame info\n  rows: 3\n  columns: 5\n  unique node ids: 3\n  edge types: cites, knows\n"
            "  user columns: w\n");
}

// All mode joins Types, Attributes and Structure with blank lines. Attributes cover only user
// columns, prefixed "node.". age [3, null, 1, 3] gives non-null 3, null 1 and distinct 2, with
// samples "3 | 1" in first-seen order. bio samples escape the line feed.
TEST(FrameDescribe, EveryMode) {
  EXPECT_EQ(describe_node_frame(people(), DescribeMode::All),
            "Types\n  labels: Person, a, b\n  fields\n"
            "    _id            Utf8\n    _label         List<Utf8>\n    age            Int64\n    bio            Utf8\n"
            "\n"
            "Attributes\n  node\n"
            "    node.age           Int64            non-null=3 null=1 distinct=2 samples=3 | 1\n"
            "    node.bio           Utf8             non-null=3 null=1 distinct=3 samples=likes\\ncats | quiet | "
            "a very long biography\n"
            "\n"
            "Structure\n  rows: 4\n  columns: 4\n  distinct labels: 3\n");
  EXPECT_EQ(describe_edge_frame(knows(), DescribeMode::Structure),
            "Structure\n  rows: 3\n  columns: 5\n  unique node ids: 3\n  edge type count: 2\n");
  // Only the first 35 characters are checked: the section name and the sorted edge types.
  EXPECT_EQ(describe_edge_frame(knows(), DescribeMode::Types).substr(0, 35), "Types\n  edge types: cites, knows\n  ");
  // A frame with only reserved columns has no attributes, which prints as "(none)".
  const NodeFrame bare = NodeFrame::from_record_batch(node_batch({"x"})).expect("valid nodes");
  EXPECT_EQ(describe_node_frame(bare, DescribeMode::Attrs), "Attributes\n  node: (none)\n");
}

TEST(FrameDescribe, ModesAreExactNames) {
  // Mode names match only exactly: lowercase, with no trimming and no prefix matching.
  EXPECT_EQ(parse_describe_mode("structure"), DescribeMode::Structure);
  for (std::string_view mode : {"Types", "structure ", "", "attr", "All"}) {
    EXPECT_EQ(parse_describe_mode(mode), std::nullopt) << mode;
  }
  // The error message echoes the rejected text and lists the four accepted names.
  EXPECT_EQ(unsupported_describe_mode("All"),
            "unsupported describe mode: All; expected one of: all, types, attrs, structure");
}

}  // namespace
}  // namespace quivel::display
