/*
 * Tests a mutable wrapper around the immutable Weftnet graph. Each test builds it from a fixed
 * five-node, four-edge graph, applies edits (adding, deleting and updating nodes and edges), then
 * calls freeze() and compares the resulting node order and edge (src, dst) order with
 * expectations. A table of EditCase entries drives one parameterized test. Separate tests cover
 * the pending edge buffer flushing into frozen chunks at kMaxPending, compact() rebuilding the
 * base CSR index, chunk rebuilds when a node is deleted, and three reader threads taking snapshots
 * while one thread edits.
 */
#include "core/graph/mutable_weftnet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <span>
#include <thread>

#include <arrow/array/array_binary.h>
#include <arrow/array/array_primitive.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/table/frame_batches.h"
#include "core/base/result.h"
#include "core/schema/schema.h"
#include "core/graph/weftnet.h"

namespace quivel {
namespace {

using testing::edge_batch;
using testing::edges;
using testing::nodes;
using Edges = std::vector<std::pair<std::string, std::string>>;
using Ids = std::vector<std::string>;

// Builds a one-row EdgeFrame, the shape that add_edge_row and update_edge_row demand; a frame with
// two rows is refused with an error.
EdgeFrame edge_row(const std::string& src, const std::string& dst) { return edges({{src, dst}}); }

// Nodes a..e (e without edges); edges 0: a->b, 1: b->c, 2: c->d, 3: a->c.
const Ids kNodes = {"a", "b", "c", "d", "e"};
// The numbers 0 to 3 that delete_edge and update_edge take in the cases below are positions in
// this list, so edge 2 is c->d.
const Edges kEdges = {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"a", "c"}};

// Each call builds a new graph, so every test and every edit case starts from the same state.
Weftnet base_graph() { return Weftnet::make(nodes(kNodes), edges(kEdges)).expect("test graph is valid"); }
std::unique_ptr<MutableWeftnet> mutable_graph() { return MutableWeftnet::from_weftnet(base_graph()); }

// Reads ids in row order 0..node_count-1, so the result shows where an edit placed a node, for
// example an updated node moved after e.
Ids node_ids(const Weftnet& graph) {
  Ids ids;
  for (std::uint32_t row = 0; row < graph.node_count(); ++row) ids.emplace_back(graph.row_to_id(row));
  return ids;
}

// Pairs are taken row by row from the _src and _dst string columns, so they keep the frozen
// table's edge order, which several expectations depend on.
Edges edge_pairs(const EdgeFrame& table) {
  const auto src = edge_string_column(table, "_src").expect("edge tables have _src");
  const auto dst = edge_string_column(table, "_dst").expect("edge tables have _dst");
  Edges pairs;
  for (std::int64_t row = 0; row < src->length(); ++row) pairs.emplace_back(src->GetString(row), dst->GetString(row));
  return pairs;
}

// The pairs of an outgoing index whose node numbers are all base edge numbering, in index order.
Edges index_pairs(const CsrIndex& index, const EdgeFrame& base) {
  // Walks sources in index numbering order and each source's neighbors in the order the index
  // stores them.
  Edges pairs;
  for (std::uint32_t source = 0; source < index.node_count(); ++source) {
    for (const std::uint32_t target : index.neighbors_of(source)) {
      // Both source and target are mapped through the base edge frame's numbering, so this only
      // works for an index built on that same numbering.
      pairs.emplace_back(base.node_id_at(source), base.node_id_at(target));
    }
  }
  return pairs;
}

// Builds the _id and _label columns by pasting the arguments into JSON text, so an id or label
// must not contain a quote.
NodeFrame labelled_node(const std::string& id, const std::string& label) {
  return NodeFrame::from_record_batch(testing::batch({{"_id", testing::texts("[\"" + id + "\"]")},
                                                      {"_label", testing::labels("[[\"" + label + "\"]]")}}))
      .expect("test node is valid");
}

// An edge row whose table has a user column the base edge table lacks.
EdgeFrame row_with_extra_column() {
  auto batch = edge_batch({{"a", "b"}});
  // Inserting int64 column w at position 4 with value 1 makes this row's schema differ from the
  // base edge schema, which is what the schema-mismatch cases rely on.
  batch = batch->AddColumn(4, arrow::field("w", arrow::int64()), testing::json(arrow::int64(), "[1]")).ValueOrDie();
  return EdgeFrame::from_record_batch(batch).expect("test edge is valid");
}

// Each case runs edit on a fresh mutable_graph. error holds the exact expected message. When an
// edit fails, nodes and edges still describe the frozen graph, so failing cases that expect kNodes
// and kEdges also check that the failed call changed nothing.
struct EditCase {
  std::string name;
  std::function<Result<void>(MutableWeftnet&)> edit;
  std::string error;  // empty for success
  Ids nodes;          // of the frozen graph afterwards
  Edges edges;
};

std::vector<EditCase> edit_cases() {
  const Result<void> ok;
  // Note in the expectations that update_node moves the node to the end of the node order, and
  // that a new id drops every edge of the old one; replacing a with z removes a->b and a->c,
  // leaving b->c and c->d. update_edge likewise moves the edge to the end.
  return {
      {"AddNodeAppendsAfterLiveNodes", [](MutableWeftnet& g) { return g.add_node(nodes({"f"})); }, "",
       {"a", "b", "c", "d", "e", "f"}, kEdges},
      {"AddNodeNeedsOneRow", [](MutableWeftnet& g) { return g.add_node(nodes({"f", "g"})); },
       "invalid config: add_node requires exactly one row", kNodes, kEdges},
      {"AddNodesBatchEmptyChangesNothing", [](MutableWeftnet& g) { return g.add_nodes_batch(nodes({})); }, "", kNodes,
       kEdges},
      {"AddNodesBatchRefusesLiveId", [](MutableWeftnet& g) { return g.add_nodes_batch(nodes({"f", "a"})); },
       "duplicate node id: a", kNodes, kEdges},
      {"DeleteNodeDropsItsEdges", [](MutableWeftnet& g) { return g.delete_node("c"); }, "", {"a", "b", "d", "e"},
       {{"a", "b"}}},
      {"DeleteNodeUnknown", [](MutableWeftnet& g) { return g.delete_node("z"); }, "node not found: z", kNodes, kEdges},
      {"DeleteNodeTwice",
       [](MutableWeftnet& g) {
         // The first delete must succeed so that the returned second delete is the call being
         // tested.
         g.delete_node("e").expect("e is live");
         return g.delete_node("e");
       },
       "node not found: e", {"a", "b", "c", "d"}, kEdges},
      {"DeletedNodeAddedAgainHasNoEdges",
       [](MutableWeftnet& g) {
         // Deleting c removes b->c, c->d and a->c. Re-adding c appends it after e with no edges,
         // so only a->b survives.
         g.delete_node("c").expect("c is live");
         return g.add_node(nodes({"c"}));
       },
       "", {"a", "b", "d", "e", "c"}, {{"a", "b"}}},
      {"UpdateNodeSameIdKeepsEdges", [](MutableWeftnet& g) { return g.update_node("a", labelled_node("a", "X")); }, "",
       {"b", "c", "d", "e", "a"}, kEdges},
      {"UpdateNodeNewIdDropsEdges", [](MutableWeftnet& g) { return g.update_node("a", nodes({"z"})); }, "",
       {"b", "c", "d", "e", "z"}, {{"b", "c"}, {"c", "d"}}},
      {"UpdateNodeOntoLiveIdFails", [](MutableWeftnet& g) { return g.update_node("a", nodes({"b"})); },
       "duplicate node id: b", kNodes, kEdges},
      {"UpdateNodeNeedsOneRow", [](MutableWeftnet& g) { return g.update_node("a", nodes({})); },
       "invalid config: update_node requires exactly one replacement row", kNodes, kEdges},
      {"UpdateNodeUnknown", [](MutableWeftnet& g) { return g.update_node("z", nodes({"y"})); }, "node not found: z",
       kNodes, kEdges},
      {"AddedEdgesFollowBaseEdgesInOrder",
       [](MutableWeftnet& g) {
         // Added edges follow the four base edges in call order, and a self-loop such as a->a is
         // accepted.
         g.add_edge_row(edge_row("e", "a")).expect("endpoints are live");
         g.add_edge_row(edge_row("d", "e")).expect("endpoints are live");
         return g.add_edge_row(edge_row("a", "a"));
       },
       "", kNodes, {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"a", "c"}, {"e", "a"}, {"d", "e"}, {"a", "a"}}},
      {"AddEdgeToDeletedNodeFails",
       [](MutableWeftnet& g) {
         g.delete_node("e").expect("e is live");
         return g.add_edge_row(edge_row("a", "e"));
       },
       "node not found: e", {"a", "b", "c", "d"}, kEdges},
      {"AddEdgeRowNeedsOneRow", [](MutableWeftnet& g) { return g.add_edge_row(edges({{"a", "b"}, {"b", "a"}})); },
       "invalid config: add_edge_row requires exactly one edge row", kNodes, kEdges},
      {"AddEdgeRowNeedsCurrentSchema", [](MutableWeftnet& g) { return g.add_edge_row(row_with_extra_column()); },
       "schema mismatch: add_edge_row requires the current edge schema", kNodes, kEdges},
      {"AddedEdgeOfDeletedEndpointStaysGone",
       [](MutableWeftnet& g) {
         // d->e is dropped when e is deleted, and re-adding e does not bring it back, so only the
         // base edges remain.
         g.add_edge_row(edge_row("d", "e")).expect("endpoints are live");
         g.delete_node("e").expect("e is live");
         return g.add_node(nodes({"e"}));
       },
       "", {"a", "b", "c", "d", "e"}, kEdges},
      {"DeleteEdgeTwice",
       [](MutableWeftnet& g) {
         // A second delete of an edge that is already deleted returns success, unlike deleting a
         // node twice.
         g.delete_edge(1).expect("edge 1 exists");
         return g.delete_edge(1);
       },
       "", kNodes, {{"a", "b"}, {"c", "d"}, {"a", "c"}}},
      {"DeleteEdgePastEnd", [](MutableWeftnet& g) { return g.delete_edge(4); }, "edge not found: 4", kNodes, kEdges},
      {"UpdateEdgeMovesEdgeToEnd", [](MutableWeftnet& g) { return g.update_edge(0, "e", "d"); }, "", kNodes,
       {{"b", "c"}, {"c", "d"}, {"a", "c"}, {"e", "d"}}},
      {"AddEdgeAppendsAfterLiveEdges",
       [](MutableWeftnet& g) { return g.add_edge("d", "a", "knows", Direction::Both, {}); }, "", kNodes,
       {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"a", "c"}, {"d", "a"}}},
      {"AddEdgeNeedsLiveEndpoints", [](MutableWeftnet& g) { return g.add_edge("a", "z", "knows", Direction::Out, {}); },
       "node not found: z", kNodes, kEdges},
      {"UpdateEdgeChecksNodesBeforeEdge",
       [](MutableWeftnet& g) {
         // Edge 0 no longer exists, yet the error names the missing node z, so update_edge checks
         // the endpoints before it looks up the edge.
         g.delete_edge(0).expect("edge 0 exists");
         return g.update_edge(0, "z", "a");
       },
       "node not found: z", kNodes, {{"b", "c"}, {"c", "d"}, {"a", "c"}}},
      {"UpdateEdgeChecksDestination", [](MutableWeftnet& g) { return g.update_edge(0, "a", "z"); },
       "node not found: z", kNodes, kEdges},
      {"UpdateEdgeOfDeletedEdge",
       [](MutableWeftnet& g) {
         // With valid endpoints, the deleted edge itself is what gets reported.
         g.delete_edge(0).expect("edge 0 exists");
         return g.update_edge(0, "a", "b");
       },
       "edge not found: 0", kNodes, {{"b", "c"}, {"c", "d"}, {"a", "c"}}},
      {"UpdateEdgePastEnd", [](MutableWeftnet& g) { return g.update_edge(4, "a", "b"); }, "edge not found: 4", kNodes,
       kEdges},
      {"FailedUpdateEdgeRowKeepsOldEdge",
       [](MutableWeftnet& g) { return g.update_edge_row(0, row_with_extra_column()); },
       "schema mismatch: add_edge_row requires the current edge schema", kNodes, kEdges},
  };
}

