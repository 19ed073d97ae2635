/*
 * Tests NodeFrame, the node table built over an Arrow record batch with reserved `_id` and
 * `_label` columns, using the JSON batch helpers from frame_batches.h. Table-driven suites pin the
 * exact first error `from_record_batch` reports, so the order of its checks is part of what is
 * tested, and they also pin the batches it must accept. Other tests cover id and column lookup,
 * slicing, copies, and the `InternalFault`s that `from_valid_batch` throws. The derived tables
 * (filter, select, concat, gather_rows, difference, intersect) are checked for ids, schema and
 * metadata, and for an id index that matches the new rows. The last test runs first lookups from
 * several threads at once.
 */
#include "core/table/node_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <arrow/array/array_binary.h>
#include <arrow/array/array_nested.h>
#include <arrow/array/array_primitive.h>
#include <arrow/record_batch.h>
#include <arrow/util/key_value_metadata.h>

#include "core/table/edge_frame.h"
#include "core/table/frame_batches.h"
#include "core/base/result.h"

namespace quivel {
namespace {

using testing::batch;
using testing::json;
using testing::labels;
using testing::node_batch;
using testing::texts;

// A rejected batch, paired with the exact message `from_record_batch` must return for it; `name`
// becomes the gtest case suffix.
struct ValidationCase {
  std::string name;
  std::shared_ptr<arrow::RecordBatch> batch;
  std::string message;
};

// The cases together fix the order of checks. `_id` presence comes before `_label` presence, and
// `_label` type before `_id` nulls. `_id` nulls come before `_label` nulls, and the reserved-name
// scan comes before duplicate ids. Each such case builds a batch that breaks two rules and expects
// the earlier one to be reported.
std::vector<ValidationCase> validation_cases() {
  const auto ids = texts(R"(["a", "b"])");
  const auto null_ids = texts(R"(["a", null])");
  // Two rows, to match the two ids above, since `batch` takes its row count from the first column.
  const auto two_labels = labels(R"([["x"], []])");
  // A null item outside every list's range still counts: offsets [0, 1, 1] over items ["x", null].
  const auto hidden_null_item =
      arrow::ListArray::FromArrays(*json(arrow::int32(), "[0, 1, 1]"), *texts(R"(["x", null])")).ValueOrDie();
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

// Empty fixture: all of the work is in the parameter.
class NodeFrameValidation : public ::testing::TestWithParam<ValidationCase> {};

// The batch must be refused with this exact text, so rewording a message breaks these cases.
TEST_P(NodeFrameValidation, ReportsFirstFailure) {
  const auto& c = GetParam();
  const auto frame = NodeFrame::from_record_batch(c.batch);
  ASSERT_FALSE(frame.ok());
  EXPECT_EQ(frame.error().message(), c.message);
}

// gtest takes each case name as the test suffix, so the names must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Core, NodeFrameValidation, ::testing::ValuesIn(validation_cases()),
                         [](const auto& info) { return info.param.name; });

// A batch `from_record_batch` must accept as it is.
struct AcceptedCase {
  std::string name;
  std::shared_ptr<arrow::RecordBatch> batch;
};

// Accepted because only names starting with an underscore are reserved: "id" and the empty name
// pass. A named, non-nullable item field in `_label` passes too, and so does a second exact `_id`
// column, even though its values repeat. The validator reads only the first `_id` column, while
// "_ID" in the failures is rejected.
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

// Besides the row count, the frame must hold the very batch it was given (same pointer), and every
// id must map back to its own row.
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

// `age` appears twice with different types, and the reserved columns sit in the middle, so lookups
// by name must pick the first match in schema order. Rows: ann (age 30, [P]), bob (null age, []),
// cy (age 7, [P, Q]).
NodeFrame people() {
  return NodeFrame::from_record_batch(batch({{"age", json(arrow::int64(), "[30, null, 7]")},
                                             {"_label", labels(R"([["P"], [], ["P", "Q"]])")},
                                             {"_id", texts(R"(["ann", "bob", "cy"])")},
                                             {"age", texts(R"(["x", "y", "z"])")}}))
      .expect("people are a valid node table");
}

// Unknown ids give `nullopt` from `row_index` and a null pointer from `row`.
TEST(NodeFrame, LooksUpIdsAndRows) {
  const NodeFrame frame = people();
  EXPECT_EQ(frame.row_index("ann"), 0u);
  EXPECT_EQ(frame.row_index("cy"), 2u);
  EXPECT_EQ(frame.row_index("zed"), std::nullopt);
  EXPECT_EQ(frame.row("zed"), nullptr);

  // `row` returns a one-row batch with all four columns; column 0 is the Int64 `age` (null for
  // bob) and column 2 is `_id`.
  const auto row = frame.row("bob");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->num_rows(), 1);
  EXPECT_EQ(row->num_columns(), 4);
  EXPECT_TRUE(row->column(0)->IsNull(0));
  EXPECT_EQ(std::static_pointer_cast<arrow::StringArray>(row->column(2))->GetView(0), "bob");
}

// `column_names` keeps duplicates and schema order, while `column` returns the first match and is
// case-sensitive.
TEST(NodeFrame, ColumnsByFirstNameInSchemaOrder) {
  const NodeFrame frame = people();
  EXPECT_EQ(frame.column_names(), (std::vector<std::string_view>{"age", "_label", "_id", "age"}));
  EXPECT_EQ(frame.column("age"), frame.batch()->column(0));
  EXPECT_EQ(frame.column("Age"), nullptr);
  EXPECT_EQ(frame.id_column()->GetView(1), "bob");
}

// A slice gets its own index with positions counted from the slice start: in slice(1, 2) bob is
// row 0 and cy is row 1, and ann is gone.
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
  // Rows 2..3 run past the three rows, and `slice` reports this by throwing rather than with an
  // error result.
  EXPECT_THROW(frame.slice(2, 2), InternalFault);
}

