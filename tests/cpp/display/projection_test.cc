/*
 * Checks how a graph is projected into display rows and how slices are chosen. Edges come first in
 * edge order, then isolated nodes in node order. Each row maps column names to cell texts, holds
 * its position, and is flagged as a node row or not. The tests cover promoted attribute columns,
 * head and tail selection, byte-wise sorting with position ties, and the glimpse. sample_graph
 * supplies a multi-label node, missing names and roles, a self loop, a line-feed value and a null
 * weight.
 */
#include "display/projection.h"

#include <gtest/gtest.h>

#include <arrow/api.h>

#include "display_graphs.h"

namespace quivel::display {
namespace {

using namespace quivel::testing;

// Edges e0 a->b (weight 1.5), e1 b->c (weight null), e2 c->c, then isolated nodes x and y.
Weftnet sample_graph() {
  // a has three labels and shows "Person+2", while c has none and shows "-". The weight 10 prints
  // as "10.0". x's name carries a line feed.
  return display_graph(
      {{"_id", texts(R"(["a", "b", "c", "x", "y"])")},
       {"_label", labels(R"([["Person", "Admin", "Staff"], ["Person"], [], ["Thing"], []])")},
       {"name", json(arrow::utf8(), R"(["x1", null, "x3", "line\nfeed", null])")},
       {"role", json(arrow::utf8(), R"(["r1", "r2", null, null, null])")}},
      {{"_src", texts(R"(["a", "b", "c"])")},
       {"_dst", texts(R"(["b", "c", "c"])")},
       {"_type", texts(R"(["KNOWS", "LIKES", "SELF"])")},
       {"_direction", codes("[0, 0, 0]")},
       {"weight", json(arrow::float64(), "[1.5, null, 10]")}});
}

// at() throws when a row lacks the column, so a missing cell fails the test.
std::vector<std::string> column_of(const std::vector<DisplayRow>& rows, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.cells.at(name));
  return out;
}

TEST(ProjectRows, EdgesThenIsolatedNodes) {
  const auto rows = project_rows(sample_graph(), {}).expect("projects");
  ASSERT_EQ(rows.size(), 5u);
  // attrs lists the edge's weight, then the source a's name and role. b's role r2 is not added,
  // because a already supplied role.
  EXPECT_EQ(rows[0].cells, (std::map<std::string, std::string>{{"#", "0"},
                                                               {"kind", "EDGE"},
                                                               {"src", "a"},
                                                               {"rel", "KNOWS"},
                                                               {"dst", "b"},
                                                               {"src_type", "Person+2"},
                                                               {"dst_type", "Person"},
                                                               {"attrs", "weight=1.5, name=x1, role=r1"}}));
  // A node row shows its own id in src, "-" for rel and dst, and its type in src_type. The line
  // feed in its name is escaped.
  EXPECT_EQ(rows[3].cells, (std::map<std::string, std::string>{{"#", "3"},
                                                               {"kind", "NODE"},
                                                               {"src", "x"},
                                                               {"rel", "-"},
                                                               {"dst", "-"},
                                                               {"src_type", "Thing"},
                                                               {"dst_type", "-"},
                                                               {"attrs", "name=line\\nfeed"}}));
  EXPECT_EQ(rows[4].position, 4u);
  EXPECT_TRUE(rows[4].is_node);
  // y has no non-null attributes, so attrs is "-".
  EXPECT_EQ(rows[4].cells.at("attrs"), "-");
  // b has no name: the destination's fills it; the self-loop lists its node once.
  EXPECT_EQ(column_of(rows, "attrs")[1], "role=r2, name=x3");
  EXPECT_EQ(column_of(rows, "attrs")[2], "weight=10.0, name=x3");
  EXPECT_EQ(column_of(rows, "src_type")[1], "Person");
  EXPECT_EQ(column_of(rows, "dst_type")[1], "-");
}

// A promoted column takes the edge value, else the source's, else the destination's. A node row
// uses its own value. A name that exists nowhere gives "-" throughout. Promoted names leave the
// attrs list, so row 0 keeps only role=r1.
TEST(ProjectRows, PromotedValuesComeFromEdgeThenSourceThenDestination) {
  const std::vector<std::string> promoted = {"weight", "name", "missing"};
  const auto rows = project_rows(sample_graph(), promoted).expect("projects");
  EXPECT_EQ(column_of(rows, "weight"), (std::vector<std::string>{"1.5", "-", "10.0", "-", "-"}));
  EXPECT_EQ(column_of(rows, "name"), (std::vector<std::string>{"x1", "x3", "x3", "line\\nfeed", "-"}));
  EXPECT_EQ(column_of(rows, "missing"), (std::vector<std::string>(5, "-")));
  EXPECT_EQ(column_of(rows, "attrs")[0], "role=r1");
}

// No attribute is named src, so the src cell becomes "-". The attrs cell still holds the full
// list.
TEST(ProjectRows, PromotedFixedNameReplacesTheFixedCell) {
  const std::vector<std::string> promoted = {"src", "attrs"};
  const auto rows = project_rows(sample_graph(), promoted).expect("projects");
  EXPECT_EQ(rows[0].cells.at("src"), "-");
  EXPECT_EQ(rows[0].cells.at("attrs"), "weight=1.5, name=x1, role=r1");
}

// Repeated attrs names are kept once, in first order, and unknown names stay. expand_attrs then
// appends weight and name.
TEST(PromotedAttrs, AttrsThenWellKnownColumnsThatExist) {
  DisplayOptions options;
  options.attrs = {"zeta", "role", "zeta"};
  EXPECT_EQ(promoted_attrs(sample_graph(), options), (std::vector<std::string>{"zeta", "role"}));
  options.expand_attrs = true;
  EXPECT_EQ(promoted_attrs(sample_graph(), options), (std::vector<std::string>{"zeta", "role", "weight", "name"}));
}

TEST(NodeType, LabelTexts) {
  const Weftnet graph = sample_graph();
  // A node's type is its first label plus a count of the others. A node with no labels gives "-",
  // and an unknown id gives nullopt.
  EXPECT_EQ(node_type(graph, "a"), "Person+2");
  EXPECT_EQ(node_type(graph, "c"), "-");
  EXPECT_EQ(node_type(graph, "ghost"), std::nullopt);
}

DisplayOptions options_of(DisplayView view, std::uint64_t n, std::optional<std::string> sort_by = std::nullopt) {
  DisplayOptions options;
  options.view = view;
  options.n = n;
  options.sort_by = std::move(sort_by);
  return options;
}

std::vector<std::uint64_t> positions(const std::vector<DisplayRow>& rows) {
  std::vector<std::uint64_t> out;
  for (const auto& row : rows) out.push_back(row.position);
  return out;
}

// head and tail are the expected row positions, and omitted is how many rows fall between them.
struct SelectionCase {
  std::string name;
  DisplayView view;
  std::uint64_t n;
  std::vector<std::uint64_t> head, tail;
  std::uint64_t omitted;
};

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, PicksRows) {
  const auto& c = GetParam();
  const DisplaySlice slice = display_slice(sample_graph(), options_of(c.view, c.n)).expect("slices");
  EXPECT_EQ(positions(slice.head), c.head);
  EXPECT_EQ(positions(slice.tail), c.tail);
  EXPECT_EQ(slice.omitted, c.omitted);
  EXPECT_EQ(slice.order, "StableDerived");
}

