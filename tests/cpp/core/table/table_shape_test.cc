/*
 * Checks that string_array finds a column by name and returns the batch's own Utf8 array without
 * copying it. It refuses a missing column, and it refuses any column that is not plain Utf8, large
 * Utf8 included. The schema has two fields named n, and looking up n gives the wrong-type error
 * rather than the Utf8 one.
 */
#include "core/table/table_shape.h"

#include <gtest/gtest.h>

#include <arrow/array.h>
#include <arrow/record_batch.h>

#include "core/table/frame_batches.h"

namespace quivel {
namespace {

TEST(StringArray, ViewsUtf8ColumnsAndRefusesOthers) {
  using testing::json;
  auto schema = arrow::schema({arrow::field("_id", arrow::utf8()), arrow::field("n", arrow::int64()),
                               arrow::field("n", arrow::utf8()), arrow::field("_type", arrow::large_utf8())});
  const auto batch = arrow::RecordBatch::Make(
      schema, 2,
      {json(arrow::utf8(), R"(["p", "q"])"), json(arrow::int64(), "[7, 8]"), json(arrow::utf8(), R"(["s", "t"])"),
       json(arrow::large_utf8(), R"(["k", "l"])")});
  const auto ids = string_array(*batch, "_id");
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(ids.value()->GetView(1), "q");
  // Equal raw pointers show that the result is the batch's column itself.
  EXPECT_EQ(ids.value().get(), batch->column(0).get());
  EXPECT_EQ(string_array(*batch, "_dst").error().message(), "missing reserved column: _dst");
  EXPECT_EQ(string_array(*batch, "_type").error().message(),
            "reserved column has wrong type: _type, expected Utf8, got non-Utf8 array");
  // The Int64 n comes first in the schema and the Utf8 n second, and the lookup still reports the
  // wrong-type error.
  EXPECT_EQ(string_array(*batch, "n").error().message(),
            "reserved column has wrong type: n, expected Utf8, got non-Utf8 array");
}

}  // namespace
}  // namespace quivel
