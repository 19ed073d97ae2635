#include "lazy/traverse.h"

#include <gtest/gtest.h>

#include <optional>

#include "lazy/walk_fixture.h"

namespace quivel::lazy {
namespace {

using namespace walk_fixture;

PatternStep step(std::string type, Direction direction = Direction::Out) {
  return PatternStep{"a", std::nullopt, EdgeTypeSpec{EdgeTypeSpec::Single{std::move(type)}}, direction, "b"};
}

// x->y KNOWS (coded in), y->x KNOWS, y->z LIKES, x->w LIKES; v has no edges.
Weftnet chain() {
  return graph_of({"x", "y", "z", "w", "v"},
                  {{"x", "y", "KNOWS", 1}, {"y", "x", "KNOWS", 0}, {"y", "z", "LIKES", 0}, {"x", "w", "LIKES", 0}});
}

struct TraverseCase {
  std::string name;
  std::vector<std::string> seeds;
  std::vector<PatternStep> steps;
  std::optional<std::uint64_t> limit;
  std::string expected;
};

std::vector<TraverseCase> traverse_cases() {
  return {
      {"NoSteps", {"x", "v"}, {}, std::nullopt, "x,v |"},
      // Codes are not read: x->y coded in is walked by an Out step.
      {"OneStep", {"x"}, {step("KNOWS")}, std::nullopt, "x,y | x>y"},
      // The second step moves on from y back to x, and from there nowhere else by KNOWS.
      {"BackAndForth", {"x"}, {step("KNOWS"), step("KNOWS")}, std::nullopt, "x,y | x>y,y>x"},
      {"TypesPerStep", {"x"}, {step("KNOWS"), step("LIKES")}, std::nullopt, "x,y,z | x>y,y>z"},
      // A step that reaches nothing ends the traversal, even if later steps could go on.
      {"EmptyStepEnds", {"x"}, {step("OTHER"), step("LIKES")}, std::nullopt, "x |"},
      {"InStep", {"z"}, {step("LIKES", Direction::In), step("KNOWS", Direction::In)}, std::nullopt,
       "x,y,z | x>y,y>z"},
      {"NoneIsBoth", {"y"}, {step("LIKES", Direction::None)}, std::nullopt, "y,z | y>z"},
      {"IsolatedStartStays", {"v", "x"}, {step("LIKES")}, std::nullopt, "x,w,v | x>w"},
      // A limit no larger than the starts still lets the first step run in full.
      {"LimitAfterFullStep", {"x", "y"}, {step("KNOWS"), step("LIKES")}, 1, "x,y | x>y,y>x"},
      {"LimitNotReached", {"x"}, {step("KNOWS"), step("LIKES")}, 9, "x,y,z | x>y,y>z"},
  };
}

class Traversal : public ::testing::TestWithParam<TraverseCase> {};

TEST_P(Traversal, AppliesStepsInOrder) {
  const auto& c = GetParam();
  const auto graph = chain();
  EXPECT_EQ(summary(traverse_graph(graph, seeds(graph, c.seeds), c.steps, c.limit)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lazy, Traversal, ::testing::ValuesIn(traverse_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::lazy