class MutableWeftnetEdit : public ::testing::TestWithParam<EditCase> {};

// Freezes even after a failed edit, so a failure is checked both by its message and by the graph
// it leaves behind.
TEST_P(MutableWeftnetEdit, FreezesToExpectedGraph) {
  const auto& c = GetParam();
  auto graph = mutable_graph();
  const auto result = c.edit(*graph);
  if (c.error.empty()) {
    ASSERT_TRUE(result.ok()) << result.error().message();
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), c.error);
  }
  const auto frozen = graph->freeze();
  ASSERT_TRUE(frozen.ok()) << frozen.error().message();
  EXPECT_EQ(node_ids(*frozen), c.nodes);
  EXPECT_EQ(edge_pairs(frozen->edges()), c.edges);
}

// The case name becomes the test name, so each name must be unique and a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(Core, MutableWeftnetEdit, ::testing::ValuesIn(edit_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(MutableWeftnet, AddEdgeFillsTheReservedColumnsFromItsArguments) {
  auto graph = mutable_graph();
  graph->add_edge("e", "a", "likes", Direction::In, {}).expect("both endpoints are live");
  const auto frozen = graph->freeze().expect("freezes");
  const EdgeFrame& added = frozen.edges();
  // The added edge is the last row: 4 base edges plus 1 gives 5 rows, so row is 4.
  const std::uint32_t row = added.num_rows() - 1;
  EXPECT_EQ(added.edge_type_at(row), "likes");
  // _direction is stored as an Int8 column holding direction_code of the argument.
  EXPECT_EQ(std::static_pointer_cast<arrow::Int8Array>(added.column("_direction"))->Value(row),
            direction_code(Direction::In));
}