// With 5 rows and HeadTail n=3, the tail gets the larger share: head {0} and tail {3, 4}. n=1 uses
// only the tail. n=0 shows nothing and omits all 5. A Tail larger than the row count puts every
// row in the tail.
INSTANTIATE_TEST_SUITE_P(
    Display, Selection,
    ::testing::Values(SelectionCase{"HeadTailAllRows", DisplayView::HeadTail, 5, {0, 1, 2, 3, 4}, {}, 0},
                      SelectionCase{"HeadTailSplit", DisplayView::HeadTail, 3, {0}, {3, 4}, 2},
                      SelectionCase{"HeadTailOneRow", DisplayView::HeadTail, 1, {}, {4}, 4},
                      SelectionCase{"HeadTailNone", DisplayView::HeadTail, 0, {}, {}, 5},
                      SelectionCase{"Head", DisplayView::Head, 2, {0, 1}, {}, 3},
                      SelectionCase{"TailLongerThanRows", DisplayView::Tail, 9, {}, {0, 1, 2, 3, 4}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(DisplaySlice, SortsByteWiseWithPositionTies) {
  // "#" sorts as text: 10 before 2; equal keys keep position order.
  std::vector<std::string> ids;
  // Ids n0 to n10 give 11 isolated node rows with positions 0 to 10.
  for (int row = 0; row < 11; ++row) ids.push_back(std::string("n").append(std::to_string(row)));
  const Weftnet graph = plain_graph(ids, {});
  DisplaySlice slice = display_slice(graph, options_of(DisplayView::Head, 4, "#")).expect("slices");
  EXPECT_EQ(positions(slice.head), (std::vector<std::uint64_t>{0, 1, 10, 2}));
  EXPECT_EQ(slice.order, "Sorted");

  // Node rows have "-" in dst, which sorts before any letter. So rows 3 and 4 lead, followed by b,
  // c, c.
  slice = display_slice(sample_graph(), options_of(DisplayView::Head, 5, "dst")).expect("slices");
  EXPECT_EQ(positions(slice.head), (std::vector<std::uint64_t>{3, 4, 0, 1, 2}));
  // The src_type values are Person+2, Person, -, Thing and -. The two "-" rows keep position
  // order: 2 then 4.
  slice = display_slice(sample_graph(), options_of(DisplayView::Head, 5, "src_type")).expect("slices");
  EXPECT_EQ(positions(slice.head), (std::vector<std::uint64_t>{2, 4, 1, 0, 3}));
}

TEST(DisplaySlice, SortByUnknownNameKeepsOrderButSaysSorted) {
  const DisplaySlice slice = display_slice(sample_graph(), options_of(DisplayView::Head, 5, "nope")).expect("slices");
  EXPECT_EQ(positions(slice.head), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(slice.order, "Sorted");
}

TEST(DisplaySlice, EmptyGraphFitsHeaderNames) {
  const DisplaySlice slice = display_slice(plain_graph({}, {}), options_of(DisplayView::HeadTail, 10)).expect("slices");
  EXPECT_TRUE(slice.head.empty());
  EXPECT_TRUE(slice.tail.empty());
  EXPECT_EQ(slice.omitted, 0u);
  // All 8 fixed columns are present even when there are no rows.
  EXPECT_EQ(slice.columns.size(), 8u);
  EXPECT_EQ(slice.summary.direction, "empty");
}

TEST(DisplaySlice, UnknownAttrIsAColumnOfDashes) {
  DisplayOptions options = options_of(DisplayView::Head, 5);
  options.attrs = {"ghost"};
  const DisplaySlice slice = display_slice(sample_graph(), options).expect("slices");
  // The unknown attribute column sits at index 7, after the seven fixed columns and before attrs.
  EXPECT_EQ(slice.columns[7].name, "ghost");
  EXPECT_EQ(column_of(slice.head, "ghost"), std::vector<std::string>(5, "-"));
}

TEST(DisplayGlimpse, ColumnsOnTheirSide) {
  DisplayOptions options = options_of(DisplayView::Tail, 2);
  options.attrs = {"weight"};
  const GlimpseSummary glimpse = display_glimpse(sample_graph(), options).expect("glimpses");
  EXPECT_EQ(glimpse.rows, 2u);
  // The glimpse has the 8 fixed columns plus the promoted weight, 9 in all. Each column's dtype
  // comes from the source column where one exists.
  ASSERT_EQ(glimpse.columns.size(), 9u);
  EXPECT_EQ(glimpse.columns[0], (GlimpseColumn{"#", "UInt64", {"0", "1"}}));
  EXPECT_EQ(glimpse.columns[7], (GlimpseColumn{"weight", "Float64", {"1.5", "-"}}));
  EXPECT_EQ(column_dtype(sample_graph(), "role"), "Utf8");
  // A name with no source column gets the dtype Utf8.
  EXPECT_EQ(column_dtype(sample_graph(), "ghost"), "Utf8");

  const GlimpseSummary empty = display_glimpse(plain_graph({}, {}), options).expect("glimpses");
  EXPECT_EQ(empty.rows, 0u);
  EXPECT_TRUE(empty.columns[0].values.empty());
}

}  // namespace
}  // namespace quivel::display

namespace quivel::display {
namespace {

// The slice reads only the isolated nodes it shows; whatever rows it picks, they must be the
// projection's own.
TEST(DisplaySlice, ShownRowsMatchTheFullProjection) {
  // Isolated nodes are interleaved with linked ones in node order. The projection still lists the
  // edges a->b and b->c first, then i0 to i3.
  const Weftnet graph = plain_graph({"i0", "a", "i1", "b", "i2", "c", "i3"}, {{"a", "b"}, {"b", "c"}});
  const auto all = project_rows(graph, {}).expect("projects");
  ASSERT_EQ(all.size(), 6u);
  for (DisplayView view : {DisplayView::HeadTail, DisplayView::Head, DisplayView::Tail}) {
    // n runs from 0 to one past the row count, so empty, split and oversized views are all
    // covered. Each shown row's src must match the full projection at its position.
    for (std::uint64_t n = 0; n <= all.size() + 1; ++n) {
      const DisplaySlice slice = display_slice(graph, options_of(view, n)).expect("slices");
      for (const auto* rows : {&slice.head, &slice.tail}) {
        for (const DisplayRow& row : *rows) EXPECT_EQ(row.cells.at("src"), all[row.position].cells.at("src"));
      }
    }
  }
  EXPECT_EQ(column_of(all, "src"), (std::vector<std::string>{"a", "b", "i0", "i1", "i2", "i3"}));
}

}  // namespace
}  // namespace quivel::display