// The copy is checked only after the original is destroyed, so its lookups cannot depend on the
// original object still existing.
TEST(NodeFrame, CopyAnswersLikeTheOriginalAndOutlivesIt) {
  auto original = std::make_unique<NodeFrame>(people());
  const NodeFrame copy = *original;
  EXPECT_EQ(copy.batch(), original->batch());
  original.reset();
  EXPECT_EQ(copy.row_index("ann"), 0u);
  EXPECT_EQ(copy.row_index("cy"), 2u);
  EXPECT_EQ(copy.id_at(1), "bob");
}

// `from_valid_batch` skips the duplicate check; with ids a, b, a the later row wins, so "a" maps
// to 2, not 0.
TEST(NodeFrame, TrustedBatchKeepsLastRowOfRepeatedId) {
  const NodeFrame frame = NodeFrame::from_valid_batch(node_batch({"a", "b", "a"}));
  EXPECT_EQ(frame.row_index("a"), 2u);
  EXPECT_EQ(frame.row_index("b"), 1u);
}

// A batch that breaks a precondition of `from_valid_batch`, with the exact `what()` text of the
// fault.
struct FaultCase {
  std::string name;
  std::shared_ptr<arrow::RecordBatch> batch;
  std::string text;
};

class NodeFrameTrustedFault : public ::testing::TestWithParam<FaultCase> {};

// Returning normally is itself a failure; otherwise the fault text must match exactly.
TEST_P(NodeFrameTrustedFault, NamesBrokenPrecondition) {
  try {
    (void)NodeFrame::from_valid_batch(GetParam().batch);
    FAIL() << "expected an internal fault";
  } catch (const InternalFault& fault) {
    EXPECT_STREQ(fault.what(), GetParam().text.c_str());
  }
}

// The last two batches have no `_label` column at all, yet the fault is about `_id`, so the `_id`
// checks run first.
INSTANTIATE_TEST_SUITE_P(
    Core, NodeFrameTrustedFault,
    ::testing::Values(FaultCase{"NoId", batch({{"_label", labels("[[]]")}}), "_id column must exist in a validated batch"},
                      FaultCase{"IdNotUtf8", batch({{"_id", json(arrow::int64(), "[1]")}}), "_id column must be Utf8"},
                      FaultCase{"NullId", batch({{"_id", texts("[null]")}}),
                                "_id values are non-null in a validated batch"}),
    [](const auto& info) { return info.param.name; });