// A graph whose edges carry an int64 column `w` (1 to 4 on the edges of kEdges).
std::unique_ptr<MutableWeftnet> weighted_graph() {
  // Inserts w at column 4, with values 1..4 in kEdges order, so add_edge calls below must pass one
  // int64 cell for it.
  auto batch = edge_batch(kEdges);
  batch = batch->AddColumn(4, arrow::field("w", arrow::int64()), testing::json(arrow::int64(), "[1, 2, 3, 4]"))
              .ValueOrDie();
  auto frame = EdgeFrame::from_record_batch(batch).expect("test edges are valid");
  return MutableWeftnet::from_weftnet(Weftnet::make(nodes(kNodes), std::move(frame)).expect("test graph is valid"));
}

TEST(MutableWeftnet, AddEdgeKeepsEachRowsCellsAcrossFlushes) {
  auto graph = weighted_graph();
  // kMaxPending is 1024, so 1034 edges are added. The 1025th append flushes all 1025 rows into one
  // chunk, leaving 9 pending.
  const std::int64_t added = MutableWeftnet::kMaxPending + 10;
  for (std::int64_t edge = 0; edge < added; ++edge) {
    const std::shared_ptr<arrow::Array> cell = testing::json(arrow::int64(), "[" + std::to_string(edge) + "]");
    // Edge i goes from kNodes[i % 5] to kNodes[(i + 1) % 5]. For i = 7 that is c (7 % 5 = 2) to d
    // (8 % 5 = 3), which the last check reads at row 4 + 7.
    graph->add_edge(kNodes[edge % 5], kNodes[(edge + 1) % 5], "knows", Direction::Out, std::span(&cell, 1))
        .expect("both endpoints are live");
  }
  EXPECT_EQ(graph->frozen_chunks().size(), 1u);
  EXPECT_EQ(graph->pending_count(), 9u);
  const auto frozen = graph->freeze().expect("freezes");
  const auto weights = std::static_pointer_cast<arrow::Int64Array>(frozen.edges().column("w"));
  ASSERT_EQ(weights->length(), 4 + added);
  // The w of added row i must be i in both the flushed chunk and the pending part.
  for (std::int64_t edge = 0; edge < added; ++edge) ASSERT_EQ(weights->Value(4 + edge), edge);
  EXPECT_EQ(edge_pairs(frozen.edges())[4 + 7], (std::pair<std::string, std::string>{"c", "d"}));
}

