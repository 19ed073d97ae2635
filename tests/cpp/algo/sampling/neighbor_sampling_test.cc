/*
 * Tests sample_neighbors, which expands seed nodes hop by hop through a Weftnet and returns the
 * sampled edges and nodes in local numbering, along with their table rows. The config is validated
 * before any seed is resolved. Each hop draws up to fan_out[hop] of the candidates that
 * filtered_neighbor_candidates_with_spec lists, and sampled_neighbor_positions picks which ones,
 * with or without replacement. Fixed cases check exact output where the fan-out leaves no choice,
 * and frequency tests check that draws are uniform over candidate edges.
 */
#include "algo/sampling/neighbor_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "algo/sampling/thread_random.h"
#include "core/graph/weftnet.h"
#include "lazy/walk_fixture.h"

namespace quivel::algo {
namespace {

using lazy::walk_fixture::graph_of;
using Numbers = std::vector<std::uint32_t>;

/// Rows: 0 a>b:T, 1 a>c:U, 2 b>c:T, 3 c>a:T, 4 a>a:T; node d has no edges.
/// Local numbering: a 0, b 1, c 2.
Weftnet small_graph() {
  return graph_of({"a", "b", "c", "d"},
                  {{"a", "b", "T"}, {"a", "c", "U"}, {"b", "c", "T"}, {"c", "a", "T"}, {"a", "a", "T"}});
}

// The defaults are outgoing edges of any type, drawn without replacement; fan_out holds one cap
// per hop.
SamplingConfig config(std::vector<std::size_t> fan_out, std::size_t hops, Direction direction = Direction::Out,
                      EdgeTypeSpec edge_type = {}, bool replace = false) {
  return SamplingConfig{std::move(fan_out), hops, direction, std::move(edge_type), replace};
}

// Records an error as a test failure but still returns an empty subgraph, so the caller's checks
// still run and fail visibly.
SampledSubgraph sample(const Weftnet& graph, const std::vector<std::string>& seeds, const SamplingConfig& c) {
  auto result = sample_neighbors(graph, seeds, c);
  if (!result.ok()) ADD_FAILURE() << result.error().message();
  return result.ok() ? std::move(result).value() : SampledSubgraph{};
}

struct ConfigCase {
  std::string name;
  std::vector<std::size_t> fan_out;
  std::size_t hops;
  std::vector<std::string> seeds;
  std::string message;  // empty: accepted
};

class SamplingChecks : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(SamplingChecks, ReportTheFirstFailure) {
  const auto& c = GetParam();
  const auto result = sample_neighbors(small_graph(), c.seeds, config(c.fan_out, c.hops));
  EXPECT_EQ(result.ok() ? "" : result.error().message(), c.message);
}

// Config checks come before seed lookup, so with fan_out too short the missing seed zz is never
// reported. Only the first hops entries of fan_out must be positive. A huge fan-out is accepted
// without replacement, because draws are then capped by the candidates. Among several missing
// seeds, the first is named.
INSTANTIATE_TEST_SUITE_P(
    Algo, SamplingChecks,
    ::testing::ValuesIn(std::vector<ConfigCase>{
        {"FanOutTooShortBeforeMissingSeed", {10}, 2, {"zz"},
         "invalid config: sample_neighbors requires fan_out.len() >= hops (got fan_out.len() = 1, hops = 2)"},
        {"ZeroActiveFanOut", {0}, 1, {"a"}, "invalid config: sample_neighbors fan_out entries for active hops must be > 0"},
        {"ZeroPastTheActiveHops", {5, 0}, 1, {"a"}, ""},
        {"HopsZeroWithoutFanOut", {}, 0, {"a"}, ""},
        {"MissingSeedAfterGoodOnes", {1}, 1, {"a", "zz", "yy"}, "node not found: zz"},
        {"HugeFanOutWithoutReplacement", {SIZE_MAX, SIZE_MAX}, 2, {"a"}, ""},
    }),
    [](const auto& info) { return info.param.name; });

TEST(SampleNeighbors, TakesSeedsWithEdgesOnceInOrder) {
  const Weftnet graph = small_graph();
  // d has no edges, so it has no local number and is dropped, and the repeated c is kept once;
  // this gives local numbers 2 then 0, which are also rows 2 and 0 of the node table.
  const auto s = sample(graph, {"d", "c", "a", "c"}, config({}, 0));
  EXPECT_EQ(s.node_indices, (Numbers{2, 0}));
  EXPECT_EQ(s.node_row_ids, (Numbers{2, 0}));
  EXPECT_TRUE(s.edge_src.empty());
  // An empty seed list, or seeds that have no edges, samples nothing even with hops left.
  EXPECT_TRUE(sample(graph, {}, config({3}, 1)).node_indices.empty());
  EXPECT_TRUE(sample(graph, {"d"}, config({3}, 1)).node_indices.empty());
}

TEST(SampleNeighbors, WithoutReplacementTakesEveryCandidateInOrderWhenFanOutSuffices) {
  const auto s = sample(small_graph(), {"a"}, config({3}, 1));
  // a's outgoing row: a (self-loop, row 4), b (row 0), c (row 1), by local index.
  EXPECT_EQ(s.edge_src, (Numbers{0, 0, 0}));
  EXPECT_EQ(s.edge_dst, (Numbers{0, 1, 2}));
  EXPECT_EQ(s.edge_row_ids, (Numbers{4, 0, 1}));
  // a is already a seed, so it is listed once despite its self-loop; b and c follow in the order
  // they were reached.
  EXPECT_EQ(s.node_indices, (Numbers{0, 1, 2}));
  EXPECT_EQ(s.node_row_ids, (Numbers{0, 1, 2}));
}

TEST(SampleNeighbors, RepeatedPicksAreRecordedAndExpandedAgain) {
  // b's only candidate is c; with replacement three identical edges, c listed once and then
  // expanded three times (c's only candidate is a).
  const auto s = sample(small_graph(), {"b"}, config({3, 1}, 2, Direction::Out, {}, true));
  EXPECT_EQ(s.edge_src, (Numbers{1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(s.edge_dst, (Numbers{2, 2, 2, 0, 0, 0}));
  EXPECT_EQ(s.edge_row_ids, (Numbers{2, 2, 2, 3, 3, 3}));
  // Nodes are listed by first arrival: seed b, then c at hop one, then a at hop two.
  EXPECT_EQ(s.node_indices, (Numbers{1, 2, 0}));
  EXPECT_EQ(s.node_row_ids, (Numbers{1, 2, 0}));
}

TEST(SampleNeighbors, InRecordsTheExpandedNodeAsSource) {
  // b's only incoming edge is a>b (row 0); the edge is recorded from the expanded node b to the
  // neighbour a, not in table direction.
  const auto s = sample(small_graph(), {"b"}, config({5}, 1, Direction::In));
  EXPECT_EQ(s.edge_src, (Numbers{1}));
  EXPECT_EQ(s.edge_dst, (Numbers{0}));
  EXPECT_EQ(s.edge_row_ids, (Numbers{0}));
}

// Direction None and an empty type list both leave no candidates, so only the seeds remain.
TEST(SampleNeighbors, NoneDirectionAndEmptyTypeListGiveOnlySeeds) {
  const Weftnet graph = small_graph();
  for (const auto& c : {config({5, 5}, 2, Direction::None),
                        config({5}, 1, Direction::Both, EdgeTypeSpec{EdgeTypeSpec::Multiple{}})}) {
    const auto s = sample(graph, {"a", "b"}, c);
    EXPECT_EQ(s.node_indices, (Numbers{0, 1}));
    EXPECT_TRUE(s.edge_src.empty() && s.edge_dst.empty() && s.edge_row_ids.empty());
  }
}

struct CandidateCase {
  std::string name;
  std::string node;
  Direction direction;
  EdgeTypeSpec edge_type;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> candidates;  // (neighbour, edge row)
};

class Candidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(Candidates, FollowDirectionThenType) {
  const auto& c = GetParam();
  const Weftnet graph = small_graph();
  // The dummy entry checks that the function clears out before filling it.
  std::vector<Candidate> out{{9, 9}};  // replaced, not appended to
  filtered_neighbor_candidates_with_spec(graph, *graph.id_to_local(c.node), c.direction, c.edge_type, out);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const auto& candidate : out) pairs.emplace_back(candidate.neighbor, candidate.edge_row);
  EXPECT_EQ(pairs, c.candidates);
}

// In these cases candidates come ordered by neighbour, then by edge row. In from a gives the
// self-loop (row 4) and c>a (row 3), and Both merges the two lists with the self-loop counted
// once. Type names match exactly, so t finds nothing, and the unknown name X matches no edge.
INSTANTIATE_TEST_SUITE_P(
    Algo, Candidates,
    ::testing::ValuesIn(std::vector<CandidateCase>{
        {"Out", "a", Direction::Out, {}, {{0, 4}, {1, 0}, {2, 1}}},
        {"In", "a", Direction::In, {}, {{0, 4}, {2, 3}}},
        {"BothTakesTheSelfLoopOnce", "a", Direction::Both, {}, {{0, 4}, {1, 0}, {2, 1}, {2, 3}}},
        {"None", "a", Direction::None, {}, {}},
        {"Single", "a", Direction::Both, {EdgeTypeSpec::Single{"U"}}, {{2, 1}}},
        {"Multiple", "a", Direction::Out, {EdgeTypeSpec::Multiple{{"X", "T"}}}, {{0, 4}, {1, 0}}},
        {"SingleIsExact", "a", Direction::Out, {EdgeTypeSpec::Single{"t"}}, {}},
    }),
    [](const auto& info) { return info.param.name; });

// With replacement, the number of draws per seed does not depend on the candidate count, so
// SIZE_MAX draws would exceed the uint32 edge count. The call fails before any draw is made.
TEST(SampleNeighbors, RefusesMoreEdgesThanATableHoldsBeforeDrawing) {
  const auto result = sample_neighbors(small_graph(), std::vector<std::string>{"a"},
                                       config({SIZE_MAX}, 1, Direction::Out, {}, true));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "invalid config: sample_neighbors would sample more than 4294967295 edges");
}

// Frequencies over many independent draws: each expected share p is met within 0.015, more than
// six standard deviations at these counts, so the test does not flake.
constexpr int kDraws = 60000;
// Over 60000 draws, one standard deviation is about 0.0018 at p = 0.25 and about 0.0015 at p =
// 1/6.
constexpr double kTolerance = 0.015;

TEST(SampleNeighbors, DrawsUniformlyOverCandidateEdges) {
  // Four candidates of s, two of them parallel edges to the same node.
  const Weftnet graph = graph_of({"s", "p", "q", "r"}, {{"s", "p"}, {"s", "q"}, {"s", "q"}, {"s", "r"}});
  // Rows 1 and 2 both lead to q, so each row gets 1/4 of single draws with replacement, while q as
  // a node gets 1/2.
  std::map<std::uint32_t, int> with_replacement;
  // Two draws without replacement pick one of the C(4,2) = 6 row pairs, each with share 1/6.
  std::map<std::set<std::uint32_t>, int> subsets;
  for (int draw = 0; draw < kDraws; ++draw) {
    ++with_replacement[sample(graph, {"s"}, config({1}, 1, Direction::Out, {}, true)).edge_row_ids[0]];
    const auto rows = sample(graph, {"s"}, config({2}, 1)).edge_row_ids;
    ++subsets[std::set<std::uint32_t>(rows.begin(), rows.end())];
  }
  ASSERT_EQ(with_replacement.size(), 4u);
  for (const auto& [row, count] : with_replacement) EXPECT_NEAR(count / double(kDraws), 0.25, kTolerance) << row;
  ASSERT_EQ(subsets.size(), 6u);  // every 2-subset of 4 distinct rows
  for (const auto& [rows, count] : subsets) EXPECT_NEAR(count / double(kDraws), 1.0 / 6, kTolerance);
}

// Zero candidates or a zero fan-out gives nothing. Without replacement, a fan-out at least as
// large as the candidate count returns every position in order; otherwise it returns distinct
// positions. With replacement, the count equals the fan-out and may exceed the number of
// candidates.
TEST(SampledNeighborPositions, FollowsTheRuleForEachCase) {
  auto& generator = thread_generator();
  EXPECT_TRUE(sampled_neighbor_positions(0, 5, true, generator).empty());
  EXPECT_TRUE(sampled_neighbor_positions(5, 0, false, generator).empty());
  EXPECT_EQ(sampled_neighbor_positions(3, SIZE_MAX, false, generator), (std::vector<std::size_t>{0, 1, 2}));
  const auto drawn = sampled_neighbor_positions(1000, 999, false, generator);
  EXPECT_EQ(std::set<std::size_t>(drawn.begin(), drawn.end()).size(), 999u);
  const auto repeated = sampled_neighbor_positions(2, 50, true, generator);
  EXPECT_EQ(repeated.size(), 50u);
  EXPECT_TRUE(std::all_of(repeated.begin(), repeated.end(), [](std::size_t p) { return p < 2; }));
}

}  // namespace
}  // namespace quivel::algo
