/*
 * Tests checked_file_batch, which screens a record batch read from a file before it is used. One
 * group builds schemas whose column or nested field names hold bytes that are not valid UTF-8, and
 * checks the exact error, which names the table and the top-level column index. Valid names must
 * come back as the very same batch. The other group builds empty arrays whose offsets buffer is
 * missing or has no bytes, which Arrow's validation accepts. It checks that the returned batch
 * still validates, equals the input and survives export through the C data interface.
 */
#include "io/file_batch.h"

#include <gtest/gtest.h>

#include <arrow/array/array_base.h>
#include <arrow/array/data.h>
#include <arrow/array/util.h>
#include <arrow/buffer.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "io/io_graphs.h"

namespace quivel::io {
namespace {

using ArrayData = arrow::ArrayData;

// Wraps one array in a single-field batch whose row count is the array's length.
std::shared_ptr<arrow::RecordBatch> one_column(const std::string& name, const std::shared_ptr<arrow::Array>& column) {
  return arrow::RecordBatch::Make(arrow::schema({arrow::field(name, column->type())}), column->length(), {column});
}

struct NameCase {
  std::string name;
  std::shared_ptr<arrow::Schema> schema;
  std::string table;
  std::string message;  // empty when the names are accepted
};

std::vector<NameCase> name_cases() {
  using arrow::field;
  const auto plain = [](std::string name) { return field(std::move(name), arrow::int64()); };
  return {
      {"Accepted", arrow::schema({plain("_id"), plain("\xc3\xa9t\xc3\xa9"), plain("\xe5\x90\x8d"), plain("")}), "node",
       ""},
      {"Column", arrow::schema({plain("_id"), plain("_label"), plain("w\xff")}), "node",
       "parse error: node column 2 has a name that is not valid UTF-8"},
      {"Truncated", arrow::schema({plain("\xe5\x90")}), "edge",
       "parse error: edge column 0 has a name that is not valid UTF-8"},
      {"StructField", arrow::schema({plain("a"), field("rec", arrow::struct_({plain("ok"), plain("\xc0\x80")}))}),
       "node", "parse error: node column 1 has a nested field name that is not valid UTF-8"},
      {"ListItem", arrow::schema({field("l", arrow::list(field("\xed\xa0\x80", arrow::utf8())))}), "edge",
       "parse error: edge column 0 has a nested field name that is not valid UTF-8"},
      {"DictionaryValues",
       arrow::schema({field("d", arrow::dictionary(arrow::int32(), arrow::list(field("\x80", arrow::utf8()))))}),
       "node", "parse error: node column 0 has a nested field name that is not valid UTF-8"},
  };
}

class FileBatchNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileBatchNames, RefuseNamesThatAreNotUtf8) {
  const NameCase& c = GetParam();
  arrow::ArrayVector columns;
  // One null row per column, so only the schema decides the outcome.
  for (const auto& field : c.schema->fields()) columns.push_back(arrow::MakeArrayOfNull(field->type(), 1).ValueOrDie());
  const auto batch = arrow::RecordBatch::Make(c.schema, 1, columns);
  const Result<std::shared_ptr<arrow::RecordBatch>> checked = checked_file_batch(batch, c.table);
  if (c.message.empty()) {
    ASSERT_TRUE(checked.ok()) << checked.error().message();
    // Pointer equality: an accepted batch is not copied.
    EXPECT_EQ(checked->get(), batch.get()) << "a batch with nothing to mend is handed on as it is";
  } else {
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().message(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Io, FileBatchNames, ::testing::ValuesIn(name_cases()),
                         [](const auto& info) { return info.param.name; });

struct OffsetsCase {
  std::string name;
  std::shared_ptr<ArrayData> column;
};

std::vector<OffsetsCase> offsets_cases() {
  using arrow::field;
  const std::shared_ptr<arrow::Buffer> no_bytes = arrow::Buffer::FromString("");
  // What the IPC reader hands out for an empty buffer: no bytes, but a pointer into the body that
  // follows, whose bytes are no offsets.
  const std::shared_ptr<arrow::Buffer> body_slice =
      arrow::SliceBuffer(arrow::Buffer::FromString(std::string(8, '\xff')), 0, 0);
  // An empty string-like array with no validity bitmap, the given offsets and a zero-length data
  // buffer.
  const auto empty_strings = [&](std::shared_ptr<arrow::DataType> type, std::shared_ptr<arrow::Buffer> offsets) {
    return ArrayData::Make(std::move(type), 0, {nullptr, std::move(offsets), no_bytes});
  };
  const auto texts = empty_strings(arrow::utf8(), nullptr);
  const auto int_values = arrow::MakeArrayOfNull(arrow::int32(), 0).ValueOrDie()->data();
  const auto list_type = arrow::list(arrow::utf8());
  // Twelve zero bytes are three int32 offsets, all 0: two empty lists over a child with no rows.
  const auto two_empty_lists = arrow::Buffer::FromString(std::string(12, '\0'));
  const auto map_type = arrow::map(arrow::utf8(), arrow::int32());
  // Map entries are a struct of empty keys and empty values, with no validity bitmap.
  const auto entries = ArrayData::Make(map_type->field(0)->type(), 0, {nullptr}, {texts, int_values});
  const auto dictionary_type = arrow::dictionary(arrow::int32(), arrow::utf8());
  // Zero indices, taking the empty values buffer of an int32 array; the dictionary's own strings
  // carry the body slice.
  auto dictionary = ArrayData::Make(dictionary_type, 0, {nullptr, int_values->buffers[1]});
  dictionary->dictionary = empty_strings(arrow::utf8(), body_slice);
  return {
      {"Utf8WithoutBuffer", texts},
      {"Utf8BodySlice", empty_strings(arrow::utf8(), body_slice)},
      {"LargeBinary", empty_strings(arrow::large_binary(), body_slice)},
      {"EmptyListAndItems", ArrayData::Make(list_type, 0, {nullptr, nullptr}, {texts})},
      {"ItemsOfEmptyLists", ArrayData::Make(list_type, 2, {nullptr, two_empty_lists}, {texts})},
      {"LargeList", ArrayData::Make(arrow::large_list(arrow::utf8()), 0, {nullptr, body_slice}, {texts})},
      {"StructField", ArrayData::Make(arrow::struct_({field("s", arrow::utf8())}), 0, {nullptr}, {texts})},
      {"Map", ArrayData::Make(map_type, 0, {nullptr, body_slice}, {entries})},
      {"DictionaryValues", dictionary},
  };
}

class FileBatchOffsets : public ::testing::TestWithParam<OffsetsCase> {};

TEST_P(FileBatchOffsets, EmptyArraysGetTheirFirstOffset) {
  const auto batch = one_column("c", arrow::MakeArray(GetParam().column));
  // Guards the premise: each input is valid for Arrow before checked_file_batch sees it.
  ASSERT_TRUE(batch->ValidateFull().ok()) << "Arrow accepts the array as it is";
  const Result<std::shared_ptr<arrow::RecordBatch>> checked = checked_file_batch(batch, "node");
  ASSERT_TRUE(checked.ok()) << checked.error().message();
  EXPECT_TRUE((*checked)->ValidateFull().ok());
  // Whatever offsets are filled in, the values read the same as before.
  EXPECT_TRUE((*checked)->Equals(*batch));
  // The C data interface passes raw buffer pointers, and by the Arrow format an offsets buffer
  // holds length + 1 entries, one even for an empty array.
  const arrow::Status exported = testing::exports_cleanly(**checked);
  EXPECT_TRUE(exported.ok()) << exported.ToString();
}

INSTANTIATE_TEST_SUITE_P(Io, FileBatchOffsets, ::testing::ValuesIn(offsets_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::io
