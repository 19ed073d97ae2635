/*
 * Checks how single Arrow cells become Values: read_array_value for one array and position,
 * CellReader for a reused array, and read_column_value for a named column of a record batch. A
 * table of cases pairs an array type and JSON contents with the expected Value text or error
 * message. The remaining tests cover sliced arrays and duplicate column names.
 */
#include "lazy/cell_reader.h"

#include <gtest/gtest.h>

#include <arrow/array.h>
#include <arrow/json/from_string.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"
#include "lazy/value.h"

namespace quivel::lazy {
namespace {

std::shared_ptr<arrow::Array> array_of(const std::shared_ptr<arrow::DataType>& type, const std::string& json) {
  return arrow::json::ArrayFromJSONString(type, json).ValueOrDie();
}

// Folds success and failure into one string, the Value's debug text or the error message, so each
// case compares a single expectation.
std::string outcome(const Result<Value>& result) {
  return result.ok() ? debug_string(result.value()) : result.error().message();
}

struct CellCase {
  std::string name;
  std::shared_ptr<arrow::DataType> type;
  std::string json;
  std::int64_t row;
  std::string outcome;
};

std::vector<CellCase> cell_cases() {
  const auto text_list = arrow::list(arrow::utf8());
  // A null cell reads as Null whatever the type, even for types that are refused once a cell holds
  // data, such as Int32 or a list of Int64. Non-null list items must be Utf8, and null items
  // inside a list are dropped. The name passed to the reader, here c, appears in each refusal
  // message.
  return {
      {"Utf8", arrow::utf8(), R"(["x", "a\"b"])", 1, R"(String("a\"b"))"},
      {"Utf8Null", arrow::utf8(), R"(["x", null])", 1, "Null"},
      {"Int8SignExtends", arrow::int8(), "[0, -128]", 1, "Int(-128)"},
      {"Int64", arrow::int64(), "[-9223372036854775808]", 0, "Int(-9223372036854775808)"},
      {"Float64", arrow::float64(), "[2.5]", 0, "Float(2.5)"},
      {"Boolean", arrow::boolean(), "[false, true]", 1, "Bool(true)"},
      {"TextListSkipsNullItems", text_list, R"([["a", null, "b"]])", 0, R"(List([String("a"), String("b")]))"},
      {"TextListEmpty", text_list, R"([["z"], []])", 1, "List([])"},
      {"TextListNull", text_list, R"([null])", 0, "Null"},
      {"Int64ListNull", arrow::list(arrow::int64()), "[null]", 0, "Null"},
      {"Int64List", arrow::list(arrow::int64()), "[[1]]", 0,
       "type mismatch: list column c currently supports Utf8 children only"},
      {"LargeUtf8List", arrow::list(arrow::large_utf8()), R"([["a"]])", 0,
       "type mismatch: list column c currently supports Utf8 children only"},
      {"Int32Null", arrow::int32(), "[null]", 0, "Null"},
      {"Int32", arrow::int32(), "[1]", 0, "unsupported operation: executor cannot read column c with type Int32"},
      {"UInt64", arrow::uint64(), "[1]", 0, "unsupported operation: executor cannot read column c with type UInt64"},
      {"Float32", arrow::float32(), "[1]", 0, "unsupported operation: executor cannot read column c with type Float32"},
      {"LargeUtf8", arrow::large_utf8(), R"(["a"])", 0,
       "unsupported operation: executor cannot read column c with type LargeUtf8"},
      {"Date32", arrow::date32(), "[1]", 0, "unsupported operation: executor cannot read column c with type Date32"},
      {"LargeList", arrow::large_list(arrow::utf8()), R"([["a"]])", 0,
       "unsupported operation: executor cannot read column c with type LargeList<Utf8>"},
  };
}

class CellReads : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellReads, ReadOrRefuse) {
  const auto& c = GetParam();
  const auto array = array_of(c.type, c.json);
  // The third argument c is the column name that the expected refusal messages quote.
  EXPECT_EQ(outcome(read_array_value(*array, c.row, "c")), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Lazy, CellReads, ::testing::ValuesIn(cell_cases()),
                         [](const auto& info) { return info.param.name; });

// Positions are relative to the slice: after Slice(2), position 0 is the original third element,
// and after Slice(1) of the numbers, position 0 is the original null.
TEST(CellReader, ReadsSlicedArraysAtTheirOwnPositions) {
  const auto texts = array_of(arrow::list(arrow::utf8()), R"([["a"], null, ["b", "c"], ["d"]])")->Slice(2);
  const CellReader reader(*texts, "_label");
  EXPECT_EQ(outcome(reader.read(0)), R"(List([String("b"), String("c")]))");
  EXPECT_EQ(outcome(reader.read(1)), R"(List([String("d")]))");
  const auto numbers = array_of(arrow::int64(), "[1, null, 3]")->Slice(1);
  EXPECT_EQ(outcome(read_array_value(*numbers, 0, "n")), "Null");
  EXPECT_EQ(outcome(read_array_value(*numbers, 1, "n")), "Int(3)");
}

std::shared_ptr<arrow::RecordBatch> sample_batch() {
  // Two columns share the name n, an Int64 then a Utf8, to show which one a lookup by name picks.
  auto schema = arrow::schema({arrow::field("_id", arrow::utf8()), arrow::field("n", arrow::int64()),
                               arrow::field("n", arrow::utf8()), arrow::field("_type", arrow::large_utf8())});
  return arrow::RecordBatch::Make(schema, 2,
                                  {array_of(arrow::utf8(), R"(["p", "q"])"), array_of(arrow::int64(), "[7, 8]"),
                                   array_of(arrow::utf8(), R"(["s", "t"])"), array_of(arrow::large_utf8(), R"(["k", "l"])")});
}

TEST(ReadColumnValue, TakesTheFirstColumnOfTheName) {
  const auto batch = sample_batch();
  // Row 1 of the first n column is 8, so Int(8) shows that the Int64 column wins over the later
  // Utf8 one; names match exactly, so N is not found.
  EXPECT_EQ(outcome(read_column_value(*batch, 1, "n")), "Int(8)");
  EXPECT_EQ(outcome(read_column_value(*batch, 0, "_id")), R"(String("p"))");
  EXPECT_EQ(outcome(read_column_value(*batch, 0, "N")), "column not found: N");
}

}  // namespace
}  // namespace quivel::lazy