// `id_string_array` returns the first `_id` array itself (pointer equal). For LargeUtf8 it says
// "got non-Utf8 array", whereas `from_record_batch` names the type (IdLargeUtf8 above).
TEST(IdStringArray, ReadsFirstIdColumn) {
  const auto first = texts(R"(["a"])");
  const auto ids = id_string_array(*batch({{"_id", first}, {"_id", texts(R"(["b"])")}}));
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(*ids, first);
  EXPECT_EQ(id_string_array(*batch({{"id", first}})).error().message(), "missing reserved column: _id");
  EXPECT_EQ(id_string_array(*batch({{"_id", json(arrow::large_utf8(), R"(["a"])")}})).error().message(),
            "reserved column has wrong type: _id, expected Utf8, got non-Utf8 array");
}

// Derived tables.

using Names = std::vector<std::string>;
using Ids = std::vector<std::string>;

// Ids in row order, for comparing whole derived tables at once.
Ids ids_of(const NodeFrame& frame) {
  Ids ids;
  for (std::uint32_t row = 0; row < frame.num_rows(); ++row) ids.emplace_back(frame.id_at(row));
  return ids;
}

// Field names in schema order, duplicates kept.
Names names_of(const arrow::Schema& schema) {
  Names names;
  for (const auto& field : schema.fields()) names.push_back(field->name());
  return names;
}

// Every id finds its own row again, so the index was rebuilt for the derived rows.
void expect_indexed(const NodeFrame& frame) {
  for (std::uint32_t row = 0; row < frame.num_rows(); ++row) EXPECT_EQ(frame.row_index(frame.id_at(row)), row);
}

// A Boolean mask from JSON; nulls are allowed and tested in the filter cases.
std::shared_ptr<arrow::BooleanArray> mask(const std::string& text) {
  return std::static_pointer_cast<arrow::BooleanArray>(json(arrow::boolean(), text));
}

// Parses a batch that the test expects to be valid; a failure aborts through `expect`.
NodeFrame valid(std::shared_ptr<arrow::RecordBatch> nodes) {
  return NodeFrame::from_record_batch(std::move(nodes)).expect("test nodes are valid");
}

// Adds schema-level metadata so tests can tell whether a derived table keeps it or drops it.
std::shared_ptr<arrow::RecordBatch> with_schema_metadata(const std::shared_ptr<arrow::RecordBatch>& nodes) {
  return nodes->ReplaceSchemaMetadata(arrow::key_value_metadata({"origin"}, {"test"}));
}

// `kept` is the ids expected after filtering `ids` with the JSON mask.
struct FilterCase {
  std::string name;
  Ids ids;
  std::string mask;
  Ids kept;
};

class NodeFrameFilter : public ::testing::TestWithParam<FilterCase> {};

// The filtered frame must have the source schema with metadata, an index rebuilt for its rows, and
// the source frame left with its full row count.
TEST_P(NodeFrameFilter, KeepsTrueRowsInOrderWithSchema) {
  const auto& c = GetParam();
  const auto source = with_schema_metadata(node_batch(c.ids));
  const NodeFrame frame = valid(source);
  const auto filtered = frame.filter(*mask(c.mask));
  ASSERT_TRUE(filtered.ok()) << filtered.error().message();
  EXPECT_EQ(ids_of(*filtered), c.kept);
  EXPECT_TRUE(filtered->schema()->Equals(*source->schema(), /*check_metadata=*/true));
  expect_indexed(*filtered);
  EXPECT_EQ(frame.num_rows(), c.ids.size());
}

// A null mask entry drops its row like false does; an empty table takes the empty mask.
INSTANTIATE_TEST_SUITE_P(
    Core, NodeFrameFilter,
    ::testing::Values(FilterCase{"Mixed", {"a", "b", "c"}, "[true, false, true]", {"a", "c"}},
                      FilterCase{"NullDropsRow", {"a", "b", "c"}, "[null, true, true]", {"b", "c"}},
                      FilterCase{"AllFalse", {"a", "b"}, "[false, false]", {}},
                      FilterCase{"AllTrue", {"a", "b"}, "[true, true]", {"a", "b"}},
                      FilterCase{"EmptyTable", {}, "[]", {}}),
    [](const auto& info) { return info.param.name; });