TEST(MutableWeftnet, AddEdgeRefusesACellOfAnotherTypeAsItsTableWould) {
  auto graph = weighted_graph();
  const std::shared_ptr<arrow::Array> cell = testing::json(arrow::float64(), "[1.5]");
  const auto added = graph->add_edge("a", "b", "knows", Direction::Out, std::span(&cell, 1));
  ASSERT_FALSE(added.ok());
  // The message comes from Arrow's schema check on the built row, and pending_count 0 shows that
  // the rejected edge was not buffered.
  EXPECT_EQ(added.error().message(), "Invalid: Column 4 type not match schema: double vs int64");
  EXPECT_EQ(graph->pending_count(), 0u);
}

// With no edits, freeze returns the very same node and edge batches and the same schema pointer,
// not copies.
TEST(MutableWeftnet, FreezeWithoutEditsSharesTheTables) {
  auto schema = std::make_shared<const Schema>();
  auto graph = MutableWeftnet::from_weftnet(
      Weftnet::make(nodes(kNodes), edges(kEdges), schema).expect("test graph is valid"));
  const auto base_nodes = graph->base_nodes()->batch();
  const auto base_edges = graph->base_edges()->batch();
  const auto frozen = graph->freeze();
  ASSERT_TRUE(frozen.ok()) << frozen.error().message();
  EXPECT_EQ(frozen->nodes().batch(), base_nodes);
  EXPECT_EQ(frozen->edges().batch(), base_edges);
  EXPECT_EQ(frozen->schema(), schema);
}

