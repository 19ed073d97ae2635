/*
 * Checks how a Weftnet graph renders as text. Each edge is a row, followed by one row per isolated
 * node, with fixed columns, promoted attribute columns and an attrs list. The tests also cover
 * head and tail views, sorting with a narrow width, raw slice rendering, info and schema texts,
 * glimpse, and describe with structure statistics. small_graph gives two KNOWS edges with
 * direction codes 0 and 3, which read as mixed, plus the isolated node z.
 */
#include "display/graph_text.h"

#include <gtest/gtest.h>

#include <arrow/api.h>

#include "display/profile.h"
#include "display_graphs.h"

namespace quivel::display {
namespace {

using namespace quivel::testing;

// a -KNOWS-> b, b -KNOWS-> c, then the isolated node z.
Weftnet small_graph() {
  // b has two labels and shows as "Person+1": its first label plus the count of the rest. c has
  // none and shows "-".
  return display_graph({{"_id", texts(R"(["a", "b", "c", "z"])")},
                        {"_label", labels(R"([["Person"], ["Person", "Admin"], [], ["Thing"]])")},
                        {"name", json(arrow::utf8(), R"(["Ann", "Bob", null, "Zed"])")}},
                       {{"_src", texts(R"(["a", "b"])")},
                        {"_dst", texts(R"(["b", "c"])")},
                        {"_type", texts(R"(["KNOWS", "KNOWS"])")},
                        {"_direction", codes("[0, 3]")},
                        {"weight", json(arrow::float64(), "[0.5, null]")}});
}

// Builds the options for one view and row count, leaving the other fields at their defaults.
DisplayOptions options_of(DisplayView view, std::uint64_t n) {
  DisplayOptions options;
  options.view = view;
  options.n = n;
  return options;
}

// rows=3 is the 2 edges plus the isolated z. Each attrs cell lists the edge's values, then the
// source node's, skipping nulls. On row 1 the null weight and c's null name drop out, leaving
// name=Bob. Row 0 lists Ann but not b's Bob, because the source's name fills that slot first.
TEST(GraphText, Repr) {
  EXPECT_EQ(graph_repr(small_graph()),
            "Weftnet(rows=3, nodes=4, edges=2, isolated=1, order=StableDerived)\n"
            "#  kind src rel   dst src_type dst_type attrs                \n"
            "-- ---- --- ----- --- -------- -------- -------------------- \n"
            "0  EDGE a   KNOWS b   Person   Person+1 weight=0.5, name=Ann \n"
            "1  EDGE b   KNOWS c   Person+1 -        name=Bob             \n"
            "2  NODE z   -     -   Thing    -        name=Zed             \n");
}

TEST(GraphText, ReprOfADisplayError) {
  // A failed slice renders as a placeholder title carrying the error message instead of a table.
  EXPECT_EQ(repr_of_slice(WNError(WNError::ColumnNotFound{"x"})), "Weftnet(<display error: column not found: x>)");
}

// The promoted name gets its own column just before attrs and is removed from the attrs list, so
// z's attrs becomes "-". Tail 1 keeps only the last row, with the omission line above it.
TEST(GraphText, TailWithPromotedAttrsAndOmission) {
  DisplayOptions options = options_of(DisplayView::Tail, 1);
  options.attrs = {"name"};
  EXPECT_EQ(render_graph_view(small_graph(), options).expect("renders"),
            "Weftnet(rows=3, nodes=4, edges=2, isolated=1, order=StableDerived)\n"
            "#  kind src rel dst src_type dst_type name   attrs        \n"
            "-- ---- --- --- --- -------- -------- ------ ------------ \n"
            "... 2 rows omitted ...\n"
            "2  NODE z   -   -   Thing    -        Zed    -            \n");
}

// Sorted by src the rows are a, b, z. n=0 shows one row from the head and puts the omission line
// after it. At width 30, kind, src_type and dst_type are absent, and the attrs cell is cut with
// the marker.
TEST(GraphText, ZeroRowsMeanOneAndSortedOrder) {
  DisplayOptions options = options_of(DisplayView::Head, 0);
  options.sort_by = "src";
  options.width = 30;
  EXPECT_EQ(render_graph_view(small_graph(), options).expect("renders"),
            "Weftnet(rows=3, nodes=4, edges=2, isolated=1, order=Sorted)\n"
            "#  src rel   dst attrs        \n"
            "-- --- ----- --- ------------ \n"
            "0  a   KNOWS b   weight=0.5," "\xE2\x80\xA6" " \n"
            "... 2 rows omitted ...\n");
}

// The column width follows the header name rather than the declared width of 2. The row has no x
// cell, so that column prints blank instead of "-". Summary counts left at zero print as zero.
TEST(GraphText, NameWiderThanItsCells) {
  DisplaySlice slice;
  slice.order = "StableDerived";
  slice.columns = {{"r\xC3\xA9le", 2}, {"x", 1}};
  slice.head = {DisplayRow{0, {{"r\xC3\xA9le", "ab"}}, false}};
  slice.summary.rows = 1;
  EXPECT_EQ(render_display_slice(slice),
            "Weftnet(rows=1, nodes=0, edges=0, isolated=0, order=StableDerived)\n"
            "r\xC3\xA9le  x \n"
            "----- - \n"
            "ab    \x20 \n");
  // With no columns, the header, the rule and the single default row each render as an empty line.
  EXPECT_EQ(render_display_slice(DisplaySlice{"Sorted", {}, {DisplayRow{}}, {}, {}, 0}),
            "Weftnet(rows=0, nodes=0, edges=0, isolated=0, order=Sorted)\n\n\n\n");
}

TEST(GraphText, InfoAndSchema) {
  // Labels are sorted byte-wise. Direction codes 0 and 3 together read as "mixed".
  EXPECT_EQ(render_graph_info(graph_info(small_graph())),
            "Graph info\n  nodes: 4\n  edges: 2\n  isolated nodes: 1\n  directedness: mixed\n  self loops: 0\n"
            "  multi-edge keys: 0\n  schema: observed\n\n"
            "Node labels: Admin, Person, Thing\nEdge types: KNOWS\nNode attrs: name\nEdge attrs: weight\n");
  // An empty graph still lists every reserved field, and labels and types print "(none)".
  EXPECT_EQ(render_graph_schema(schema_summary(plain_graph({}, {}))),
            "Schema (observed)\nNode labels: (none)\nEdge types: (none)\n\n"
            "Node fields\n"
            "  _id            Utf8               nullable reserved\n"
            "  _label         List<Utf8>         nullable reserved\n"
            "\nEdge fields\n"
            "  _src           Utf8               nullable reserved\n"
            "  _dst           Utf8               nullable reserved\n"
            "  _type          Utf8               nullable reserved\n"
            "  _direction     Int8               nullable reserved\n");
  // A default GraphInfo with only schema_declared set prints "declared" instead of "observed".
  GraphInfo declared;
  declared.schema_declared = true;
  EXPECT_NE(render_graph_info(declared).find("  schema: declared\n\n"), std::string::npos);
}

TEST(GraphText, Glimpse) {
  // expand_attrs promotes weight and name into their own columns, which leaves both attrs cells
  // "-".
  DisplayOptions options = options_of(DisplayView::Head, 2);
  options.expand_attrs = true;
  EXPECT_EQ(render_graph_glimpse(small_graph(), options).expect("renders"),
            "Glimpse (rows sampled: 2)\n"
            "  #            UInt64             0 | 1\n"
            "  kind         Utf8               EDGE | EDGE\n"
            "  src          Utf8               a | b\n"
            "  rel          Utf8               KNOWS | KNOWS\n"
            "  dst          Utf8               b | c\n"
            "  src_type     Utf8               Person | Person+1\n"
            "  dst_type     Utf8               Person+1 | -\n"
            "  weight       Float64            0.5 | -\n"
            "  name         Utf8               Ann | Bob\n"
            "  attrs        Utf8               - | -\n");
}

TEST(GraphText, DescribeEveryMode) {
  // With 4 nodes and 2 edges, density is 2/(4*3) = 0.1667 and mean out- and in-degree are 2/4 =
  // 0.50. Total degrees are 1, 2, 1 and 0, so the median is 1.00 and the max is 2. The components
  // are {a, b, c} and {z}, so the largest share is 3/4 = 75%.
  EXPECT_EQ(describe_graph(small_graph(), DescribeMode::All).expect("describes"),
            "Types\n  node labels: Admin, Person, Thing\n  edge types: KNOWS\n"
            "\n"
            "Attributes\n  node\n"
            "    node.name          Utf8             non-null=3 null=1 distinct=3 samples=Ann | Bob | Zed\n"
            "  edge\n"
            "    edge.weight        Float64          non-null=1 null=1 distinct=1 samples=0.5\n"
            "\n"
            "Structure\n  density: 0.1667\n  average out-degree: 0.50\n  average in-degree: 0.50\n"
            "  median degree: 1.00\n  max degree: 2\n  connected components: 2\n  largest component share: 75.00%\n");
  // Only reserved columns means both the node and edge attribute lists are "(none)".
  EXPECT_EQ(describe_graph(plain_graph({"a"}, {}), DescribeMode::Attrs).expect("describes"),
            "Attributes\n  node: (none)\n  edge: (none)\n");
}

TEST(GraphText, TwoDecimalsRoundTiesToEven) {
  // Eight nodes and one edge: mean degrees of exactly 1/8 print as 0.12, as Python's
  // format(0.125, ".2f") does.
  const std::string text =
      describe_graph(plain_graph({"a", "b", "c", "d", "e", "f", "g", "h"}, {{"a", "b"}}), DescribeMode::Structure)
          .expect("describes");
  // Density is 1/(8*7) ≈ 0.0179. The degrees are 1, 1 and six zeros, so the median is 0.00. a-b
  // plus six single nodes makes 7 components, and the largest holds 2/8 = 25%.
  EXPECT_EQ(text,
            "Structure\n  density: 0.0179\n  average out-degree: 0.12\n  average in-degree: 0.12\n"
            "  median degree: 0.00\n  max degree: 1\n  connected components: 7\n  largest component share: 25.00%\n");
}

}  // namespace
}  // namespace quivel::display
