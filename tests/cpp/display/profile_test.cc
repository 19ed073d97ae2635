/*
 * Checks the graph profile functions. These are: the direction label read from _direction codes,
 * graph_info counts and sorted name lists, isolated node ids, the schema summary, per-column
 * attribute stats, and node label collection. Graphs come from the shared display_graph and
 * plain_graph helpers, plus two local builders. profiled_graph packs in repeated edges, a self
 * loop, an isolated node and mixed-case labels so several counts can be checked at once.
 */
#include "display/profile.h"

#include <gtest/gtest.h>

#include <arrow/api.h>

#include "display_graphs.h"

namespace quivel::display {
namespace {

using namespace quivel::testing;

Weftnet graph_with_codes(const std::string& codes_json, std::size_t edge_count) {
  // Builds edge_count copies of a->b. _src, _dst and _type come from edge_batch, and only
  // _direction is swapped for the given codes.
  std::vector<std::pair<std::string, std::string>> pairs(edge_count, {"a", "b"});
  auto edge_columns = edge_batch(pairs)->columns();
  return display_graph({{"_id", texts(R"(["a", "b"])")}, {"_label", labels("[[], []]")}},
                       {{"_src", edge_columns[0]}, {"_dst", edge_columns[1]}, {"_type", edge_columns[2]},
                        {"_direction", codes(codes_json)}});
}

// codes is the JSON list of direction codes, and edges is how many a->b edges carry them.
struct DirectionCase {
  std::string name;
  std::string codes;
  std::size_t edges;
  std::string direction;
};

class DirectionLabel : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(DirectionLabel, FromCodes) {
  const auto& c = GetParam();
  EXPECT_EQ(graph_summary(graph_with_codes(c.codes, c.edges)).direction, c.direction);
}

// No edges reads "empty". Any mix of codes 0, 1 and 2 reads "directed", only 3 reads "undirected",
// and 1 together with 3 reads "mixed".
INSTANTIATE_TEST_SUITE_P(Display, DirectionLabel,
                         ::testing::Values(DirectionCase{"Empty", "[]", 0, "empty"},
                                           DirectionCase{"OutAndBoth", "[0, 2]", 2, "directed"},
                                           DirectionCase{"InOnly", "[1]", 1, "directed"},
                                           DirectionCase{"NoneOnly", "[3, 3]", 2, "undirected"},
                                           DirectionCase{"InAndNone", "[1, 3]", 2, "mixed"}),
                         [](const auto& info) { return info.param.name; });

TEST(GraphSummary, DirectionUnknownWithoutTheColumn) {
  // Tables always carry `_direction`; a graph made without checks can lack it.
  auto edge_columns = edge_batch({})->columns();
  // from_valid_batch and make_unchecked let a frame without _direction reach graph_summary, which
  // then reports "unknown".
  EdgeFrame edges = EdgeFrame::from_valid_batch(
      batch({{"_src", edge_columns[0]}, {"_dst", edge_columns[1]}, {"_type", edge_columns[2]}}));
  EXPECT_EQ(graph_summary(Weftnet::make_unchecked(nodes({}), std::move(edges))).direction, "unknown");
}

// a->b appears three times (two KNOWS, one LIKES). b->b is a self loop and c->a closes a cycle.
// lone has no edges. The labels mix case, and note repeats "x\ny".
Weftnet profiled_graph() {
  return display_graph(
      {{"_id", texts(R"(["a", "b", "lone", "c"])")},
       {"_label", labels(R"([["person", "Admin"], ["person"], ["Zed"], []])")},
       {"age", json(arrow::int64(), "[1, 1, null, 2]")}},
      {{"_src", texts(R"(["a", "a", "a", "b", "c"])")},
       {"_dst", texts(R"(["b", "b", "b", "b", "a"])")},
       {"_type", texts(R"(["KNOWS", "KNOWS", "LIKES", "KNOWS", "KNOWS"])")},
       {"_direction", codes("[0, 0, 0, 0, 0]")},
       {"note", json(arrow::utf8(), R"(["x\ny", null, "z", "x\ny", "w"])")}});
}

TEST(GraphInfo, CountsAndLists) {
  const GraphInfo info = graph_info(profiled_graph());
  // The 6 is the 5 edges plus the 1 isolated node, counted as rows.
  EXPECT_EQ(info.summary, (GraphSummary{"directed", 6, 4, 5, 1, 3, 2}));
  // Byte order puts uppercase before lowercase: "Admin", "Zed", "person".
  EXPECT_EQ(info.node_labels, (std::vector<std::string>{"Admin", "Zed", "person"}));
  EXPECT_EQ(info.edge_types, (std::vector<std::string>{"KNOWS", "LIKES"}));
  EXPECT_EQ(info.node_attrs, (std::vector<std::string>{"age"}));
  EXPECT_EQ(info.edge_attrs, (std::vector<std::string>{"note"}));
  EXPECT_EQ(info.self_loops, 1u);
  // Only (a, b, KNOWS) repeats. (a, b, LIKES) has a different type, so the type is part of the
  // key.
  EXPECT_EQ(info.multi_edge_keys, 1u);
  EXPECT_FALSE(info.schema_declared);
}

TEST(GraphProfile, IsolatedNodesInNodeOrder) {
  const Weftnet graph = plain_graph({"x", "a", "y", "b"}, {{"a", "b"}});
  // Ids come back in node-frame order, not sorted. x and y are the nodes with no edge.
  EXPECT_EQ(isolated_node_ids(graph), (std::vector<std::string_view>{"x", "y"}));
}

TEST(SchemaSummary, ListsEveryFieldOfAnEmptyGraph) {
  const SchemaSummary summary = schema_summary(plain_graph({}, {}));
  EXPECT_TRUE(summary.node_labels.empty());
  // Every reserved field reports as nullable and reserved even when there are no rows.
  EXPECT_EQ(summary.node_fields, (std::vector<SchemaFieldSummary>{{"_id", "Utf8", true, true},
                                                                  {"_label", "List<Utf8>", true, true}}));
  ASSERT_EQ(summary.edge_fields.size(), 4u);
  EXPECT_EQ(summary.edge_fields[3], (SchemaFieldSummary{"_direction", "Int8", true, true}));
}

TEST(AttrStats, CountsSamplesAndDistinctTexts) {
  const AttrStatsSummary stats = attr_stats_summary(profiled_graph());
  ASSERT_EQ(stats.node.size(), 1u);
  // The fields read: name, dtype, samples, non-null, null, distinct. For [1, 1, null, 2], samples
  // are the distinct values in first-seen order.
  EXPECT_EQ(stats.node[0], (AttributeStats{"node.age", "Int64", {"1", "2"}, 3, 1, 2}));
  ASSERT_EQ(stats.edge.size(), 1u);
  // The samples keep the raw line feed. "x\ny" appears twice, so distinct is 3 of the 4 non-null
  // values.
  EXPECT_EQ(stats.edge[0], (AttributeStats{"edge.note", "Utf8", {"x\ny", "z", "w"}, 4, 1, 3}));
}

TEST(AttrStats, ColumnOfNullsAndTheFirstThreeSamples) {
  // An all-null column has no samples and zero distinct values.
  EXPECT_EQ(column_stats("node.n", *json(arrow::int64(), "[null, null]"), LineFeeds::Keep),
            (AttributeStats{"node.n", "Int64", {}, 0, 2, 0}));
  // Samples stop at three distinct values, but distinct still counts all four (1, 2, 3, 4).
  EXPECT_EQ(column_stats("edge.v", *json(arrow::int64(), "[1, 1, null, 2, 3, 4]"), LineFeeds::Keep),
            (AttributeStats{"edge.v", "Int64", {"1", "2", "3"}, 5, 1, 4}));
}

TEST(AttrStats, OnlyReservedColumnsGiveEmptyLists) {
  const AttrStatsSummary stats = attr_stats_summary(plain_graph({"a"}, {}));
  EXPECT_TRUE(stats.node.empty());
  EXPECT_TRUE(stats.edge.empty());
}

}  // namespace
}  // namespace quivel::display