TEST(MutableWeftnet, BaseCsrStartsAsTheBaseIndex) {
  const auto graph = base_graph();
  const auto mutable_graph = MutableWeftnet::from_weftnet(graph);
  // Compared by pointer: before any compact, the base CSR is the base graph's own outgoing index.
  EXPECT_EQ(mutable_graph->base_csr(), graph.edges().shared_out_csr());
}

TEST(MutableWeftnet, UpdateNodeSameIdStoresTheReplacementRow) {
  auto graph = mutable_graph();
  ASSERT_TRUE(graph->update_node("a", labelled_node("a", "X")).ok());
  const auto frozen = graph->freeze().expect("freeze succeeds");
  const auto labels = frozen.nodes().row("a");
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->GetColumnByName("_label")->ToString(), testing::labels("[[\"X\"]]")->ToString());
}

// No base edge touches e. The source e gets an edge node number before the destination z is found
// missing, and that number stays even though nothing is buffered.
TEST(MutableWeftnet, MissingDestinationKeepsTheSourceIndex) {
  auto graph = mutable_graph();
  const std::uint32_t before = graph->edge_node_count();
  ASSERT_FALSE(graph->add_edge_row(edge_row("e", "z")).ok());
  EXPECT_EQ(graph->edge_node_count(), before + 1);
  EXPECT_EQ(graph->pending_count(), 0u);
}

TEST(MutableWeftnet, FlushesOnTheAppendOfRow1025) {
  auto graph = mutable_graph();
  // Exactly kMaxPending (1024) appends stay buffered; no flush happens yet.
  for (std::size_t edge = 0; edge < MutableWeftnet::kMaxPending; ++edge) {
    ASSERT_TRUE(graph->add_edge_row(edge_row("a", "e")).ok());
  }
  EXPECT_EQ(graph->pending_count(), 1024u);
  EXPECT_TRUE(graph->frozen_chunks().empty());

  // The 1025th append flushes the whole buffer, including itself, into one chunk of 1025 rows.
  ASSERT_TRUE(graph->add_edge_row(edge_row("e", "b")).ok());
  EXPECT_EQ(graph->pending_count(), 0u);
  ASSERT_EQ(graph->frozen_chunks().size(), 1u);
  const auto chunk = graph->frozen_chunks().front();
  EXPECT_EQ(chunk->edges.num_rows(), 1025u);
  EXPECT_EQ(chunk->csr->edge_count(), 1025u);
  // The chunk's index spans every edge node number, not only the nodes its own rows use.
  EXPECT_EQ(chunk->csr->node_count(), graph->edge_node_count());

  for (int edge = 0; edge < 3; ++edge) ASSERT_TRUE(graph->add_edge_row(edge_row("b", "a")).ok());
  // Deletes base edge 2 (c->d) while three b->a edges are pending.
  ASSERT_TRUE(graph->delete_edge(2).ok());
  // Compact moves the 3 pending edges into a second chunk and reindexes the live edges: 4 - 1 base
  // edges plus 1025 + 3 added gives 3 + 1028.
  ASSERT_TRUE(graph->compact().ok());
  EXPECT_EQ(graph->pending_count(), 0u);
  EXPECT_EQ(graph->frozen_chunks().size(), 2u);
  EXPECT_EQ(graph->base_csr()->edge_count(), 3u + 1028u);
  EXPECT_EQ(graph->base_csr()->node_count(), graph->edge_node_count());

  const auto frozen = graph->freeze().expect("freeze succeeds");
  EXPECT_EQ(frozen.edge_count(), 3u + 1028u);
  EXPECT_EQ(edge_pairs(frozen.edges()).back(), (std::pair<std::string, std::string>{"b", "a"}));
}

