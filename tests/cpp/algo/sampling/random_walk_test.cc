#include "algo/sampling/random_walk.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "core/graph/weftnet.h"
#include "lazy/walk_fixture.h"

namespace quivel::algo {
namespace {

using lazy::walk_fixture::graph_of;
using Walk = std::vector<std::uint32_t>;
using Walks = std::vector<Walk>;

/// x>y:T, y>z:T, then y>w:U; v has no edges. Local numbering: x 0, y 1, z 2, w 3.
Weftnet chain() { return graph_of({"x", "y", "z", "w", "v"}, {{"x", "y"}, {"y", "z"}, {"y", "w", "U"}}); }

Walks walk(const Weftnet& graph, const std::vector<std::string>& starts, std::size_t length, std::size_t per_node,
           Direction direction, EdgeTypeSpec edge_type = {EdgeTypeSpec::Single{"T"}}) {
  auto result = random_walk(graph, starts, length, per_node, direction, edge_type);
  if (!result.ok()) ADD_FAILURE() << result.error().message();
  return result.ok() ? std::move(result).value() : Walks{};
}

struct WalkCase {
  std::string name;
  std::vector<std::string> starts;
  std::size_t length, walks_per_node;
  Direction direction;
  EdgeTypeSpec edge_type;
  Walks walks;
};

class RandomWalkShapes : public ::testing::TestWithParam<WalkCase> {};

TEST_P(RandomWalkShapes, AreDeterminedByTheirOnlyCandidates) {
  const auto& c = GetParam();
  EXPECT_EQ(walk(chain(), c.starts, c.length, c.walks_per_node, c.direction, c.edge_type), c.walks);
}

const EdgeTypeSpec kT{EdgeTypeSpec::Single{"T"}};

INSTANTIATE_TEST_SUITE_P(
    Algo, RandomWalkShapes,
    ::testing::ValuesIn(std::vector<WalkCase>{
        {"NoStarts", {}, 5, 3, Direction::Out, kT, {}},
        {"NoWalksPerNode", {"x"}, 5, 0, Direction::Out, kT, {}},
        {"StopsAtTheDeadEnd", {"x"}, 5, 2, Direction::Out, kT, {{0, 1, 2}, {0, 1, 2}}},
        {"LengthCountsSteps", {"x"}, 1, 1, Direction::Out, kT, {{0, 1}}},
        {"LengthZero", {"x", "z"}, 0, 1, Direction::Out, kT, {{0}, {2}}},
        {"In", {"z"}, 5, 1, Direction::In, kT, {{2, 1, 0}}},
        {"InOverAnyType", {"z"}, 5, 2, Direction::In, {}, {{2, 1, 0}, {2, 1, 0}}},
        {"DeadEndsOverAnyType", {"w", "z", "v"}, 3, 2, Direction::Out, {}, {{3}, {3}, {2}, {2}, {}, {}}},
        {"NoneHasNoCandidates", {"y"}, 5, 2, Direction::None, {}, {{1}, {1}}},
        {"TypeExcludesTheOnlyEdge", {"w"}, 5, 1, Direction::In, kT, {{3}}},
        {"StartWithoutEdgesGivesEmptyWalks", {"v", "x", "v"}, 5, 1, Direction::Out, kT, {{}, {0, 1, 2}, {}}},
        // A walk takes only the steps it makes, however many it may make.
        {"MostStepsFiltered", {"x"}, SIZE_MAX, 2, Direction::Out, kT, {{0, 1, 2}, {0, 1, 2}}},
        {"MostStepsOverWholeRows", {"z"}, SIZE_MAX, 2, Direction::In, {}, {{2, 1, 0}, {2, 1, 0}}},
    }),
    [](const auto& info) { return info.param.name; });

TEST(RandomWalk, ReportsAMissingStartBeforeAnyWalkEvenWithoutWalks) {
  for (const std::size_t per_node : {0, 3}) {
    const auto result = random_walk(chain(), std::vector<std::string>{"x", "nope"}, 5, per_node, Direction::Out, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "node not found: nope");
  }
}

TEST(RandomWalk, ThrowsLengthErrorForMoreWalksThanAListHolds) {
  // The last two job counts wrap around in size_t, to 0 and to 2.
  for (const auto& [starts, per_node] : std::vector<std::pair<std::vector<std::string>, std::size_t>>{
           {{"x"}, SIZE_MAX}, {{"x", "y"}, SIZE_MAX / 2 + 1}, {{"x", "y", "z"}, SIZE_MAX / 3 + 1}}) {
    EXPECT_THROW((void)random_walk(chain(), starts, 1, per_node, Direction::Out, {}), std::length_error)
        << starts.size();
  }
}

TEST(RandomWalk, KeepsJobOrderUnderThreads) {
  // 2000 separate chains s_i > t_i: walk j of start i is [s_i, t_i] at position 3 i + j,
  // whichever pool thread ran it.
  std::vector<std::string> ids, starts;
  std::vector<lazy::walk_fixture::EdgeSpec> edges;
  for (int i = 0; i < 2000; ++i) {
    const std::string number = std::to_string(i);
    ids.push_back(std::string("s").append(number));
    ids.push_back(std::string("t").append(number));
    edges.push_back({ids[ids.size() - 2], ids.back()});
  }
  for (int i = 1999; i >= 0; --i) starts.push_back(ids[2 * i]);
  const Weftnet graph = graph_of(ids, edges);
  const Walks walks = walk(graph, starts, 80, 3, Direction::Out, {});
  ASSERT_EQ(walks.size(), 6000u);
  for (std::size_t job = 0; job < walks.size(); ++job) {
    const std::uint32_t source = *graph.id_to_local(starts[job / 3]);
    EXPECT_EQ(walks[job], (Walk{source, source + 1})) << job;
  }
}

TEST(RandomWalk, StepsUniformlyOverCandidateEdges) {
  // From h: two parallel edges to p, one to q and a self-loop, which Both counts once; h has no
  // other incoming edge, so Out and Both offer the same four candidates.
  const Weftnet graph = graph_of({"h", "p", "q"}, {{"h", "p"}, {"h", "p"}, {"h", "q", "U"}, {"h", "h", "U"}});
  constexpr int kWalks = 60000;
  for (const Direction direction : {Direction::Out, Direction::Both}) {
    const Walks walks = walk(graph, {"h"}, 1, kWalks, direction, {});
    int to_p = 0, to_h = 0;
    for (const Walk& w : walks) {
      ASSERT_EQ(w.size(), 2u);
      to_p += w[1] == 1;
      to_h += w[1] == 0;
    }
    // Four candidates, the self-loop once: p 1/2, q 1/4, h 1/4, within six standard deviations.
    EXPECT_NEAR(to_p / double(kWalks), 0.5, 0.015);
    EXPECT_NEAR(to_h / double(kWalks), 0.25, 0.015);
  }
}

}  // namespace
}  // namespace quivel::algo