// The mask must match the row count exactly, whether shorter or longer; the message gives expected
// then got (3 rows in `people()`).
TEST(NodeFrame, FilterRefusesMaskOfOtherLength) {
  EXPECT_EQ(people().filter(*mask("[true, false]")).error().message(), "length mismatch: expected 3, got 2");
  EXPECT_EQ(people().filter(*mask("[true, false, true, true]")).error().message(),
            "length mismatch: expected 3, got 4");
}

// `request` is the argument to `select`, and `columns` the resulting schema names in order.
struct SelectCase {
  std::string name;
  Names request;
  Names columns;  // empty when the request fails
  std::string message;
};

class NodeFrameSelect : public ::testing::TestWithParam<SelectCase> {};

// Columns a, b after the reserved ones; field "a" carries metadata, the schema too.
TEST_P(NodeFrameSelect, ReservedFirstThenRequestOrder) {
  const auto& c = GetParam();
  const auto source = node_batch({"x", "y"});
  const auto field_metadata = arrow::key_value_metadata({"unit"}, {"cm"});
  // Schema order is a, _id, b, _label; `ReplaceSchema` attaches field metadata to "a", and schema
  // metadata is then added on top.
  const NodeFrame frame = valid(with_schema_metadata(
      batch({{"a", json(arrow::int64(), "[1, 2]")}, {"_id", source->column(0)}, {"b", texts(R"(["p", "q"])")},
             {"_label", source->column(1)}})
          ->ReplaceSchema(arrow::schema({arrow::field("a", arrow::int64())->WithMetadata(field_metadata),
                                         arrow::field("_id", arrow::utf8()), arrow::field("b", arrow::utf8()),
                                         arrow::field("_label", arrow::list(arrow::utf8()))}))
          .ValueOrDie()));
  const auto selected = frame.select(c.request);
  // Failing cases stop after checking the message; `columns` is empty for them.
  if (!c.message.empty()) {
    EXPECT_EQ(selected.error().message(), c.message);
    return;
  }
  ASSERT_TRUE(selected.ok()) << selected.error().message();
  EXPECT_EQ(names_of(*selected->schema()), c.columns);
  // Schema-level metadata is dropped by `select`, while field metadata survives (checked just
  // below).
  EXPECT_EQ(selected->schema()->metadata(), nullptr);
  for (const auto& name : c.columns) {
    // Columns are shared by pointer with the source, not rebuilt.
    EXPECT_EQ(selected->column(name), frame.column(name)) << name << " is shared";
    const auto field = selected->schema()->GetFieldByName(name);
    EXPECT_TRUE(field->Equals(*frame.schema()->GetFieldByName(name), /*check_metadata=*/true)) << name;
  }
  // The selection has its own working index; "y" is still row 1 because `select` keeps all rows.
  EXPECT_EQ(selected->row_index("y"), 1u);
}

// The reserved columns always lead, then requested names in request order with repeats and
// reserved names skipped: {b, _id, a, b} gives {_id, _label, b, a}. The first missing name in
// request order is reported, so "nope" comes before "zip".
INSTANTIATE_TEST_SUITE_P(
    Core, NodeFrameSelect,
    ::testing::Values(SelectCase{"Nothing", {}, {"_id", "_label"}, ""},
                      SelectCase{"RepeatsAndReserved", {"b", "_id", "a", "b"}, {"_id", "_label", "b", "a"}, ""},
                      SelectCase{"FieldMetadataKept", {"a"}, {"_id", "_label", "a"}, ""},
                      SelectCase{"FirstMissingReported", {"a", "nope", "zip"}, {}, "column not found: nope"},
                      SelectCase{"CaseSensitive", {"A"}, {}, "column not found: A"}),
    [](const auto& info) { return info.param.name; });

// Frames to stack, and the exact message `concat` must fail with.
struct ConcatCase {
  std::string name;
  std::vector<std::shared_ptr<arrow::RecordBatch>> tables;
  std::string message;
};