TEST(MutableWeftnet, CompactIndexesLiveEdgesOnly) {
  auto graph = mutable_graph();
  ASSERT_TRUE(graph->delete_edge(0).ok());          // a->b
  ASSERT_TRUE(graph->add_edge_row(edge_row("d", "a")).ok());
  ASSERT_TRUE(graph->add_edge_row(edge_row("a", "d")).ok());
  ASSERT_TRUE(graph->delete_node("b").ok());        // also b->c
  ASSERT_TRUE(graph->compact().ok());
  const auto first = graph->base_csr();
  // Sources in numbering order (a, b, c, d), base edges before added ones, each part by target.
  EXPECT_EQ(index_pairs(*first, *graph->base_edges()), (Edges{{"a", "c"}, {"a", "d"}, {"c", "d"}, {"d", "a"}}));
  ASSERT_TRUE(graph->compact().ok());
  // A second compact builds a new index object with contents equal to the first.
  EXPECT_NE(graph->base_csr(), first);
  EXPECT_EQ(*graph->base_csr(), *first);

  const auto frozen = graph->freeze().expect("freeze succeeds");
  // The frozen table keeps table order, base edges first, unlike the index's order by source.
  EXPECT_EQ(edge_pairs(frozen.edges()), (Edges{{"c", "d"}, {"a", "c"}, {"d", "a"}, {"a", "d"}}));
}

TEST(MutableWeftnet, CompactThenFreezeEqualsFreeze) {
  const auto edit = [](MutableWeftnet& graph) {
    for (int edge = 0; edge < 1100; ++edge) {
      // Edge i runs from kNodes[i % 5] to kNodes[3i % 5]; 1100 edges pass the 1024 flush
      // threshold, so both graphs hold a frozen chunk.
      graph.add_edge_row(edge_row(kNodes[edge % 5], kNodes[(edge * 3) % 5])).expect("endpoints are live");
    }
    graph.delete_node("c").expect("c is live");
  };
  auto plain = mutable_graph();
  auto compacted = mutable_graph();
  edit(*plain);
  edit(*compacted);
  ASSERT_TRUE(compacted->compact().ok());
  const auto left = plain->freeze().expect("freeze succeeds");
  const auto right = compacted->freeze().expect("freeze succeeds");
  EXPECT_EQ(node_ids(left), node_ids(right));
  EXPECT_TRUE(left.edges().batch()->Equals(*right.edges().batch()));
  // Deleting c leaves one base edge, a->b. Added edges touch c when i % 5 == 2 (source) or i % 5
  // == 4 (target), 220 each and never both, so 440 are dropped.
  EXPECT_EQ(left.edge_count(), 1u + 1100u - 440u);
}

TEST(MutableWeftnet, DeleteNodeRebuildsTheChunksHoldingItsEdges) {
  auto graph = mutable_graph();
  for (int edge = 0; edge < 1025; ++edge) {
    // 1000 d->e edges, then 25 a->b; the 1025th append flushes them all into one chunk.
    ASSERT_TRUE(graph->add_edge_row(edge < 1000 ? edge_row("d", "e") : edge_row("a", "b")).ok());
  }
  ASSERT_TRUE(graph->add_edge_row(edge_row("e", "e")).ok());  // pending
  // Deleting e removes the 1000 d->e rows from the chunk, leaving 25, and removes the pending e->e
  // edge.
  ASSERT_TRUE(graph->delete_node("e").ok());
  const auto chunks = graph->frozen_chunks();
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks.front()->edges.num_rows(), 25u);
  EXPECT_EQ(chunks.front()->csr->edge_count(), 25u);
  EXPECT_EQ(graph->pending_count(), 0u);

  // A chunk left without rows is dropped.
  ASSERT_TRUE(graph->delete_node("a").ok());
  // Deleting a removes all 25 a->b rows, so the chunk is dropped, along with base edges a->b and
  // a->c.
  EXPECT_TRUE(graph->frozen_chunks().empty());
  const auto frozen = graph->freeze().expect("freeze succeeds");
  EXPECT_EQ(edge_pairs(frozen.edges()), (Edges{{"b", "c"}, {"c", "d"}}));
}

