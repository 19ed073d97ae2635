/*
 * Checks that type_name renders Arrow data types as the names used in error messages, such as the
 * expected and actual types of a mismatch. Each case pairs a type with its exact text, and the
 * case name becomes the gtest parameter name.
 */
#include "core/base/type_name.h"

#include <gtest/gtest.h>

#include <arrow/type.h>
#include <arrow/util/key_value_metadata.h>

namespace quivel {
namespace {

struct TypeCase {
  std::string name;
  std::shared_ptr<arrow::DataType> type;
  std::string text;
};

std::vector<TypeCase> type_cases() {
  using namespace arrow;
  // A list prints compactly as List<item type> when its item field is named "item", is nullable
  // and has no metadata. Changing any of these, as the ListNamedItem, ListNonNullItem and
  // ListItemMetadata cases do, prints the whole Field record, with metadata last. The struct child
  // prints as a full Field record, and a timestamp zone prints as Some("zone") or None.
  return {
      {"Utf8", utf8(), "Utf8"},
      {"LargeUtf8", large_utf8(), "LargeUtf8"},
      {"Int8", int8(), "Int8"},
      {"Int64", int64(), "Int64"},
      {"UInt32", uint32(), "UInt32"},
      {"Float64", float64(), "Float64"},
      {"Boolean", boolean(), "Boolean"},
      {"Null", null(), "Null"},
      {"Date32", date32(), "Date32"},
      {"TimestampNaive", timestamp(TimeUnit::MICRO), "Timestamp(Microsecond, None)"},
      {"TimestampZoned", timestamp(TimeUnit::SECOND, "UTC"), "Timestamp(Second, Some(\"UTC\"))"},
      {"Duration", duration(TimeUnit::MICRO), "Duration(Microsecond)"},
      {"Dictionary", dictionary(int32(), utf8()), "Dictionary(Int32, Utf8)"},
      {"ListDefaultItem", list(utf8()), "List<Utf8>"},
      {"ListNested", list(list(int64())), "List<List<Int64>>"},
      {"ListNamedItem", list(field("labels", utf8(), false)),
       R"(List<Field { name: "labels", data_type: Utf8, nullable: false }>)"},
      {"ListNonNullItem", list(field("item", utf8(), false)),
       R"(List<Field { name: "item", data_type: Utf8, nullable: false }>)"},
      {"ListItemMetadata", list(field("item", utf8(), true, key_value_metadata({"k"}, {"v"}))),
       R"(List<Field { name: "item", data_type: Utf8, nullable: true, metadata: {"k": "v"} }>)"},
      {"LargeList", large_list(int64()), "LargeList<Int64>"},
      {"FixedSizeList", fixed_size_list(float32(), 3), "FixedSizeList<Float32, 3>"},
      {"Struct", struct_({field("a", int64())}), R"(Struct([Field { name: "a", data_type: Int64, nullable: true }]))"},
      {"Decimal128", decimal128(10, 2), "Decimal128(10, 2)"},
      {"FixedSizeBinary", fixed_size_binary(16), "FixedSizeBinary(16)"},
  };
}

class TypeName : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeName, RendersMessageName) { EXPECT_EQ(type_name(*GetParam().type), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Core, TypeName, ::testing::ValuesIn(type_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel
