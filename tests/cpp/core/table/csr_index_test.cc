/*
 * Checks CsrIndex, the compressed adjacency built from parallel per-edge source and target arrays.
 * For each node there is one offsets entry, plus a final one; each node's neighbours sit in
 * ascending order, with the edge ids alongside. build keys by its first array and build_reverse by
 * its second, which the tests check by calling build_reverse with the arrays swapped. Cases cover
 * fixed layouts, range-safe queries, agreement with a sorted-triple definition on large random
 * graphs, and the exact fault text for broken preconditions.
 */
#include "core/table/csr_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <tuple>

#include "core/base/internal_fault.h"

namespace quivel {
namespace {

using Lists = std::vector<std::uint32_t>;

// Copies a span into a vector so gtest can compare and print it.
Lists list(std::span<const std::uint32_t> view) { return Lists(view.begin(), view.end()); }

// offsets, neighbors and edge_ids hold the expected outgoing layout.
struct LayoutCase {
  std::string name;
  Lists src, dst;
  std::uint32_t node_count;
  Lists offsets, neighbors, edge_ids;
};

// Expected layouts of the outgoing index; the incoming one is the same with src and dst swapped.
std::vector<LayoutCase> layout_cases() {
  // For ParallelEdgesAndSelfLoop, edges 0:0->1, 1:0->1, 2:1->0 and 3:0->0 give node 0 the
  // (neighbour, edge) pairs (0,3), (1,0), (1,1), sorted with ties broken by edge id, and give node
  // 1 the pair (0,2). That yields offsets 0, 3, 4. With no nodes, offsets still holds a single 0.
  return {
      {"NoEdgesThreeNodes", {}, {}, 3, {0, 0, 0, 0}, {}, {}},
      {"NoEdgesNoNodes", {}, {}, 0, {0}, {}, {}},
      {"ParallelEdgesAndSelfLoop", {0, 0, 1, 0}, {1, 1, 0, 0}, 2, {0, 3, 4}, {0, 1, 1, 0}, {3, 0, 1, 2}},
      {"NeighboursAscendingWhateverTheRowOrder", {0, 0, 0, 1}, {3, 1, 2, 0}, 4, {0, 3, 4, 4, 4}, {1, 2, 3, 0},
       {1, 2, 0, 3}},
      {"TrailingNodeWithoutEdges", {1}, {0}, 3, {0, 0, 1, 1}, {0}, {0}},
  };
}

class CsrLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CsrLayout, BuildsOutgoing) {
  const auto& c = GetParam();
  const CsrIndex index = CsrIndex::build(c.src, c.dst, c.node_count);
  EXPECT_EQ(list(index.offsets()), c.offsets);
  EXPECT_EQ(list(index.neighbors()), c.neighbors);
  EXPECT_EQ(list(index.edge_ids()), c.edge_ids);
  EXPECT_EQ(index.node_count(), c.node_count);
}

TEST_P(CsrLayout, BuildsIncomingAsSwappedOutgoing) {
  const auto& c = GetParam();
  // build_reverse keys by its second array, so passing dst first and src second must reproduce the
  // outgoing index exactly. The whole index is compared, not just the spans.
  EXPECT_EQ(CsrIndex::build_reverse(c.dst, c.src, c.node_count), CsrIndex::build(c.src, c.dst, c.node_count));
}

INSTANTIATE_TEST_SUITE_P(Core, CsrLayout, ::testing::ValuesIn(layout_cases()),
                         [](const auto& info) { return info.param.name; });

// Keyed by target: node 0 receives (source 0, edge 3) and (source 1, edge 2), and node 1 receives
// edges 0 and 1 from source 0. That gives offsets 0, 2, 4.
TEST(CsrIndex, IncomingLayoutOfParallelEdgesAndSelfLoop) {
  const CsrIndex in = CsrIndex::build_reverse(Lists{0, 0, 1, 0}, Lists{1, 1, 0, 0}, 2);
  EXPECT_EQ(list(in.offsets()), (Lists{0, 2, 4}));
  EXPECT_EQ(list(in.neighbors()), (Lists{0, 1, 0, 0}));
  EXPECT_EQ(list(in.edge_ids()), (Lists{3, 2, 0, 1}));
}

TEST(CsrIndex, QueriesSliceOneNodeAndAnswerEmptyOutOfRange) {
  // node_count 3 leaves node 2 without edges. Ids at or past node_count, up to UINT32_MAX, and any
  // id on a default-constructed index give zero degree and empty spans instead of faulting.
  const CsrIndex index = CsrIndex::build(Lists{0, 0, 1, 0}, Lists{1, 1, 0, 0}, 3);
  EXPECT_EQ(index.degree(0), 3u);
  EXPECT_EQ(list(index.neighbors_of(0)), (Lists{0, 1, 1}));
  EXPECT_EQ(list(index.edge_ids_of(0)), (Lists{3, 0, 1}));
  EXPECT_EQ(list(index.neighbors_of(1)), (Lists{0}));
  EXPECT_EQ(index.degree(2), 0u);
  EXPECT_TRUE(index.neighbors_of(2).empty());
  for (const std::uint32_t node : {3u, 4u, UINT32_MAX}) {
    EXPECT_EQ(index.degree(node), 0u);
    EXPECT_TRUE(index.neighbors_of(node).empty());
    EXPECT_TRUE(index.edge_ids_of(node).empty());
  }
  const CsrIndex unbuilt;
  EXPECT_EQ(unbuilt.node_count(), 0u);
  EXPECT_EQ(unbuilt.degree(0), 0u);
  EXPECT_TRUE(unbuilt.neighbors_of(0).empty());
}

// Both builders against the definition: sort (key, neighbour, edge id) triples and cut by key.
// Few nodes and many edges give hubs and parallel edges; the size is large enough for the
// parallel sort to split.
TEST(CsrIndex, MatchesSortedTriplesOnRandomGraphs) {
  // The fixed seed keeps every run on the same graphs. With node_count 1, all 60000 edges are
  // self-loops on one hub.
  std::mt19937 random(7);
  for (const std::uint32_t node_count : {1u, 5u, 300u, 20000u}) {
    const std::size_t edge_count = 60000;
    // The distribution's upper bound is inclusive, hence node_count - 1.
    std::uniform_int_distribution<std::uint32_t> node(0, node_count - 1);
    Lists src(edge_count), dst(edge_count);
    for (std::size_t edge = 0; edge < edge_count; ++edge) {
      src[edge] = node(random);
      dst[edge] = node(random);
    }
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> triples;
    for (std::uint32_t edge = 0; edge < edge_count; ++edge) triples.emplace_back(src[edge], dst[edge], edge);
    // Tuples sort by key, then neighbour, then edge id, which is the order the index must produce.
    std::sort(triples.begin(), triples.end());
    Lists offsets(node_count + 1, 0), neighbors, edge_ids;
    for (const auto& [key, neighbor, edge] : triples) {
      // Counts land one slot ahead so the prefix sum below turns them into start positions; for
      // example, counts 0, 2, 1 become offsets 0, 2, 3.
      ++offsets[key + 1];
      neighbors.push_back(neighbor);
      edge_ids.push_back(edge);
    }
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());

    const CsrIndex out = CsrIndex::build(src, dst, node_count);
    EXPECT_EQ(list(out.offsets()), offsets) << node_count;
    EXPECT_EQ(list(out.neighbors()), neighbors) << node_count;
    EXPECT_EQ(list(out.edge_ids()), edge_ids) << node_count;
    EXPECT_EQ(CsrIndex::build_reverse(dst, src, node_count), out) << node_count;
  }
}

// The fault text puts the source length on the left and the target length on the right (3 and 2
// here). An id equal to node_count faults in either array for both builders.
TEST(CsrIndex, BrokenPreconditionsAreInternalFaults) {
  try {
    (void)CsrIndex::build(Lists{0, 1, 1}, Lists{1, 0}, 2);
    FAIL() << "expected an internal fault";
  } catch (const InternalFault& fault) {
    EXPECT_STREQ(fault.what(), "assertion failed: src_rows and dst_rows must have equal length (left: 3, right: 2)");
  }
  EXPECT_THROW((void)CsrIndex::build_reverse(Lists{0}, Lists{0, 1}, 2), InternalFault);
  EXPECT_THROW((void)CsrIndex::build(Lists{2}, Lists{0}, 2), InternalFault);
  EXPECT_THROW((void)CsrIndex::build_reverse(Lists{0}, Lists{2}, 2), InternalFault);
}

}  // namespace
}  // namespace quivel