TEST(MutableWeftnet, WithoutEdgesCompactsAndFreezesEmpty) {
  auto graph = MutableWeftnet::from_weftnet(Weftnet::make(nodes({"a"}), edges({})).expect("test graph is valid"));
  ASSERT_TRUE(graph->compact().ok());
  EXPECT_EQ(graph->base_csr()->edge_count(), 0u);
  const auto frozen = graph->freeze().expect("freeze succeeds");
  EXPECT_EQ(frozen.edge_count(), 0u);
  // The empty frozen edge table still carries the graph's edge schema; the true argument makes
  // Arrow compare metadata too.
  EXPECT_TRUE(frozen.edges().schema()->Equals(*graph->edge_schema(), true));
}

TEST(MutableWeftnet, StaysUsableAfterFreeze) {
  auto graph = mutable_graph();
  ASSERT_TRUE(graph->add_edge_row(edge_row("e", "a")).ok());
  const auto first = graph->freeze().expect("freeze succeeds");
  ASSERT_TRUE(graph->delete_node("a").ok());
  const auto second = graph->freeze().expect("freeze succeeds");
  // The first snapshot keeps its 4 + 1 edges after a is deleted; the second loses a->b, a->c and
  // e->a.
  EXPECT_EQ(first.edge_count(), 5u);
  EXPECT_EQ(edge_pairs(second.edges()), (Edges{{"b", "c"}, {"c", "d"}}));
}

// Snapshots taken by other threads stay whole while one thread edits: node tables only grow
// here, every published chunk is consistent with its index and the buffer never passes its
// threshold.
TEST(MutableWeftnet, SnapshotReadersRunDuringEdits) {
  auto graph = mutable_graph();
  std::atomic<bool> done = false;
  std::atomic<int> violations = 0;
  std::vector<std::thread> readers;
  // Each reader loops until done, checking its own snapshot and counting every broken rule in
  // violations.
  for (int reader = 0; reader < 3; ++reader) {
    readers.emplace_back([&] {
      std::uint32_t last_rows = 0;
      while (!done.load()) {
        const auto nodes = graph->base_nodes();
        // The node table must never shrink between reads, and base node a must always be found.
        if (nodes->num_rows() < last_rows || !nodes->row_index("a")) ++violations;
        last_rows = nodes->num_rows();
        std::uint64_t chunk_rows = 0;
        for (const auto& chunk : graph->frozen_chunks()) {
          const std::uint32_t rows = chunk->edges.num_rows();
          // Each published chunk holds 1 to 1025 rows, and its index counts the same number of
          // edges.
          if (rows == 0 || rows > 1025 || chunk->csr->edge_count() != rows) ++violations;
          chunk_rows += rows;
        }
        // The writer adds only 3000 edges, so no snapshot can hold more in its chunks, nor more
        // than 4 + 3000 in the base index.
        if (chunk_rows > 3000) ++violations;
        if (graph->pending_count() > MutableWeftnet::kMaxPending) ++violations;
        if (graph->base_csr()->edge_count() > 4 + 3000) ++violations;
      }
    });
  }
  for (int step = 0; step < 3000; ++step) {
    ASSERT_TRUE(graph->add_edge_row(edge_row("a", "b")).ok());
    // Also true at step 0, so 30 nodes are added and compact runs 30 times while the readers are
    // reading.
    if (step % 100 == 0) {
      ASSERT_TRUE(graph->add_node(nodes({std::to_string(step)})).ok());
      ASSERT_TRUE(graph->compact().ok());
    }
  }
  // Stopping the readers before join; the final freeze must hold all 4 base edges and 3000 added
  // ones.
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(graph->freeze().expect("freeze succeeds").edge_count(), 4u + 3000u);
}

}  // namespace
}  // namespace quivel