// Type clashes name the later frame's type first, then the type already seen ("Utf8 is
// incompatible with Int64" when frame one had Int64). Columns are checked in first-appearance
// order: y clashes before z even though frame two lists z first. A `_label` item field named "tag"
// counts as a different type. Ids must be unique across all frames.
std::vector<ConcatCase> concat_failures() {
  const auto ab = node_batch({"a", "b"});
  const auto c = node_batch({"c"});
  const auto id_a = texts(R"(["a"])");
  const auto id_c = texts(R"(["c"])");
  const auto no_labels = labels("[[]]");
  const auto named_items = json(arrow::list(arrow::field("tag", arrow::utf8())), "[[]]");
  return {
      {"NoTables", {}, "invalid config: concat requires at least one frame"},
      {"LaterTypeNamedFirst",
       {batch({{"_id", id_a}, {"_label", no_labels}, {"x", json(arrow::int64(), "[1]")}}),
        batch({{"_id", id_c}, {"_label", no_labels}, {"x", texts(R"(["1"])")}})},
       "type mismatch: column 'x': type Utf8 is incompatible with Int64"},
      {"LabelItemName",
       {ab, batch({{"_id", id_c}, {"_label", named_items}})},
       "type mismatch: column '_label': type List<Field { name: \"tag\", data_type: Utf8, nullable: true }> is "
       "incompatible with List<Utf8>"},
      {"FirstClashByColumnOrder",
       {batch({{"_id", id_a}, {"_label", no_labels}, {"y", json(arrow::int64(), "[1]")}, {"z", texts(R"(["1"])")}}),
        batch({{"_id", id_c}, {"_label", no_labels}, {"z", json(arrow::int64(), "[1]")}, {"y", texts(R"(["1"])")}})},
       "type mismatch: column 'y': type Utf8 is incompatible with Int64"},
      {"SharedId", {ab, c, node_batch({"d", "b"})}, "duplicate node id: b"},
  };
}

class NodeFrameConcatFailure : public ::testing::TestWithParam<ConcatCase> {};

