/*
 * Checks that directions print as their variant names, and that direction_from_code maps 3 to None
 * and rejects codes outside 0 to 3.
 */
#include "core/graph/direction.h"

#include <gtest/gtest.h>

#include "core/base/debug_text.h"

namespace quivel {
namespace {

TEST(DebugShapes, Direction) {
  EXPECT_EQ(debug_string(Direction::Out), "Out");
  EXPECT_EQ(debug_string(Direction::None), "None");
  EXPECT_EQ(direction_from_code(3), Direction::None);
  EXPECT_EQ(direction_from_code(4), std::nullopt);
  EXPECT_EQ(direction_from_code(-1), std::nullopt);
}

}  // namespace
}  // namespace quivel
