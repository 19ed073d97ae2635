/*
 * Checks build_value_array, which turns a vector of Value into an Arrow array of a requested type,
 * against a table of cases. Each case gives either the expected array as JSON text or the exact
 * error message. The test builds the array once. On an expected error it compares only the
 * message. Otherwise it parses the JSON into an array of the expected type and checks the type,
 * the contents and full validation.
 */
#include "lazy/value_array.h"

#include <gtest/gtest.h>

#include <arrow/array.h>
#include <arrow/json/from_string.h>
#include <arrow/type.h>

#include "core/base/result.h"
#include "lazy/value.h"
#include "lazy/value_shorthands.h"

namespace quivel::lazy {
namespace {

using namespace value_shorthands;

// Exactly one of json and error is meant to be used: an empty error selects the success check, and
// json is left empty for refusals.
struct BuildCase {
  std::string name;
  std::shared_ptr<arrow::DataType> target;
  std::vector<Value> values;
  std::string json;   // the expected array, when the build succeeds
  std::string error;  // the expected message otherwise
};

// Int8 keeps the low eight bits, so 300 becomes 300 - 256 = 44 and -129 becomes -129 + 256 = 127.
// A null Value becomes an Arrow null. Float64 targets also take Int values. The unsupported
// targets fail even with no values (BooleanLists, LargeList), so the target type is refused before
// any value is looked at.
std::vector<BuildCase> build_cases() {
  // These three list types are the only list targets with succeeding cases; List<Boolean> and
  // LargeList are expected to be refused.
  const auto texts = arrow::list(arrow::utf8());
  const auto ints = arrow::list(arrow::int64());
  const auto floats = arrow::list(arrow::float64());
  return {
      {"Boolean", arrow::boolean(), {true, Value(), false}, "[true, null, false]", ""},
      {"BooleanFromInt", arrow::boolean(), {true, i(1)}, "", "type mismatch: expected Boolean aggregation result, got Int(1)"},
      {"Int8KeepsLowBits", arrow::int8(), {i(300), i(-129), i(-1), Value()}, "[44, 127, -1, null]", ""},
      {"Int8FromFloat", arrow::int8(), {1.0}, "", "type mismatch: expected Int8 aggregation result, got Float(1.0)"},
      {"Int64", arrow::int64(), {i(-9), Value()}, "[-9, null]", ""},
      {"Int64FromFloat", arrow::int64(), {2.0}, "", "type mismatch: expected Int64 aggregation result, got Float(2.0)"},
      {"Float64AcceptsInts", arrow::float64(), {i(2), 0.5, Value()}, "[2.0, 0.5, null]", ""},
      {"Float64FromText", arrow::float64(), {"1"}, "",
       R"(type mismatch: expected Float64 aggregation result, got String("1"))"},
      {"Utf8", arrow::utf8(), {"a", Value(), ""}, R"(["a", null, ""])", ""},
      {"Utf8FromZeroSum", arrow::utf8(), {Value(), i(0)}, "", "type mismatch: expected Utf8 aggregation result, got Int(0)"},
      {"Empty", arrow::int64(), {}, "[]", ""},
      {"TextLists", texts, {Value::List{"a", Value()}, Value(), Value::List{}}, R"([["a", null], null, []])", ""},
      {"TextListFromText", texts, {"a"}, "",
       R"(type mismatch: expected List<Utf8> aggregation result, got String("a"))"},
      {"TextListWrongItem", texts, {Value::List{"a", i(1)}}, "", "type mismatch: expected Utf8 list item, got Int(1)"},
      {"IntLists", ints, {Value::List{i(1), Value()}}, "[[1, null]]", ""},
      {"IntListWrongItem", ints, {Value::List{2.5}}, "", "type mismatch: expected Int64 list item, got Float(2.5)"},
      {"IntListFromInt", ints, {i(1)}, "", "type mismatch: expected List<Int64> aggregation result, got Int(1)"},
      {"FloatListsAcceptInts", floats, {Value::List{i(1), 1.5, Value()}}, "[[1.0, 1.5, null]]", ""},
      {"FloatListWrongItem", floats, {Value::List{true}}, "", "type mismatch: expected Float64 list item, got Bool(true)"},
      {"FloatListFromNested", floats, {Value::List{Value::List{}}}, "",
       "type mismatch: expected Float64 list item, got List([])"},
      {"ItemFieldIsAlwaysItem", arrow::list(arrow::field("x", arrow::utf8(), false)), {Value::List{"a"}}, R"([["a"]])", ""},
      {"BooleanLists", arrow::list(arrow::boolean()), {}, "",
       "unsupported operation: aggregation result type List<Boolean> is not implemented yet"},
      {"Int32", arrow::int32(), {Value()}, "", "unsupported operation: aggregation result type Int32 is not implemented yet"},
      {"LargeUtf8", arrow::large_utf8(), {"a"}, "",
       "unsupported operation: aggregation result type LargeUtf8 is not implemented yet"},
      {"Null", arrow::null(), {Value()}, "", "unsupported operation: aggregation result type Null is not implemented yet"},
      {"LargeList", arrow::large_list(arrow::utf8()), {}, "",
       "unsupported operation: aggregation result type LargeList<Utf8> is not implemented yet"},
  };
}

class ValueArrays : public ::testing::TestWithParam<BuildCase> {};

TEST_P(ValueArrays, BuildOrRefuse) {
  const auto& c = GetParam();
  const auto built = build_value_array(*c.target, c.values);
  // A non-empty expected message selects the refusal path, so a case meant to succeed must leave
  // error empty.
  if (!c.error.empty()) {
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().message(), c.error);
    return;
  }
  // The message is streamed so that an unexpected refusal shows its reason in the failure output.
  ASSERT_TRUE(built.ok()) << built.error().message();
  const auto& array = *built.value();
  // For a list target, the expected type is rebuilt from the item type alone, which gives the
  // default item field. ItemFieldIsAlwaysItem asks for a non-nullable field named "x", and the
  // type check passes only if the built array uses the default item field instead.
  const auto expected_type = c.target->id() == arrow::Type::LIST
                                 ? arrow::list(static_cast<const arrow::ListType&>(*c.target).value_type())
                                 : c.target;
  // ValueOrDie stops the test binary if a case's JSON does not parse, so a typo in the table shows
  // up as a crash, not as a failure.
  const auto expected = arrow::json::ArrayFromJSONString(expected_type, c.json).ValueOrDie();
  EXPECT_TRUE(array.type()->Equals(*expected_type)) << array.type()->ToString();
  EXPECT_TRUE(array.Equals(*expected)) << array.ToString();
  // ValidateFull also checks the offsets and buffers of list and string arrays, which Equals alone
  // does not confirm.
  EXPECT_TRUE(array.ValidateFull().ok());
}

// Each instance is named after its case, so names must stay unique and be valid test-name
// characters.
INSTANTIATE_TEST_SUITE_P(Lazy, ValueArrays, ::testing::ValuesIn(build_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::lazy