namespace quivel::display {
namespace {

TEST(AttrStats, DistinctTextsOfFloatsAndEscapedStrings) {
  // Values are compared by their text. The two NaNs match, while 0.0 and -0.0 differ, giving 4
  // distinct; the samples are the first three.
  EXPECT_EQ(column_stats("edge.f", *testing::json(arrow::float64(), "[NaN, 0.0, -0.0, 1, NaN, 1]"), LineFeeds::Keep),
            (AttributeStats{"edge.f", "Float64", {"NaN", "0.0", "-0.0"}, 6, 0, 4}));
  // Escaped, a line feed and a written backslash-n read the same.
  const auto texts = testing::json(arrow::utf8(), R"(["a\nb", "a\\nb", "c"])");
  // Escape turns the real line feed into backslash-n, so both strings read the same and distinct
  // drops to 2.
  EXPECT_EQ(column_stats("node.s", *texts, LineFeeds::Escape),
            (AttributeStats{"node.s", "Utf8", {"a\\nb", "c"}, 3, 0, 2}));
  EXPECT_EQ(column_stats("node.s", *texts, LineFeeds::Keep),
            (AttributeStats{"node.s", "Utf8", {"a\nb", "a\\nb", "c"}, 3, 0, 3}));
  // Dates are sampled and counted by their date text.
  EXPECT_EQ(column_stats("node.d", *testing::json(arrow::date32(), "[1, 1, null, 2]"), LineFeeds::Keep),
            (AttributeStats{"node.d", "Date32", {"1970-01-02", "1970-01-03"}, 3, 1, 2}));
}

}  // namespace
}  // namespace quivel::display

namespace quivel::display {
namespace {

TEST(GraphInfo, MultiEdgeKeysCountEachRepeatedTripleOnce) {
  const Weftnet graph =
      testing::plain_graph({"a", "b"}, {{"a", "b"}, {"b", "a"}, {"a", "b"}, {"a", "a"}, {"b", "a"}, {"a", "b"}});
  const GraphInfo info = graph_info(graph);
  EXPECT_EQ(info.multi_edge_keys, 2u);
  EXPECT_EQ(info.self_loops, 1u);
}

}  // namespace
}  // namespace quivel::display

namespace quivel::display {
namespace {

TEST(GraphProfile, LabelsOnceEachEmptyOneIncluded) {
  const NodeFrame nodes = NodeFrame::from_record_batch(
                              testing::batch({{"_id", testing::texts(R"(["a", "b", "c"])")},
                                              {"_label", testing::labels(R"([["", "b"], ["b", ""], ["a"]])")}}))
                              .expect("valid nodes");
  const Weftnet graph = Weftnet::make(nodes, testing::edges({})).expect("valid graph");
  // Each label appears once, and the empty string is a label like any other. std::less<> gives the
  // set a transparent comparator.
  EXPECT_EQ(collect_node_labels(graph), (std::set<std::string, std::less<>>{"", "a", "b"}));
}

}  // namespace
}  // namespace quivel::display
