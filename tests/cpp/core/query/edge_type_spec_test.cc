/*
 * Pins the debug text of each edge-type selector: a default-built spec prints `Any`, a single type
 * is quoted, and a list of types, even an empty one, prints as `Multiple([...])`.
 */
#include "core/query/edge_type_spec.h"

#include <gtest/gtest.h>

#include "core/base/debug_text.h"

namespace quivel {
namespace {

TEST(DebugShapes, EdgeTypeSpec) {
  EXPECT_EQ(debug_string(EdgeTypeSpec{}), "Any");
  EXPECT_EQ(debug_string(EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}), R"(Single("KNOWS"))");
  EXPECT_EQ(debug_string(EdgeTypeSpec{EdgeTypeSpec::Multiple{{"KNOWS", "LIKES"}}}), R"(Multiple(["KNOWS", "LIKES"]))");
  EXPECT_EQ(debug_string(EdgeTypeSpec{EdgeTypeSpec::Multiple{}}), "Multiple([])");
}

}  // namespace
}  // namespace quivel
