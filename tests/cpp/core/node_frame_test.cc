/*
 * Tests NodeFrame, which validates a record batch with reserved _id and _label columns and indexes
 * ids to rows. Where two checks could fail, the cases fix which one reports. _id presence beats
 * _label presence, and the _label type beats nulls in _id. _id nulls beat _label nulls, and the
 * reserved-name scan beats duplicate ids. Accepted batches must index every row and keep the
 * caller's batch pointer. Later tests cover lookups by id and column name, slicing, copies, the
 * unchecked from_valid_batch path and id_string_array.
 */
#include "core/node_frame.h"

#include <gtest/gtest.h>

#include <arrow/array/array_binary.h>
#include <arrow/array/array_nested.h>
#include <arrow/record_batch.h>

#include "core/frame_batches.h"
#include "core/result.h"

namespace quivel {
namespace {

using testing::batch;
using testing::json;
using testing::labels;
using testing::node_batch;
using testing::texts;

// One rejected batch and the exact message from_record_batch must return for it.
struct ValidationCase {
  std::string name;
  std::shared_ptr<arrow::RecordBatch> batch;
  std::string message;
};

std::vector<ValidationCase> validation_cases() {
  const auto ids = texts(R"(["a", "b"])");
  const auto null_ids = texts(R"(["a", null])");
  const auto two_labels = labels(R"([["x"], []])");
  // A null item outside every list's range still counts: offsets [0, 1, 1] over items ["x", null].
  const auto hidden_null_item =
      arrow::ListArray::FromArrays(*json(arrow::int32(), "[0, 1, 1]"), *texts(R"(["x", null])")).ValueOrDie();
  // Where batch gets a third argument, the field declares one type while the array holds another.
  // The check on the array itself then fails: IdArrayDisagreesWithField says "non-Utf8 array", and
  // LabelItemsDisagreeWithField names the items' Int64. Any name starting with an underscore other
  // than exactly _id or _label is refused case-sensitively, and the first such column in schema
  // order is reported, for example __id before _b.
  return {
      {"MissingId", batch({{"_label", two_labels}}), "missing reserved column: _id"},
      {"MissingLabel", batch({{"_id", ids}}), "missing reserved column: _label"},
      {"MissingBothReportsId", batch({{"name", ids}}), "missing reserved column: _id"},
      {"IdLargeUtf8", batch({{"_id", json(arrow::large_utf8(), R"(["a", "b"])")}, {"_label", two_labels}}),
       "reserved column has wrong type: _id, expected Utf8, got LargeUtf8"},
      {"IdInt64", batch({{"_id", json(arrow::int64(), "[1, 2]")}, {"_label", two_labels}}),
       "reserved column has wrong type: _id, expected Utf8, got Int64"},
      {"LabelTypeBeforeIdNulls",
       batch({{"_id", null_ids}, {"_label", json(arrow::list(arrow::int64()), "[[1], []]")}}),
       "reserved column has wrong type: _label, expected List<Utf8>, got List<Int64>"},
      {"LabelLargeList", batch({{"_id", ids}, {"_label", json(arrow::large_list(arrow::utf8()), R"([["x"], []])")}}),
       "reserved column has wrong type: _label, expected List<Utf8>, got LargeList<Utf8>"},
      {"LabelPlainUtf8", batch({{"_id", ids}, {"_label", texts(R"(["x", "y"])")}}),
       "reserved column has wrong type: _label, expected List<Utf8>, got Utf8"},
      {"IdArrayDisagreesWithField",
       batch({{"_id", json(arrow::int64(), "[1, 2]"), arrow::utf8()}, {"_label", two_labels}}),
       "reserved column has wrong type: _id, expected Utf8, got non-Utf8 array"},
      {"IdNulls", batch({{"_id", null_ids}, {"_label", two_labels}}),
       "reserved column has wrong type: _id, expected non-null Utf8, got Utf8 with nulls"},
      {"IdNullsBeforeLabelNulls", batch({{"_id", null_ids}, {"_label", labels(R"([null, []])")}}),
       "reserved column has wrong type: _id, expected non-null Utf8, got Utf8 with nulls"},
      {"LabelArrayNotList",
       batch({{"_id", ids}, {"_label", json(arrow::int64(), "[1, 2]"), arrow::list(arrow::utf8())}}),
       "reserved column has wrong type: _label, expected List<Utf8>, got non-List array"},
      {"LabelNullList", batch({{"_id", ids}, {"_label", labels(R"([null, ["x"]])")}}),
       "reserved column has wrong type: _label, expected non-null List<Utf8>, got List<Utf8> with nulls"},
      {"LabelItemsDisagreeWithField",
       batch({{"_id", ids},
              {"_label", json(arrow::list(arrow::int64()), "[[1], []]"), arrow::list(arrow::utf8())}}),
       "reserved column has wrong type: _label, expected List<Utf8>, got Int64"},
      {"LabelNullItem", batch({{"_id", ids}, {"_label", labels(R"([["x", null], []])")}}),
       "reserved column has wrong type: _label, expected List<Utf8> with non-null child values, got List<Utf8> "
       "with null child values"},
      {"LabelNullItemOutsideLists", batch({{"_id", ids}, {"_label", hidden_null_item}}),
       "reserved column has wrong type: _label, expected List<Utf8> with non-null child values, got List<Utf8> "
       "with null child values"},
      {"UnderscoreName", batch({{"_id", ids}, {"_label", two_labels}, {"_weight", ids}}),
       "reserved column name is not allowed for user data: _weight"},
      {"UpperCaseReservedName", batch({{"_ID", ids}, {"_id", ids}, {"_label", two_labels}}),
       "reserved column name is not allowed for user data: _ID"},
      {"DoubleUnderscore", batch({{"_id", ids}, {"_label", two_labels}, {"x", ids}, {"__id", ids}, {"_b", ids}}),
       "reserved column name is not allowed for user data: __id"},
      {"LoneUnderscore", batch({{"_id", ids}, {"_label", two_labels}, {"_", ids}}),
       "reserved column name is not allowed for user data: _"},
      {"NameScanBeforeDuplicates",
       batch({{"_id", texts(R"(["a", "a"])")}, {"_label", two_labels}, {"_x", ids}}),
       "reserved column name is not allowed for user data: _x"},
      {"DuplicateId", node_batch({"a", "b", "a"}), "duplicate node id: a"},
      {"FirstRepeatInRowOrder", node_batch({"b", "a", "c", "b", "a"}), "duplicate node id: b"},
  };
}

class NodeFrameValidation : public ::testing::TestWithParam<ValidationCase> {};

// from_record_batch stops at the first failing check, so each case expects exactly one message.
TEST_P(NodeFrameValidation, ReportsFirstFailure) {
  const auto& c = GetParam();
  const auto frame = NodeFrame::from_record_batch(c.batch);
  ASSERT_FALSE(frame.ok());
  EXPECT_EQ(frame.error().message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(Core, NodeFrameValidation, ::testing::ValuesIn(validation_cases()),
                         [](const auto& info) { return info.param.name; });

struct AcceptedCase {
  std::string name;
  std::shared_ptr<arrow::RecordBatch> batch;
};

// Column order, user columns named "id" or the empty name, and a non-nullable item field named
// "labels" all pass. A second _id column passes too, and its repeated "a" is not checked for
// duplicates.
std::vector<AcceptedCase> accepted_cases() {
  const auto ids = texts(R"(["a", "b"])");
  const auto two_labels = labels(R"([["x", "y"], []])");
  return {
      {"ZeroRows", node_batch({})},
      {"EmptyLabelLists", node_batch({"a", "b"})},
      {"UserColumnsIdAndEmptyName", batch({{"id", ids}, {"", ids}, {"_id", ids}, {"_label", two_labels}})},
      {"NamedNonNullableItemField",
       batch({{"_label", json(arrow::list(arrow::field("labels", arrow::utf8(), false)), R"([["x"], []])")},
              {"_id", ids}})},
      {"IdColumnTwice", batch({{"_id", ids}, {"_label", two_labels}, {"_id", texts(R"(["a", "a"])")}})},
  };
}

class NodeFrameAccepts : public ::testing::TestWithParam<AcceptedCase> {};

// frame->batch() is compared by pointer, so the frame keeps the given batch rather than a rebuilt
// one; every row's id must map back to that same row.
TEST_P(NodeFrameAccepts, IndexesEveryRow) {
  const auto& batch = GetParam().batch;
  const auto frame = NodeFrame::from_record_batch(batch);
  ASSERT_TRUE(frame.ok()) << frame.error().message();
  EXPECT_EQ(frame->num_rows(), batch->num_rows());
  EXPECT_EQ(frame->batch(), batch);
  for (std::uint32_t row = 0; row < frame->num_rows(); ++row) {
    EXPECT_EQ(frame->row_index(frame->id_at(row)), row);
  }
}

INSTANTIATE_TEST_SUITE_P(Core, NodeFrameAccepts, ::testing::ValuesIn(accepted_cases()),
                         [](const auto& info) { return info.param.name; });

// Two columns are named "age" with different types, and _id sits at column 2, so lookups cannot
// rely on position.
NodeFrame people() {
  return NodeFrame::from_record_batch(batch({{"age", json(arrow::int64(), "[30, null, 7]")},
                                             {"_label", labels(R"([["P"], [], ["P", "Q"]])")},
                                             {"_id", texts(R"(["ann", "bob", "cy"])")},
                                             {"age", texts(R"(["x", "y", "z"])")}}))
      .expect("people are a valid node table");
}

// row returns a one-row batch with all four columns and keeps bob's null age; an unknown id gives
// nullopt from row_index and null from row.
TEST(NodeFrame, LooksUpIdsAndRows) {
  const NodeFrame frame = people();
  EXPECT_EQ(frame.row_index("ann"), 0u);
  EXPECT_EQ(frame.row_index("cy"), 2u);
  EXPECT_EQ(frame.row_index("zed"), std::nullopt);
  EXPECT_EQ(frame.row("zed"), nullptr);

  const auto row = frame.row("bob");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->num_rows(), 1);
  EXPECT_EQ(row->num_columns(), 4);
  EXPECT_TRUE(row->column(0)->IsNull(0));
  EXPECT_EQ(std::static_pointer_cast<arrow::StringArray>(row->column(2))->GetView(0), "bob");
}

// Names come back in schema order with duplicates; column returns the first column whose name
// matches exactly, so "Age" finds none.
TEST(NodeFrame, ColumnsByFirstNameInSchemaOrder) {
  const NodeFrame frame = people();
  EXPECT_EQ(frame.column_names(), (std::vector<std::string_view>{"age", "_label", "_id", "age"}));
  EXPECT_EQ(frame.column("age"), frame.batch()->column(0));
  EXPECT_EQ(frame.column("Age"), nullptr);
  EXPECT_EQ(frame.id_column()->GetView(1), "bob");
}

// slice(offset, length) gives a frame whose row indices start at 0 inside the slice, so ids
// outside it are unknown. An empty slice works, while slice(2, 2) runs past the third row and
// throws InternalFault.
TEST(NodeFrame, SliceIndexesRelativeToItself) {
  const NodeFrame frame = people();
  const NodeFrame tail = frame.slice(1, 2);
  EXPECT_EQ(tail.num_rows(), 2u);
  EXPECT_EQ(tail.row_index("bob"), 0u);
  EXPECT_EQ(tail.row_index("cy"), 1u);
  EXPECT_EQ(tail.row_index("ann"), std::nullopt);

  const NodeFrame none = frame.slice(0, 0);
  EXPECT_EQ(none.num_rows(), 0u);
  EXPECT_EQ(none.row_index("ann"), std::nullopt);
  EXPECT_THROW(frame.slice(2, 2), InternalFault);
}

// The copy shares the batch pointer and keeps answering lookups after the original is destroyed.
TEST(NodeFrame, CopyAnswersLikeTheOriginalAndOutlivesIt) {
  auto original = std::make_unique<NodeFrame>(people());
  const NodeFrame copy = *original;
  EXPECT_EQ(copy.batch(), original->batch());
  original.reset();
  EXPECT_EQ(copy.row_index("ann"), 0u);
  EXPECT_EQ(copy.row_index("cy"), 2u);
  EXPECT_EQ(copy.id_at(1), "bob");
}

// from_valid_batch does not reject repeated ids: with a at rows 0 and 2, the later row 2 is the
// one indexed.
TEST(NodeFrame, TrustedBatchKeepsLastRowOfRepeatedId) {
  const NodeFrame frame = NodeFrame::from_valid_batch(node_batch({"a", "b", "a"}));
  EXPECT_EQ(frame.row_index("a"), 2u);
  EXPECT_EQ(frame.row_index("b"), 1u);
}

struct FaultCase {
  std::string name;
  std::shared_ptr<arrow::RecordBatch> batch;
  std::string text;
};

class NodeFrameTrustedFault : public ::testing::TestWithParam<FaultCase> {};

// from_valid_batch throws InternalFault, and its what() text names the broken precondition
// exactly.
TEST_P(NodeFrameTrustedFault, NamesBrokenPrecondition) {
  try {
    (void)NodeFrame::from_valid_batch(GetParam().batch);
    FAIL() << "expected an internal fault";
  } catch (const InternalFault& fault) {
    EXPECT_STREQ(fault.what(), GetParam().text.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Core, NodeFrameTrustedFault,
    ::testing::Values(FaultCase{"NoId", batch({{"_label", labels("[[]]")}}), "_id column must exist in a validated batch"},
                      FaultCase{"IdNotUtf8", batch({{"_id", json(arrow::int64(), "[1]")}}), "_id column must be Utf8"},
                      FaultCase{"NullId", batch({{"_id", texts("[null]")}}),
                                "_id values are non-null in a validated batch"}),
    [](const auto& info) { return info.param.name; });

// With two _id columns, the first is returned as the same array pointer; a LargeUtf8 _id gets the
// "non-Utf8 array" message.
TEST(IdStringArray, ReadsFirstIdColumn) {
  const auto first = texts(R"(["a"])");
  const auto ids = id_string_array(*batch({{"_id", first}, {"_id", texts(R"(["b"])")}}));
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(*ids, first);
  EXPECT_EQ(id_string_array(*batch({{"id", first}})).error().message(), "missing reserved column: _id");
  EXPECT_EQ(id_string_array(*batch({{"_id", json(arrow::large_utf8(), R"(["a"])")}})).error().message(),
            "reserved column has wrong type: _id, expected Utf8, got non-Utf8 array");
}

}  // namespace
}  // namespace quivel
