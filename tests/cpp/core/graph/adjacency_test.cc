/*
 * Checks the adjacency helpers over a four-edge table. neighbor_locals lists a node's neighbours
 * for a walk direction. direction_admits decides which per-edge direction codes a walk direction
 * accepts. walk_adjacent visits (neighbour, edge row) pairs, honouring optional codes, a type
 * filter and a callback that can stop the walk.
 */
#include "core/graph/adjacency.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/table/frame_batches.h"

namespace quivel {
namespace {

using testing::edges;
using Lists = std::vector<std::uint32_t>;

// Local indices a=0, b=1, c=2; rows 0: a->b, 1: b->a, 2: a->c, 3: a->b (parallel to row 0).
EdgeFrame small_table() { return edges({{"a", "b"}, {"b", "a"}, {"a", "c"}, {"a", "b"}}); }

struct NeighborCase {
  std::string name;
  Direction direction;
  Lists neighbors;
};

class NeighborLocals : public ::testing::TestWithParam<NeighborCase> {};

TEST_P(NeighborLocals, OfNodeA) {
  EXPECT_EQ(neighbor_locals(small_table(), 0, GetParam().direction), GetParam().neighbors);
}

// From a, Out follows rows 0, 3 and 2, so b appears twice. In has only row 1, from b. Both merges
// the two sides and keeps each neighbour once. None yields the same list as Both.
INSTANTIATE_TEST_SUITE_P(Core, NeighborLocals,
                         ::testing::Values(NeighborCase{"OutKeepsParallelEdges", Direction::Out, {1, 1, 2}},
                                           NeighborCase{"In", Direction::In, {1}},
                                           NeighborCase{"BothOnceEach", Direction::Both, {1, 2}},
                                           NeighborCase{"NoneAsBoth", Direction::None, {1, 2}}),
                         [](const auto& info) { return info.param.name; });

TEST(Adjacency, DirectionCodesAdmitByWalkDirection) {
  // Rows are walk directions and columns are codes 0 to 3: Out accepts 0 and 2, In accepts 0, 1
  // and 2, and Both accepts all four. Code 4 is an error rather than false.
  const std::vector<std::pair<Direction, std::vector<bool>>> expected = {
      {Direction::Out, {true, false, true, false}},
      {Direction::In, {true, true, true, false}},
      {Direction::Both, {true, true, true, true}},
  };
  for (const auto& [direction, admitted] : expected) {
    for (std::int8_t code = 0; code < 4; ++code) {
      EXPECT_EQ(direction_admits(direction, code).value(), admitted[code]) << direction_name(direction) << int{code};
    }
  }
  EXPECT_EQ(direction_admits(Direction::Out, 4).error().message(), "invalid direction value: 4");
}

// Walks node a and records (neighbor, edge row) pairs.
std::vector<std::pair<std::uint32_t, std::uint32_t>> walk(Direction direction, std::span<const std::int8_t> codes,
                                                          std::string_view only_type = {}) {
  const EdgeFrame table = small_table();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> met;
  // An empty only_type accepts every edge type; otherwise only that type passes.
  const auto accepts = [&](std::string_view type) { return only_type.empty() || type == only_type; };
  // The visitor returns true, so this helper collects every admitted pair without stopping.
  walk_adjacent(table, 0, direction, codes, accepts, [&](std::uint32_t neighbor, std::uint32_t row) {
    met.emplace_back(neighbor, row);
    return true;
  }).expect("valid codes");
  return met;
}

TEST(Adjacency, WalkHonoursCodesOnlyWhenGivenAndOnlyOutOrIn) {
  using Met = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  const std::vector<std::int8_t> codes = {1, 3, 2, 0};  // a->b In, b->a None, a->c Both, a->b Out
  // Without codes, Out yields b's rows 0 and 3 before c's row 2. With codes, Out drops row 0 (code
  // 1) and In drops row 1 (code 3), leaving In empty. Both accepts every code: the three outgoing
  // pairs come first, then row 1.
  EXPECT_EQ(walk(Direction::Out, {}), (Met{{1, 0}, {1, 3}, {2, 2}}));
  EXPECT_EQ(walk(Direction::Out, codes), (Met{{1, 3}, {2, 2}}));
  EXPECT_EQ(walk(Direction::In, codes), Met{});
  EXPECT_EQ(walk(Direction::Both, codes), (Met{{1, 0}, {1, 3}, {2, 2}, {1, 1}}));
}

TEST(Adjacency, WalkFiltersByTypeAndStopsWhenAsked) {
  const EdgeFrame table = small_table();
  EXPECT_TRUE(walk(Direction::Out, {}, "other").empty());
  int visits = 0;
  // The visitor returns false on its second call, so the walk stops after two edges and reports
  // false.
  const auto stopped = walk_adjacent(table, 0, Direction::Out, {}, [](std::string_view) { return true; },
                                     [&](std::uint32_t, std::uint32_t) { return ++visits < 2; });
  EXPECT_FALSE(stopped.value());
  EXPECT_EQ(visits, 2);
  // Code 7 on row 0 fails the whole walk with an InvalidDirection error instead of skipping the
  // row.
  const std::vector<std::int8_t> bad = {7, 0, 0, 0};
  EXPECT_EQ(walk_adjacent(table, 0, Direction::Out, bad, [](std::string_view) { return true; },
                          [](std::uint32_t, std::uint32_t) { return true; })
                .error()
                .message(),
            "invalid direction value: 7");
}

}  // namespace
}  // namespace quivel
