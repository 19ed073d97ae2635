/*
 * Pins the debug text of each ScalarValue alternative. These are default Null, strings with
 * escaped quotes, signed ints, a float printed as 1e16, bools, and lists that print their items
 * recursively, including nested lists and nulls.
 */
#include "core/query/scalar_value.h"

#include <gtest/gtest.h>

#include "core/base/debug_text.h"

namespace quivel {
namespace {

TEST(DebugShapes, ScalarValue) {
  EXPECT_EQ(debug_string(ScalarValue()), "Null");
  EXPECT_EQ(debug_string(ScalarValue("a\"b")), R"(String("a\"b"))");
  EXPECT_EQ(debug_string(ScalarValue(std::int64_t{-3})), "Int(-3)");
  EXPECT_EQ(debug_string(ScalarValue(1e16)), "Float(1e16)");
  EXPECT_EQ(debug_string(ScalarValue(true)), "Bool(true)");
  EXPECT_EQ(debug_string(ScalarValue(ScalarValue::List{})), "List([])");
  EXPECT_EQ(debug_string(ScalarValue(ScalarValue::List{std::int64_t{1}, "a", ScalarValue::List{ScalarValue()}})),
            R"(List([Int(1), String("a"), List([Null])]))");
}

}  // namespace
}  // namespace quivel
