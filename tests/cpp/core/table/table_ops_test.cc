/*
 * Tests the table helpers that turn a boolean mask into row indices, gather rows by index, and
 * stack batches into one column or table. A mask must match the batch length, and its null entries
 * count as not kept. A column that a batch lacks is filled with nulls. A column whose type differs
 * between batches stops the stack with an error that names the column and both types.
 */
#include "core/table/table_ops.h"

#include <gtest/gtest.h>

#include <arrow/array/array_primitive.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/table/frame_batches.h"
#include "core/base/result.h"

namespace quivel {
namespace {

using testing::batch;
using testing::json;
using testing::texts;
using Rows = std::vector<std::uint32_t>;

// Builds a boolean array from JSON text; the static cast relies on json returning an array of the
// boolean type asked for.
std::shared_ptr<arrow::BooleanArray> mask(const std::string& text) {
  return std::static_pointer_cast<arrow::BooleanArray>(json(arrow::boolean(), text));
}

TEST(KeptRows, TrueEntriesAscendingNullsDropped) {
  const auto three = batch({{"n", json(arrow::int64(), "[1, 2, 3]")}});
  // Only true entries are kept and nulls are dropped, so [true, null, true] gives rows 0 and 2 in
  // ascending order.
  EXPECT_EQ(*kept_rows(*three, *mask("[true, null, true]")), (Rows{0, 2}));
  // A mask with no true entry gives an empty row list, not an error.
  EXPECT_EQ(*kept_rows(*three, *mask("[false, false, false]")), Rows{});
  // A sliced mask reads its own window of the bits.
  EXPECT_EQ(*kept_rows(*three, *std::static_pointer_cast<arrow::BooleanArray>(
                                   mask("[true, false, true, true]")->Slice(1))),
            (Rows{1, 2}));
  // The mask length must equal the batch's row count; the message gives the expected count first,
  // then the actual one.
  EXPECT_EQ(kept_rows(*three, *mask("[true]")).error().message(), "length mismatch: expected 3, got 1");
}

TEST(TakeBatch, KeepsSchemaAndLeavesBoundsToTheKernel) {
  const auto source = batch({{"n", json(arrow::int64(), "[10, 20, 30]")}, {"s", texts(R"(["a", "b", "c"])")}});
  // Indices may repeat and come in any order, and the output follows their order, so {2, 2, 0}
  // picks 30, 30, 10.
  const auto taken = take_batch(*source, Rows{2, 2, 0}).ValueOrDie();
  // EXPECT_EQ on shared pointers compares identity, so the taken batch reuses the source's schema
  // object.
  EXPECT_EQ(taken->schema(), source->schema());
  EXPECT_TRUE(taken->column(0)->Equals(*json(arrow::int64(), "[30, 30, 10]")));
  EXPECT_TRUE(taken->column(1)->Equals(*texts(R"(["c", "c", "a"])")));
  EXPECT_EQ(take_batch(*source, Rows{}).ValueOrDie()->num_rows(), 0);
  // With three rows, index 3 is past the end and the result fails.
  EXPECT_FALSE(take_batch(*source, Rows{3}).ok());
}

TEST(ConcatBuildColumn, FillsLackingTablesWithNulls) {
  const auto with_n = batch({{"n", json(arrow::int64(), "[1, 2]")}});
  const auto without_n = batch({{"m", texts(R"(["x"])")}});
  const auto no_rows = batch({{"n", json(arrow::int64(), "[]")}});
  // Stacking gives one null for each row of without_n, 1 and 2 from with_n, and nothing from the
  // empty batch, which yields [null, 1, 2, null].
  const std::vector<std::shared_ptr<arrow::RecordBatch>> batches{without_n, with_n, no_rows, without_n};
  const auto column = concat_build_column(*arrow::field("n", arrow::int64()), batches);
  ASSERT_TRUE(column.ok()) << column.error().message();
  EXPECT_TRUE((*column)->Equals(*json(arrow::int64(), "[null, 1, 2, null]")));
}

// The two batches list k and v in different orders, yet the error is about v, so columns are
// matched by name; only k is passed as a leading column.
TEST(ConcatBatches, ClashOnAnUnlistedColumnStopsTheStack) {
  const auto left = batch({{"k", texts(R"(["a"])")}, {"v", json(arrow::int32(), "[1]")}});
  const auto right = batch({{"v", json(arrow::int64(), "[2]")}, {"k", texts(R"(["b"])")}});
  const std::vector<std::string_view> leading{"k"};
  const std::vector<std::shared_ptr<arrow::RecordBatch>> batches{left, right};
  // The later batch's type (Int64) is named first and the earlier one (Int32) second.
  EXPECT_EQ(concat_batches(batches, leading).error().message(),
            "type mismatch: column 'v': type Int64 is incompatible with Int32");
}

}  // namespace
}  // namespace quivel