TEST_P(NodeFrameConcatFailure, ReportsFirstProblem) {
  std::vector<NodeFrame> frames;
  for (const auto& table : GetParam().tables) frames.push_back(valid(table));
  // Pointers are taken only after `frames` stops growing, since `push_back` may reallocate and
  // leave earlier pointers dangling.
  std::vector<const NodeFrame*> pointers;
  for (const auto& frame : frames) pointers.push_back(&frame);
  EXPECT_EQ(NodeFrame::concat(pointers).error().message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Core, NodeFrameConcatFailure, ::testing::ValuesIn(concat_failures()),
                         [](const auto& info) { return info.param.name; });

// Output columns are the reserved pair, then the others in order of first appearance across
// frames, so a then b. A column missing from a frame is filled with nulls for its rows: p gets a
// null `b`.
TEST(NodeFrame, ConcatMergesColumnsByFirstAppearance) {
  const auto field_metadata = arrow::key_value_metadata({"unit"}, {"cm"});
  // Field "a" is non-nullable and carries metadata in the first frame only, while the second frame
  // has it as a plain nullable field.
  const auto first_batch = batch({{"a", json(arrow::int64(), "[1]")}, {"_id", texts(R"(["p"])")}, {"_label", labels(R"([["L"]])")}});
  const NodeFrame first = valid(with_schema_metadata(
      first_batch
          ->ReplaceSchema(arrow::schema({arrow::field("a", arrow::int64(), false)->WithMetadata(field_metadata),
                                         arrow::field("_id", arrow::utf8()),
                                         arrow::field("_label", arrow::list(arrow::utf8()))}))
          .ValueOrDie()));
  const NodeFrame second = valid(batch({{"_id", texts(R"(["q", "r"])")},
                                        {"b", texts(R"(["x", "y"])")},
                                        {"_label", labels("[[], []]")},
                                        {"a", json(arrow::int64(), "[2, 3]")}}));
  const std::vector<const NodeFrame*> frames{&first, &second};
  const auto merged = NodeFrame::concat(frames);
  ASSERT_TRUE(merged.ok()) << merged.error().message();
  EXPECT_EQ(names_of(*merged->schema()), (Names{"_id", "_label", "a", "b"}));
  EXPECT_EQ(ids_of(*merged), (Ids{"p", "q", "r"}));
  expect_indexed(*merged);
  EXPECT_TRUE(merged->column("a")->Equals(*json(arrow::int64(), "[1, 2, 3]")));
  EXPECT_TRUE(merged->column("b")->Equals(*texts(R"([null, "x", "y"])")));
  EXPECT_TRUE(merged->column("_label")->Equals(*labels(R"([["L"], [], []])")));
  // Nullability is the OR of the holders; metadata of fields and schema is gone.
  EXPECT_TRUE(merged->schema()->GetFieldByName("a")->nullable());
  EXPECT_EQ(merged->schema()->GetFieldByName("a")->metadata(), nullptr);
  EXPECT_TRUE(merged->schema()->GetFieldByName("b")->nullable());
  EXPECT_EQ(merged->schema()->metadata(), nullptr);
}

// When every frame declares a field non-nullable, the merged field stays non-nullable, the other
// side of the OR rule.
TEST(NodeFrame, ConcatKeepsNonNullableWhenEveryHolderIs) {
  const auto strict = [](const std::string& ids) {
    return valid(batch({{"_id", texts(ids)}, {"_label", labels("[[]]")}, {"n", json(arrow::int64(), "[1]")}})
                     ->ReplaceSchema(arrow::schema({arrow::field("_id", arrow::utf8(), false),
                                                    arrow::field("_label", arrow::list(arrow::utf8()), false),
                                                    arrow::field("n", arrow::int64(), false)}))
                     .ValueOrDie());
  };
  const NodeFrame left = strict(R"(["a"])");
  const NodeFrame right = strict(R"(["b"])");
  const std::vector<const NodeFrame*> frames{&left, &right};
  const auto merged = NodeFrame::concat(frames).expect("same schemas stack");
  for (const auto& field : merged.schema()->fields()) EXPECT_FALSE(field->nullable()) << field->name();
}

// With one frame, `concat` returns the same batch pointer, so its schema metadata is kept, unlike
// a merge of two.
TEST(NodeFrame, ConcatOfOneIsTheTableUnchanged) {
  const NodeFrame only = valid(with_schema_metadata(batch({{"z", json(arrow::int64(), "[1]")},
                                                           {"_label", labels("[[]]")},
                                                           {"_id", texts(R"(["a"])")}})));
  const std::vector<const NodeFrame*> frames{&only};
  const auto copy = NodeFrame::concat(frames).expect("one table stacks");
  EXPECT_EQ(copy.batch(), only.batch());
  EXPECT_EQ(copy.row_index("a"), 0u);
}

// `rows` are source positions to take, in order.
struct GatherCase {
  std::string name;
  std::vector<std::uint32_t> rows;
  Ids ids;  // of the gathered rows, when it succeeds
  std::string message;
};

class NodeFrameGather : public ::testing::TestWithParam<GatherCase> {};

// `gather_rows` yields a plain batch (accessed through a pointer), not a NodeFrame, so repeated
// rows are allowed. Column 2 of `people()` is `_id`.
TEST_P(NodeFrameGather, TakesRowsInListOrder) {
  const auto& c = GetParam();
  const NodeFrame frame = people();
  const auto gathered = frame.gather_rows(c.rows);
  if (!c.message.empty()) {
    EXPECT_EQ(gathered.error().message(), c.message);
    return;
  }
  ASSERT_TRUE(gathered.ok()) << gathered.error().message();
  EXPECT_TRUE((*gathered)->schema()->Equals(*frame.schema(), /*check_metadata=*/true));
  const auto ids = std::static_pointer_cast<arrow::StringArray>((*gathered)->column(2));
  ASSERT_EQ(ids->length(), static_cast<std::int64_t>(c.ids.size()));
  for (std::size_t row = 0; row < c.ids.size(); ++row) EXPECT_EQ(ids->GetView(row), c.ids[row]);
}

// Position 3 equals the row count of 3 and is reported; 7 is also out of range but comes later in
// the list.
INSTANTIATE_TEST_SUITE_P(
    Core, NodeFrameGather,
    ::testing::Values(GatherCase{"Nothing", {}, {}, ""},
                      GatherCase{"RepeatsInOrder", {2, 0, 2}, {"cy", "ann", "cy"}, ""},
                      GatherCase{"PositionAtRowCount", {1, 3, 7}, {},
                                 "invalid config: gather_rows row id 3 is out of bounds for frame of length 3"}),
    [](const auto& info) { return info.param.name; });

// Expected ids of left minus right, and of left and right, for the two id lists.
struct SetCase {
  std::string name;
  Ids left, right;
  Ids difference, intersection;
};

class NodeFrameSetOps : public ::testing::TestWithParam<SetCase> {};

// Both results keep left rows in left order, selected by whether the id occurs in the right table,
// and each gets a rebuilt index.
TEST_P(NodeFrameSetOps, KeepLeftRowsByMembership) {
  const auto& c = GetParam();
  const NodeFrame left = valid(node_batch(c.left));
  const NodeFrame right = valid(node_batch(c.right));
  const auto difference = left.difference(right);
  const auto intersection = left.intersect(right);
  ASSERT_TRUE(difference.ok() && intersection.ok());
  EXPECT_EQ(ids_of(*difference), c.difference);
  EXPECT_EQ(ids_of(*intersection), c.intersection);
  expect_indexed(*difference);
  expect_indexed(*intersection);
}

// In Overlap the intersection is b, d in left order, not d, b as the right lists them; ByteExact
// shows ids compare case-sensitively.
INSTANTIATE_TEST_SUITE_P(
    Core, NodeFrameSetOps,
    ::testing::Values(SetCase{"Overlap", {"a", "b", "c", "d"}, {"d", "x", "b"}, {"a", "c"}, {"b", "d"}},
                      SetCase{"Self", {"a", "b"}, {"a", "b"}, {}, {"a", "b"}},
                      SetCase{"ByteExact", {"a", "B"}, {"A", "b"}, {"a", "B"}, {}},
                      SetCase{"EmptyRight", {"a"}, {}, {"a"}, {}},
                      SetCase{"EmptyLeft", {}, {"a"}, {}, {}}),
    [](const auto& info) { return info.param.name; });

// Schemas must match in nullability and schema metadata too, not only names and types. The message
// lists only column names, so the first two cases print identical lists.
TEST(NodeFrame, SetOpsRequireIdenticalSchemas) {
  const auto plain = node_batch({"a"});
  const NodeFrame left = valid(plain);
  const NodeFrame strict_ids = valid(plain->ReplaceSchema(arrow::schema({arrow::field("_id", arrow::utf8(), false),
                                                                         arrow::field("_label", arrow::list(arrow::utf8()))}))
                                         .ValueOrDie());
  const NodeFrame tagged = valid(with_schema_metadata(plain));
  const NodeFrame wider = valid(batch({{"_id", texts(R"(["a"])")}, {"_label", labels("[[]]")}, {"age", json(arrow::int64(), "[1]")}}));
  EXPECT_EQ(left.difference(strict_ids).error().message(),
            "schema mismatch: difference requires identical schemas; left columns: [\"_id\", \"_label\"], right "
            "columns: [\"_id\", \"_label\"]");
  EXPECT_EQ(left.intersect(tagged).error().message(),
            "schema mismatch: intersect requires identical schemas; left columns: [\"_id\", \"_label\"], right "
            "columns: [\"_id\", \"_label\"]");
  EXPECT_EQ(left.intersect(wider).error().message(),
            "schema mismatch: intersect requires identical schemas; left columns: [\"_id\", \"_label\"], right "
            "columns: [\"_id\", \"_label\", \"age\"]");
}

// 5000 ids "0n" to "4999n"; the mask keeps odd rows, leaving 2500. Eight threads then do first
// lookups on the filtered frame at the same time. Each checks every row and also "0n", which was
// filtered out, and `wrong` counts any mismatch across threads.
TEST(NodeFrame, DerivedIndexBuiltOnceUnderConcurrentFirstLookups) {
  Ids many;
  for (int row = 0; row < 5000; ++row) many.push_back(std::to_string(row) + "n");
  const NodeFrame frame = valid(node_batch(many));
  std::string keep = "[";
  // Row 0 gets "false" with no separator; later rows get false when even and true when odd.
  for (std::size_t row = 0; row < many.size(); ++row) keep += row ? (row % 2 ? ", true" : ", false") : "false";
  const NodeFrame odd = frame.filter(*mask(keep + "]")).expect("mask fits");
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 8; ++reader) {
    readers.emplace_back([&] {
      for (std::uint32_t row = 0; row < odd.num_rows(); ++row) {
        if (odd.row_index(odd.id_at(row)) != row) ++wrong;
      }
      if (odd.row_index("0n").has_value()) ++wrong;
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace quivel
