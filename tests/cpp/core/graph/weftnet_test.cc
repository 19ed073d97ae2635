/*
 * Tests Weftnet, which joins a NodeFrame with an EdgeFrame and keeps two numberings. Rows follow
 * the node table, while local indices follow the order in which ids first appear as edge
 * endpoints. Parameterised suites build small graphs with the testing::nodes and testing::edges
 * helpers. They check numbering, dangling-edge errors, neighbour lists, degrees, id, k-hop, label
 * and edge-type subgraphs, COO export and density. Most checks read ids back by row or by local
 * index, so the helpers below turn a graph into plain id lists, and a seeded random test compares
 * k-hop results with a breadth-first search over id pairs.
 */
#include "core/graph/weftnet.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <deque>
#include <map>
#include <random>

#include <arrow/array/array_binary.h>
#include <arrow/array/array_nested.h>
#include <arrow/array/array_primitive.h>
#include <arrow/record_batch.h>

#include "core/graph/direction.h"
#include "core/table/frame_batches.h"
#include "core/base/result.h"
#include "core/schema/schema.h"

namespace quivel {
namespace {

using testing::edges;
using testing::nodes;
using Edges = std::vector<std::pair<std::string, std::string>>;
using Ids = std::vector<std::string>;

// Lists the id at each local index from 0 up to the edge frame's node count, which counts only ids
// that appear as an edge endpoint; a graph whose nodes have no edges gives an empty list.
Ids local_ids(const Weftnet& graph) {
  Ids ids;
  for (std::uint32_t local = 0; local < graph.edges().node_count(); ++local) {
    ids.emplace_back(graph.local_to_id(local));
  }
  return ids;
}

// One numbering scenario: node ids in row order, edge pairs in row order, and the ids expected at
// local index 0, 1 and so on.
struct NumberingCase {
  std::string name;
  Ids nodes;
  Edges edges;
  Ids local_to_id;
};

class WeftnetNumbering : public ::testing::TestWithParam<NumberingCase> {};

// Checks both numberings in both directions: rows map to and from ids in node-table order, ids map
// to local indices in edge order, and a graph made without a schema reports a null one.
TEST_P(WeftnetNumbering, JoinsRowsAndLocalIndices) {
  const auto& c = GetParam();
  const auto graph = Weftnet::make(nodes(c.nodes), edges(c.edges));
  ASSERT_TRUE(graph.ok()) << graph.error().message();
  EXPECT_EQ(graph->node_count(), c.nodes.size());
  EXPECT_EQ(graph->edge_count(), c.edges.size());
  EXPECT_EQ(local_ids(*graph), c.local_to_id);
  for (std::uint32_t row = 0; row < c.nodes.size(); ++row) {
    EXPECT_EQ(graph->row_to_id(row), c.nodes[row]);
    EXPECT_EQ(graph->id_to_row(c.nodes[row]), row);
  }
  for (std::uint32_t local = 0; local < c.local_to_id.size(); ++local) {
    EXPECT_EQ(graph->id_to_local(c.local_to_id[local]), local);
  }
  EXPECT_EQ(graph->schema(), nullptr);
}

// FirstAppearance traces the rule: edge rows w->u then u->v give w 0, u 1, v 2, reading each row's
// source before its destination, while rows stay u, v, w. In SelfLoopOnce, b->b numbers b only
// once, and then b->a gives a the index 1.
INSTANTIATE_TEST_SUITE_P(Core, WeftnetNumbering,
                         ::testing::Values(NumberingCase{"Empty", {}, {}, {}},
                                           NumberingCase{"NodesWithoutEdges", {"a", "b"}, {}, {}},
                                           NumberingCase{"Chain", {"u", "v", "w"}, {{"u", "v"}, {"v", "w"}}, {"u", "v", "w"}},
                                           NumberingCase{"FirstAppearance", {"u", "v", "w"}, {{"w", "u"}, {"u", "v"}},
                                                         {"w", "u", "v"}},
                                           NumberingCase{"SelfLoopOnce", {"a", "b"}, {{"b", "b"}, {"b", "a"}}, {"b", "a"}}),
                         [](const auto& info) { return info.param.name; });

// "lone" keeps its row 1 between a and b but gets no local index because no edge names it; an id
// that is not a node at all has neither.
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

// With nodes a, b and c, the error names the first edge row, in row order, whose source or
// destination is not a node id, and it quotes both ends.
TEST_P(WeftnetDangling, ReportsFirstOffendingRowWithBothEnds) {
  const auto graph = Weftnet::make(nodes({"a", "b", "c"}), edges(GetParam().edges));
  ASSERT_FALSE(graph.ok());
  EXPECT_EQ(graph.error().message(), GetParam().message);
}

// In LaterRowWithEarlierId, rows 1 (c -> y) and 2 (y -> x) both dangle, and only the earlier row 1
// is reported.
INSTANTIATE_TEST_SUITE_P(
    Core, WeftnetDangling,
    ::testing::Values(DanglingCase{"MissingSource", {{"a", "b"}, {"x", "c"}}, "dangling edge: x -> c"},
                      DanglingCase{"OnlyDestinationMissing", {{"a", "b"}, {"b", "y"}, {"x", "a"}}, "dangling edge: b -> y"},
                      DanglingCase{"LaterRowWithEarlierId", {{"a", "b"}, {"c", "y"}, {"y", "x"}}, "dangling edge: c -> y"},
                      DanglingCase{"BothMissing", {{"p", "q"}}, "dangling edge: p -> q"}),
    [](const auto& info) { return info.param.name; });

// make_unchecked skips the endpoint check, so "ghost" is still numbered as local 1 after a's 0 yet
// has no row; validate_edge_endpoints later reports the same form of error that make gives.
TEST(Weftnet, UncheckedKeepsDanglingIdAsLocalOnly) {
  const Weftnet graph = Weftnet::make_unchecked(nodes({"a"}), edges({{"a", "ghost"}}));
  EXPECT_EQ(graph.id_to_local("ghost"), 1u);
  EXPECT_EQ(graph.id_to_row("ghost"), std::nullopt);
  EXPECT_EQ(graph.validate_edge_endpoints().error().message(), "dangling edge: a -> ghost");
}

// EdgeFrame::empty accepts both schemas, but make rejects a missing _src and a LargeUtf8 _dst;
// edge_string_column still hands back the Utf8 _src as the very same pointer as column("_src").
TEST(Weftnet, EndpointColumnsMustBeUtf8) {
  const auto no_src = EdgeFrame::empty(arrow::schema({arrow::field("_dst", arrow::utf8())})).expect("empty frame");
  EXPECT_EQ(Weftnet::make(nodes({}), no_src).error().message(), "missing reserved column: _src");

  const auto large_dst = EdgeFrame::empty(arrow::schema({arrow::field("_src", arrow::utf8()),
                                                         arrow::field("_dst", arrow::large_utf8())}))
                             .expect("empty frame");
  EXPECT_EQ(Weftnet::make(nodes({}), large_dst).error().message(),
            "reserved column has wrong type: _dst, expected Utf8, got non-Utf8 array");
  EXPECT_EQ(edge_string_column(large_dst, "_src").value(), large_dst.column("_src"));
}

// The copy must stay usable after the original is destroyed: it shares the same Schema pointer,
// answers row, local and id lookups, and keeps the in-CSR that the original built when in_degree
// was called before copying.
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
  EXPECT_TRUE(copy.edges().in_csr_built());
  EXPECT_EQ(copy.edges().in_degree(1), 1u);
}

// Neighbourhood queries and subgraphs.

using testing::batch;
using testing::codes;
using testing::labels;
using testing::texts;
using Views = std::vector<std::string_view>;

// Builds a graph through the checked make and expects success, so pairs that name a missing node
// fail the test here.
Weftnet graph_of(const Ids& node_ids, const Edges& pairs) {
  return Weftnet::make(nodes(node_ids), edges(pairs)).expect("test graph is valid");
}

// Node ids in row order; for subgraphs this shows that rows keep the source graph's order.
Ids node_ids_of(const Weftnet& graph) {
  Ids ids;
  for (std::uint32_t row = 0; row < graph.node_count(); ++row) ids.emplace_back(graph.row_to_id(row));
  return ids;
}

// The static casts rely on make having already accepted _src and _dst as Utf8; pairs come back in
// edge row order.
Edges edges_of(const Weftnet& graph) {
  const auto src = std::static_pointer_cast<arrow::StringArray>(graph.edges().column("_src"));
  const auto dst = std::static_pointer_cast<arrow::StringArray>(graph.edges().column("_dst"));
  Edges pairs;
  for (std::uint32_t row = 0; row < graph.edge_count(); ++row) pairs.emplace_back(src->GetView(row), dst->GetView(row));
  return pairs;
}

// The lone node "i" has no edges; "s" has a self-loop and one edge each way with "u".
const Ids kNodes = {"u", "v", "w", "s", "i"};
// Rows 0 and 1 are the same u->v edge, so parallel edges show up in neighbour lists and degrees,
// and w has only its outgoing edge to u.
const Edges kEdges = {{"u", "v"}, {"u", "v"}, {"w", "u"}, {"s", "s"}, {"s", "u"}, {"u", "s"}};

// One neighbour query. For u with Both, the outgoing v, v, s collapse to v, s, and the incoming w,
// s add only w, giving v, s, w.
struct NeighborCase {
  std::string name;
  std::string id;
  Direction direction;
  Views neighbors;
};

class WeftnetNeighbors : public ::testing::TestWithParam<NeighborCase> {};

// Out and In lists keep one entry per edge row, ordered by the other end's local index, so s's out
// edges to s (3) and u (0) list as u, s. Both lists outgoing ids first, then incoming ones, each
// id once, and None gives the same. The out_neighbors and in_neighbors shorthands must agree with
// neighbors.
TEST_P(WeftnetNeighbors, ListsIdsInAdjacencyOrder) {
  const auto& c = GetParam();
  const Weftnet graph = graph_of(kNodes, kEdges);
  const auto listed = graph.neighbors(c.id, c.direction);
  ASSERT_TRUE(listed.ok()) << listed.error().message();
  EXPECT_EQ(*listed, c.neighbors);
  if (c.direction == Direction::Out) {
    EXPECT_EQ(*graph.out_neighbors(c.id), c.neighbors);
  } else if (c.direction == Direction::In) {
    EXPECT_EQ(*graph.in_neighbors(c.id), c.neighbors);
  }
}

// Local numbering: u 0, v 1, w 2, s 3.
INSTANTIATE_TEST_SUITE_P(
    Core, WeftnetNeighbors,
    ::testing::Values(NeighborCase{"OutKeepsParallel", "u", Direction::Out, {"v", "v", "s"}},
                      NeighborCase{"InByNumbering", "u", Direction::In, {"w", "s"}},
                      NeighborCase{"BothOutgoingFirstOnce", "u", Direction::Both, {"v", "s", "w"}},
                      NeighborCase{"NoneAsBoth", "u", Direction::None, {"v", "s", "w"}},
                      NeighborCase{"SelfLoopOut", "s", Direction::Out, {"u", "s"}},
                      NeighborCase{"SelfLoopIn", "s", Direction::In, {"u", "s"}},
                      NeighborCase{"SelfLoopBothOnce", "s", Direction::Both, {"u", "s"}},
                      NeighborCase{"SinkOut", "v", Direction::Out, {}},
                      NeighborCase{"SinkInRepeats", "v", Direction::In, {"u", "u"}},
                      NeighborCase{"IsolatedBoth", "i", Direction::Both, {}},
                      NeighborCase{"IsolatedIn", "i", Direction::In, {}}),
    [](const auto& info) { return info.param.name; });

struct DegreeCase {
  std::string id;
  std::uint64_t out, in;
};

// Degrees count every edge row: u has out 3 (two parallel u->v rows plus u->s) and in 2. The
// self-loop on s adds one to its out and one to its in degree, giving 2 and 2.
TEST(Weftnet, DegreesCountParallelEdgesAndSelfLoops) {
  const Weftnet graph = graph_of(kNodes, kEdges);
  for (const auto& c : {DegreeCase{"u", 3, 2}, DegreeCase{"v", 0, 2}, DegreeCase{"s", 2, 2}, DegreeCase{"i", 0, 0}}) {
    EXPECT_EQ(*graph.out_degree(c.id), c.out) << c.id;
    EXPECT_EQ(*graph.in_degree(c.id), c.in) << c.id;
  }
}

// Ids match case-sensitively, so "U" is absent although "u" is a node; every by-id query,
// k_hop_subgraph included, fails with the same message instead of returning an empty result.
TEST(Weftnet, EveryByIdQueryRefusesAnAbsentId) {
  const Weftnet graph = graph_of(kNodes, kEdges);
  const std::string message = "node not found: U";
  EXPECT_EQ(graph.out_degree("U").error().message(), message);
  EXPECT_EQ(graph.in_degree("U").error().message(), message);
  EXPECT_EQ(graph.out_neighbors("U").error().message(), message);
  EXPECT_EQ(graph.in_neighbors("U").error().message(), message);
  for (const auto direction : {Direction::Out, Direction::In, Direction::Both, Direction::None}) {
    EXPECT_EQ(graph.neighbors("U", direction).error().message(), message);
  }
  EXPECT_EQ(graph.k_hop_subgraph("U", 3).error().message(), message);
}

// By-id queries look the id up among node rows, so the dangling "ghost" fails there although it
// has a local index, yet it still appears as a's out-neighbour.
TEST(Weftnet, DanglingEndpointIsNoNode) {
  const Weftnet graph = Weftnet::make_unchecked(nodes({"a"}), edges({{"a", "ghost"}}));
  EXPECT_EQ(graph.out_degree("ghost").error().message(), "node not found: ghost");
  EXPECT_EQ(*graph.out_neighbors("a"), (Views{"ghost"}));
}

// query runs against the source graph and may return an error; nodes and edges hold the expected
// rows of its result.
struct SubgraphCase {
  std::string name;
  std::function<Result<Weftnet>(const Weftnet&)> query;
  Ids nodes;
  Edges edges;
};

class WeftnetSubgraph : public ::testing::TestWithParam<SubgraphCase> {};

// Each result must keep rows in the source's order, drop the source's schema, hold no dangling
// edge, and map every row id back to its row. It must also number locals as a fresh EdgeFrame over
// its own edge batch would, while the source keeps all its nodes.
TEST_P(WeftnetSubgraph, KeepsRowsInSourceOrder) {
  const auto& c = GetParam();
  auto schema = std::make_shared<Schema>();
  const Weftnet source = Weftnet::make(nodes(kNodes), edges(kEdges), schema).expect("valid graph");
  const auto result = c.query(source);
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(node_ids_of(*result), c.nodes);
  EXPECT_EQ(edges_of(*result), c.edges);
  EXPECT_EQ(result->schema(), nullptr);
  EXPECT_TRUE(result->validate_edge_endpoints().ok());
  for (std::uint32_t row = 0; row < result->node_count(); ++row) EXPECT_EQ(result->id_to_row(result->row_to_id(row)), row);
  // The result's numbering is its own: indexing its edge batch afresh gives the same.
  const EdgeFrame fresh = EdgeFrame::from_valid_batch(result->edges().batch());
  ASSERT_EQ(result->edges().node_count(), fresh.node_count());
  for (std::uint32_t local = 0; local < fresh.node_count(); ++local) EXPECT_EQ(result->local_to_id(local), fresh.node_id_at(local));
  EXPECT_EQ(result->edges().out_csr(), fresh.out_csr());
  EXPECT_EQ(source.node_count(), kNodes.size());
}

std::vector<SubgraphCase> subgraph_cases() {
  // Each helper wraps a call in a closure that captures its arguments by value. In
  // EdgesBetweenKeptOnly, ids w, s, u keep rows u, w, s in source order and drop both u->v rows
  // because v is gone. In KHopTwoThroughIncoming, v reaches u over an incoming edge, then w and s,
  // so every node but i and every edge row stays.
  const auto of_ids = [](Ids ids) { return [ids](const Weftnet& g) { return g.subgraph(ids); }; };
  const auto k_hop = [](std::string id, std::uint64_t k) { return [id, k](const Weftnet& g) { return g.k_hop_subgraph(id, k); }; };
  return {
      {"IdsInSourceOrder", of_ids({"v", "u"}), {"u", "v"}, {{"u", "v"}, {"u", "v"}}},
      {"AbsentAndRepeatedIdsIgnored", of_ids({"s", "nope", "s", "i"}), {"s", "i"}, {{"s", "s"}}},
      {"NoNodeIds", of_ids({"x", "y"}), {}, {}},
      {"NoIds", of_ids({}), {}, {}},
      {"AllIds", of_ids(kNodes), kNodes, kEdges},
      {"EdgesBetweenKeptOnly", of_ids({"w", "s", "u"}), {"u", "w", "s"}, {{"w", "u"}, {"s", "s"}, {"s", "u"}, {"u", "s"}}},
      {"KHopZeroWithSelfLoop", k_hop("s", 0), {"s"}, {{"s", "s"}}},
      {"KHopZero", k_hop("u", 0), {"u"}, {}},
      {"KHopIsolated", k_hop("i", 5), {"i"}, {}},
      {"KHopOneBothWays", k_hop("w", 1), {"u", "w"}, {{"w", "u"}}},
      {"KHopTwoThroughIncoming", k_hop("v", 2), {"u", "v", "w", "s"}, kEdges},
      {"KHopSinkOne", k_hop("v", 1), {"u", "v"}, {{"u", "v"}, {"u", "v"}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Core, WeftnetSubgraph, ::testing::ValuesIn(subgraph_cases()),
                         [](const auto& info) { return info.param.name; });

// A k of 1000 on the three-node cycle still gives each node once and all three edge rows, while
// the unconnected x is left out. In the fork, w only points into v, so it takes two hops from u:
// one to v, then one back along w->v against its direction. A k of UINT64_MAX gives the same as 2.
TEST(Weftnet, KHopReachesCycleOnceAndKeepsAllItsEdges) {
  const Weftnet graph = graph_of({"x", "u", "v", "w"}, {{"u", "v"}, {"v", "w"}, {"w", "u"}});
  const auto cycle = graph.k_hop_subgraph("u", 1000).expect("u is a node");
  EXPECT_EQ(node_ids_of(cycle), (Ids{"u", "v", "w"}));
  EXPECT_EQ(edges_of(cycle), (Edges{{"u", "v"}, {"v", "w"}, {"w", "u"}}));

  const Weftnet fork = graph_of({"u", "v", "w"}, {{"u", "v"}, {"w", "v"}});
  EXPECT_EQ(node_ids_of(fork.k_hop_subgraph("u", 1).expect("u is a node")), (Ids{"u", "v"}));
  EXPECT_EQ(node_ids_of(fork.k_hop_subgraph("u", 2).expect("u is a node")), (Ids{"u", "v", "w"}));
  EXPECT_EQ(node_ids_of(fork.k_hop_subgraph("u", UINT64_MAX).expect("u is a node")), (Ids{"u", "v", "w"}));
}

// On random multigraphs with self-loops and isolated nodes, the k-hop graph must hold exactly
// the nodes a plain breadth-first search over ids reaches and every edge row between them.
TEST(Weftnet, KHopMatchesPlainSearchOnRandomGraphs) {
  // The fixed seed makes all twenty trials repeat exactly.
  std::mt19937 random(5);
  for (int trial = 0; trial < 20; ++trial) {
    // node_count lies in 2..61, and edge_count stays below three edges per node.
    const std::uint32_t node_count = 2 + random() % 60;
    Ids ids;
    for (std::uint32_t node = 0; node < node_count; ++node) ids.push_back("n" + std::to_string(node));
    Edges pairs;
    const std::uint32_t edge_count = random() % (3 * node_count);
    // The last quarter of the nodes gets no edge, so some roots are isolated.
    for (std::uint32_t edge = 0; edge < edge_count; ++edge) {
      // Endpoints are drawn from the first node_count*3/4+1 ids. With 8 nodes that is n0 to n6,
      // leaving n7 isolated, while with 2 or 3 nodes every id can be drawn.
      pairs.emplace_back(ids[random() % (node_count * 3 / 4 + 1)], ids[random() % (node_count * 3 / 4 + 1)]);
    }
    const Weftnet graph = graph_of(ids, pairs);
    // The root may be an isolated node, and k lies in 0..3, so a k of 0 checks a root-only result.
    const std::string& root = ids[random() % node_count];
    const std::uint64_t k = random() % 4;

    // depth records the hop count at which each id is first reached, starting from 0 at the root.
    std::map<std::string, std::uint64_t> depth{{root, 0}};
    std::deque<std::string> queue{root};
    while (!queue.empty()) {
      const std::string node = queue.front();
      queue.pop_front();
      // A node at depth k counts as reached but is not expanded, so nothing beyond k hops gets in.
      if (depth[node] == k) continue;
      for (const auto& [src, dst] : pairs) {
        // Each pair is tried in both directions, so the search ignores edge direction; emplace
        // succeeds only for an id not yet reached, which queues each id once.
        for (const auto& [from, to] : {std::pair{src, dst}, std::pair{dst, src}}) {
          if (from == node && depth.emplace(to, depth[node] + 1).second) queue.push_back(to);
        }
      }
    }
    // Expected nodes follow ids, which is the graph's row order, and expected edges follow the
    // input pair order, parallel rows and self-loops included.
    Ids expected_nodes;
    for (const auto& id : ids) {
      if (depth.contains(id)) expected_nodes.push_back(id);
    }
    Edges expected_edges;
    for (const auto& pair : pairs) {
      if (depth.contains(pair.first) && depth.contains(pair.second)) expected_edges.push_back(pair);
    }
    const Weftnet reached = graph.k_hop_subgraph(root, k).expect("root is a node");
    EXPECT_EQ(node_ids_of(reached), expected_nodes) << "trial " << trial;
    EXPECT_EQ(edges_of(reached), expected_edges) << "trial " << trial;
  }
}

// Rows: a->b (knows), b->c (likes), c->c (knows); node d carries a label but no edge.
Weftnet labelled_graph() {
  // b carries "p" and "Q" but not "P", so an exact match on "P" leaves b out; every edge row has
  // direction code 0.
  const auto node_table = NodeFrame::from_record_batch(batch({{"_id", texts(R"(["a", "b", "c", "d"])")},
                                                              {"_label", labels(R"([["P"], ["p", "Q"], ["Q", "P"], ["P"]])")}}))
                              .expect("valid nodes");
  const auto edge_table = EdgeFrame::from_record_batch(batch({{"_src", texts(R"(["a", "b", "c"])")},
                                                              {"_dst", texts(R"(["b", "c", "c"])")},
                                                              {"_type", texts(R"(["knows", "likes", "knows"])")},
                                                              {"_direction", codes("[0, 0, 0]")}}))
                              .expect("valid edges");
  return Weftnet::make(node_table, edge_table, std::make_shared<Schema>()).expect("valid graph");
}

struct SelectionCase {
  std::string name;
  std::function<Result<Weftnet>(const Weftnet&)> query;
  Ids nodes;
  Edges edges;
};

class WeftnetSelection : public ::testing::TestWithParam<SelectionCase> {};

// Label and edge-type subgraphs come back with no schema even though labelled_graph passes one.
TEST_P(WeftnetSelection, KeepsMatchingPart) {
  const auto& c = GetParam();
  const auto result = c.query(labelled_graph());
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(node_ids_of(*result), c.nodes);
  EXPECT_EQ(edges_of(*result), c.edges);
  EXPECT_EQ(result->schema(), nullptr);
}

// A label keeps every node carrying it, isolated d included, plus only the edges between kept
// nodes: for "P" that is c->c, since a->b needs b. An edge type keeps matching rows and only their
// endpoints as nodes, in row order, so "knows" gives a, b and c from a->b and c->c.
std::vector<SelectionCase> selection_cases() {
  const auto label = [](std::string l) { return [l](const Weftnet& g) { return g.subgraph_by_label(l); }; };
  const auto type = [](std::string t) { return [t](const Weftnet& g) { return g.subgraph_by_edge_type(t); }; };
  return {
      {"LabelKeepsIsolated", label("P"), {"a", "c", "d"}, {{"c", "c"}}},
      {"LabelCaseSensitive", label("p"), {"b"}, {}},
      {"LabelNobodyHas", label("R"), {}, {}},
      {"TypeEndpointsOnly", type("knows"), {"a", "b", "c"}, {{"a", "b"}, {"c", "c"}}},
      {"TypeSelfLoopEndpoint", type("likes"), {"b", "c"}, {{"b", "c"}}},
      {"TypeAbsent", type("hates"), {}, {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Core, WeftnetSelection, ::testing::ValuesIn(selection_cases()),
                         [](const auto& info) { return info.param.name; });

// Although no edge has type "t", subgraph_by_edge_type fails on the dangling row. subgraph by ids
// ignores "ghost", which has no row, so a's edge to it is dropped.
TEST(Weftnet, EdgeTypeSubgraphOfUncheckedGraphReportsDanglingEdge) {
  const Weftnet graph = Weftnet::make_unchecked(nodes({"a"}), edges({{"a", "ghost"}}));
  EXPECT_EQ(graph.subgraph_by_edge_type("t").error().message(), "dangling edge: a -> ghost");
  EXPECT_EQ(edges_of(graph.subgraph(Ids{"a", "ghost"}).expect("ids select")), Edges{});
}

// Row 0 holds "a" and a null item, and the null does not match the empty label; the null row 1 has
// no labels. List items that are not strings make the call throw InternalFault rather than return
// false.
TEST(NodeHasLabel, MatchesNonNullItemsOfTheRow) {
  const auto lists = std::static_pointer_cast<arrow::ListArray>(labels(R"([["a", null], null, ["b"]])"));
  EXPECT_TRUE(node_has_label(*lists, 0, "a"));
  EXPECT_FALSE(node_has_label(*lists, 0, ""));
  EXPECT_FALSE(node_has_label(*lists, 1, "a"));
  EXPECT_FALSE(node_has_label(*lists, 2, "a"));
  const auto numbers = std::static_pointer_cast<arrow::ListArray>(testing::json(arrow::list(arrow::int64()), "[[1]]"));
  EXPECT_THROW((void)node_has_label(*numbers, 0, "a"), InternalFault);
}

// sources and destinations hold JSON text of the expected int64 arrays.
struct CooCase {
  std::string name;
  Ids nodes;
  Edges edges;
  std::string sources, destinations;
};

class WeftnetCoo : public ::testing::TestWithParam<CooCase> {};

// to_coo gives one pair of local indices per edge row, grouped by ascending source and, within a
// source, by ascending destination.
TEST_P(WeftnetCoo, PairsLocalIndicesBySource) {
  const auto& c = GetParam();
  const auto coo = graph_of(c.nodes, c.edges).to_coo().expect("arrays allocate");
  EXPECT_TRUE(coo.sources->Equals(*testing::json(arrow::int64(), c.sources))) << coo.sources->ToString();
  EXPECT_TRUE(coo.destinations->Equals(*testing::json(arrow::int64(), c.destinations))) << coo.destinations->ToString();
}

// In FirstAppearanceNotRows, locals are u 0, v 1, w 2 although rows are w, u, v, so u->v and v->w
// give [0, 1] and [1, 2]. In the grouped case, rows b->a, a->c, b->b, a->b become 0->1, 1->2,
// 0->0, 1->0 and sort to [0, 0, 1, 1] and [0, 1, 0, 2].
INSTANTIATE_TEST_SUITE_P(
    Core, WeftnetCoo,
    // b = 0, a = 1, c = 2: sources ascending, each source's neighbours ascending.
    ::testing::Values(CooCase{"FirstAppearanceNotRows", {"w", "u", "v"}, {{"u", "v"}, {"v", "w"}}, "[0, 1]", "[1, 2]"},
                      CooCase{"GroupedBySourceInCsrOrder", {"a", "b", "c"}, {{"b", "a"}, {"a", "c"}, {"b", "b"}, {"a", "b"}},
                              "[0, 0, 1, 1]", "[0, 1, 0, 2]"},
                      CooCase{"NoEdges", {"a"}, {}, "[]", "[]"}),
    [](const auto& info) { return info.param.name; });

// Density divides the edge row count by n*(n-1): two nodes with three rows give 3/2 = 1.5, and
// three nodes with two rows give 2/6. With fewer than two nodes it is 0, even with a self-loop.
TEST(Weftnet, DensityCountsEveryEdgeRow) {
  EXPECT_EQ(graph_of({}, {}).density(), 0.0);
  EXPECT_EQ(graph_of({"a"}, {{"a", "a"}}).density(), 0.0);
  EXPECT_EQ(graph_of({"a", "b"}, {{"a", "b"}, {"a", "b"}, {"b", "a"}}).density(), 1.5);
  EXPECT_EQ(graph_of({"u", "v", "w"}, {{"u", "v"}, {"v", "w"}}).density(), 2.0 / 6.0);
}

// with_edges and with_nodes build a graph from either frame. Both report the first dangling edge,
// share the given frame's batch, leave the schema null, and number locals by edge order, so b is
// local 0 for the single row b->a.
TEST(Weftnet, FrameShorthandsJoinOrReportDanglingEdge) {
  const NodeFrame node_frame = nodes({"a", "b"});
  EXPECT_EQ(node_frame.with_edges(edges({{"a", "b"}, {"x", "a"}})).error().message(), "dangling edge: x -> a");
  const auto from_nodes = node_frame.with_edges(edges({{"b", "a"}}));
  ASSERT_TRUE(from_nodes.ok()) << from_nodes.error().message();
  EXPECT_EQ(from_nodes->nodes().batch(), node_frame.batch());
  EXPECT_EQ(from_nodes->id_to_local("b"), 0u);
  EXPECT_EQ(from_nodes->schema(), nullptr);

  const EdgeFrame edge_frame = edges({{"a", "b"}, {"b", "c"}});
  EXPECT_EQ(edge_frame.with_nodes(nodes({"a", "c"})).error().message(), "dangling edge: a -> b");
  (void)edge_frame.in_csr();
  // edge_frame.in_csr() was called just above, and the graph built through with_nodes reports it
  // as built, so the index travels with the frame; rows follow the node frame, which puts a at row
  // 2.
  const auto from_edges = edge_frame.with_nodes(nodes({"c", "b", "a"}));
  ASSERT_TRUE(from_edges.ok()) << from_edges.error().message();
  EXPECT_EQ(from_edges->edges().batch(), edge_frame.batch());
  EXPECT_TRUE(from_edges->edges().in_csr_built());
  EXPECT_EQ(from_edges->id_to_row("a"), 2u);
}

}  // namespace
}  // namespace quivel
