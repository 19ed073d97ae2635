/*
 * Tests how Weftnet joins a node frame and an edge frame under two numberings. Rows follow the
 * node order. Local indices are handed out in the order that ids first appear while walking the
 * edges, so nodes without edges get a row but no local index. A checked build rejects the first
 * edge whose source or destination has no node row, and an unchecked build keeps such ids as
 * local-only. Endpoint columns must be Utf8, and a copy of a graph must stay usable after the
 * original is destroyed.
 */
#include "core/weftnet.h"

#include <gtest/gtest.h>

#include <arrow/array/array_binary.h>
#include <arrow/record_batch.h>

#include "core/frame_batches.h"
#include "core/result.h"
#include "core/schema.h"

namespace quivel {
namespace {

using testing::edge_batch;
using testing::node_batch;
using Edges = std::vector<std::pair<std::string, std::string>>;
using Ids = std::vector<std::string>;

// Wraps the test frame builders, which take plain id lists and id pairs, and unwraps their
// results.
NodeFrame nodes(const Ids& ids) { return NodeFrame::from_record_batch(node_batch(ids)).expect("test nodes are valid"); }
EdgeFrame edges(const Edges& pairs) {
  return EdgeFrame::from_record_batch(edge_batch(pairs)).expect("test edges are valid");
}

// Walks local indices from 0 up to edges().node_count(), so only ids that appear in some edge are
// listed; the NodesWithoutEdges case expects an empty list.
Ids local_ids(const Weftnet& graph) {
  Ids ids;
  for (std::uint32_t local = 0; local < graph.edges().node_count(); ++local) {
    ids.emplace_back(graph.local_to_id(local));
  }
  return ids;
}

// One numbering scenario; local_to_id is the expected id for each local index, in order.
struct NumberingCase {
  std::string name;
  Ids nodes;
  Edges edges;
  Ids local_to_id;
};

class WeftnetNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(WeftnetNumbering, JoinsRowsAndLocalIndices) {
  const auto& c = GetParam();
  const auto graph = Weftnet::make(nodes(c.nodes), edges(c.edges));
  ASSERT_TRUE(graph.ok()) << graph.error().message();
  EXPECT_EQ(graph->node_count(), c.nodes.size());
  EXPECT_EQ(graph->edge_count(), c.edges.size());
  EXPECT_EQ(local_ids(*graph), c.local_to_id);
  // Row numbers and ids must map both ways for every node.
  for (std::uint32_t row = 0; row < c.nodes.size(); ++row) {
    EXPECT_EQ(graph->row_to_id(row), c.nodes[row]);
    EXPECT_EQ(graph->id_to_row(c.nodes[row]), row);
  }
  for (std::uint32_t local = 0; local < c.local_to_id.size(); ++local) {
    EXPECT_EQ(graph->id_to_local(c.local_to_id[local]), local);
  }
  // No schema was passed to make, so the graph reports a null schema.
  EXPECT_EQ(graph->schema(), nullptr);
}

// FirstAppearance: the edges w->u, u->v number w as 0, u as 1, v as 2. SelfLoopOnce: b->b gives b
// local 0 only once, then b->a gives a local 1.
INSTANTIATE_TEST_SUITE_P(Core, WeftnetNumbering,
                         ::testing::Values(NumberingCase{"Empty", {}, {}, {}},
                                           NumberingCase{"NodesWithoutEdges", {"a", "b"}, {}, {}},
                                           NumberingCase{"Chain", {"u", "v", "w"}, {{"u", "v"}, {"v", "w"}}, {"u", "v", "w"}},
                                           NumberingCase{"FirstAppearance", {"u", "v", "w"}, {{"w", "u"}, {"u", "v"}},
                                                         {"w", "u", "v"}},
                                           NumberingCase{"SelfLoopOnce", {"a", "b"}, {{"b", "b"}, {"b", "a"}}, {"b", "a"}}),
                         [](const auto& info) { return info.param.name; });

// lone keeps row 1 from the node order but, touching no edge, has no local index; zed is in
// neither frame and gets neither.
TEST(Weftnet, IsolatedNodeHasRowButNoLocalIndex) {
  const Weftnet graph = Weftnet::make(nodes({"a", "lone", "b"}), edges({{"a", "b"}})).expect("valid graph");
  EXPECT_EQ(graph.id_to_row("lone"), 1u);
  EXPECT_EQ(graph.id_to_local("lone"), std::nullopt);
  EXPECT_EQ(graph.id_to_row("zed"), std::nullopt);
  EXPECT_EQ(graph.id_to_local("zed"), std::nullopt);
}

struct DanglingCase {
  std::string name;
  Edges edges;
  std::string message;
};

class WeftnetDangling : public ::testing::TestWithParam<DanglingCase> {};

// The expected messages show which edge is reported: the first row with any missing end, with both
// ends printed.
TEST_P(WeftnetDangling, ReportsFirstOffendingRowWithBothEnds) {
  const auto graph = Weftnet::make(nodes({"a", "b", "c"}), edges(GetParam().edges));
  ASSERT_FALSE(graph.ok());
  EXPECT_EQ(graph.error().message(), GetParam().message);
}

// LaterRowWithEarlierId reports c -> y from row 1, not y -> x from row 2. OnlyDestinationMissing
// reports b -> y even though a later row lacks its source.
INSTANTIATE_TEST_SUITE_P(
    Core, WeftnetDangling,
    ::testing::Values(DanglingCase{"MissingSource", {{"a", "b"}, {"x", "c"}}, "dangling edge: x -> c"},
                      DanglingCase{"OnlyDestinationMissing", {{"a", "b"}, {"b", "y"}, {"x", "a"}}, "dangling edge: b -> y"},
                      DanglingCase{"LaterRowWithEarlierId", {{"a", "b"}, {"c", "y"}, {"y", "x"}}, "dangling edge: c -> y"},
                      DanglingCase{"BothMissing", {{"p", "q"}}, "dangling edge: p -> q"}),
    [](const auto& info) { return info.param.name; });

// make_unchecked builds without the endpoint check, so ghost gets local 1 after a but no row;
// validate_edge_endpoints later finds the same dangling edge.
TEST(Weftnet, UncheckedKeepsDanglingIdAsLocalOnly) {
  const Weftnet graph = Weftnet::make_unchecked(nodes({"a"}), edges({{"a", "ghost"}}));
  EXPECT_EQ(graph.id_to_local("ghost"), 1u);
  EXPECT_EQ(graph.id_to_row("ghost"), std::nullopt);
  EXPECT_EQ(graph.validate_edge_endpoints().error().message(), "dangling edge: a -> ghost");
}

// _src is looked up and reported by name when the edge schema lacks it.
TEST(Weftnet, EndpointColumnsMustBeUtf8) {
  const auto no_src = EdgeFrame::empty(arrow::schema({arrow::field("_dst", arrow::utf8())})).expect("empty frame");
  EXPECT_EQ(Weftnet::make(nodes({}), no_src).error().message(), "missing reserved column: _src");

  const auto large_dst = EdgeFrame::empty(arrow::schema({arrow::field("_src", arrow::utf8()),
                                                         arrow::field("_dst", arrow::large_utf8())}))
                             .expect("empty frame");
  // A large_utf8 _dst is refused even though its text is the same kind of data.
  EXPECT_EQ(Weftnet::make(nodes({}), large_dst).error().message(),
            "reserved column has wrong type: _dst, expected Utf8, got non-Utf8 array");
  // edge_string_column hands back the frame's own _src column pointer.
  EXPECT_EQ(edge_string_column(large_dst, "_src").value(), large_dst.column("_src"));
}

// The copy must answer every lookup after the original is destroyed, and it shares the same schema
// pointer.
TEST(Weftnet, CopyOutlivesOriginalAndCarriesSchema) {
  auto schema = std::make_shared<Schema>();
  schema->namespaces.emplace("ex", "http://example.org/");
  auto original =
      std::make_unique<Weftnet>(Weftnet::make(nodes({"a", "b"}), edges({{"a", "b"}}), schema).expect("valid graph"));
  EXPECT_EQ(original->edges().in_degree(1), 1u);
  const Weftnet copy = *original;
  original.reset();
  EXPECT_EQ(copy.schema(), schema);
  EXPECT_EQ(copy.row_to_id(1), "b");
  EXPECT_EQ(copy.local_to_id(0), "a");
  EXPECT_EQ(copy.id_to_local("b"), 1u);
  // The copy starts with in_csr_built false, yet in_degree still answers 1 for node b.
  EXPECT_FALSE(copy.edges().in_csr_built());
  EXPECT_EQ(copy.edges().in_degree(1), 1u);
}

}  // namespace
}  // namespace quivel
