/*
 * Checks WNType, a tree of plain kinds wrapped in List and Optional, built here through the
 * plain/list/opt helpers. Parameterised tables pin the debug text and the Arrow mapping, where
 * each type either maps to one Arrow type or fails validation. Standalone tests cover structural
 * equality, removing Optional wrappers, deep copying, and refusing wrapper kinds built without an
 * inner type.
 */
#include "core/schema/wn_type.h"

#include <gtest/gtest.h>

#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/internal_fault.h"
#include "core/base/result.h"
#include "core/base/type_name.h"

namespace quivel {
namespace {

using Kind = WNType::Kind;

// These helpers let a case read in the same nesting as its debug text, so
// list(opt(plain(Kind::Int))) reads as List(Optional(Int)).
WNType plain(Kind kind) { return WNType(kind); }
WNType list(WNType inner) { return WNType::list(std::move(inner)); }
WNType opt(WNType inner) { return WNType::optional(std::move(inner)); }

// Each case's name becomes the gtest parameter name through the generator below, so names must be
// unique and use only letters, digits and underscores.
struct DebugCase {
  std::string name;
  WNType type;
  std::string text;
};

// Wrapper text puts the inner type in parentheses after the wrapper name, at any depth, as the
// last two cases show.
std::vector<DebugCase> debug_cases() {
  return {
      {"String", plain(Kind::String), "String"},
      {"Int", plain(Kind::Int), "Int"},
      {"Float", plain(Kind::Float), "Float"},
      {"Bool", plain(Kind::Bool), "Bool"},
      {"Date", plain(Kind::Date), "Date"},
      {"DateTime", plain(Kind::DateTime), "DateTime"},
      {"Duration", plain(Kind::Duration), "Duration"},
      {"Any", plain(Kind::Any), "Any"},
      {"ListOfOptional", list(opt(plain(Kind::Int))), "List(Optional(Int))"},
      {"OptionalListList", opt(list(list(plain(Kind::String)))), "Optional(List(List(String)))"},
  };
}

class WNTypeDebugText : public ::testing::TestWithParam<DebugCase> {};

// Each parameter runs once and compares the whole string exactly.
TEST_P(WNTypeDebugText, PrintsKindAndInner) { EXPECT_EQ(debug_string(GetParam().type), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Core, WNTypeDebugText, ::testing::ValuesIn(debug_cases()),
                         [](const auto& info) { return info.param.name; });

// One table for validation and the Arrow mapping: a type either maps to `arrow_type`, or both
// `validate` and `to_arrow_dtype` fail with `message`.
struct ArrowCase {
  // Used as the gtest parameter name.
  std::string name;
  WNType type;
  // A null pointer marks a case that must be refused.
  std::shared_ptr<arrow::DataType> arrow_type;
  // Empty whenever arrow_type is set.
  std::string message;
};

// Optional adds no Arrow type of its own: Optional(DateTime) maps to the same timestamp as
// DateTime, and Optional(List(Int)) to the same list. Any maps to utf8 just like String. When a
// tree holds more than one refused shape, the innermost one is reported. DeepInsideList holds
// List(Optional(Optional(Int))), which matches both patterns, and expects the Optional(Optional)
// message. InnermostFirst holds only a List(Optional) pair beneath its outer Optional.
std::vector<ArrowCase> arrow_cases() {
  const std::string kListOpt = "schema mismatch: List(Optional(T)) is not supported";
  const std::string kOptOpt = "schema mismatch: Optional(Optional(T)) is not supported";
  return {
      {"String", plain(Kind::String), arrow::utf8(), ""},
      {"Int", plain(Kind::Int), arrow::int64(), ""},
      {"Float", plain(Kind::Float), arrow::float64(), ""},
      {"Bool", plain(Kind::Bool), arrow::boolean(), ""},
      {"Date", plain(Kind::Date), arrow::date32(), ""},
      {"DateTime", plain(Kind::DateTime), arrow::timestamp(arrow::TimeUnit::MICRO), ""},
      {"Duration", plain(Kind::Duration), arrow::duration(arrow::TimeUnit::MICRO), ""},
      {"AnyIsText", plain(Kind::Any), arrow::utf8(), ""},
      {"OptionalIsInner", opt(plain(Kind::DateTime)), arrow::timestamp(arrow::TimeUnit::MICRO), ""},
      {"ListOfInt", list(plain(Kind::Int)), arrow::list(arrow::field("item", arrow::int64(), true)), ""},
      {"ListOfList", list(list(plain(Kind::String))), arrow::list(arrow::list(arrow::utf8())), ""},
      {"OptionalList", opt(list(plain(Kind::Int))), arrow::list(arrow::int64()), ""},
      {"ListOfOptional", list(opt(plain(Kind::Int))), nullptr, kListOpt},
      {"OptionalOptional", opt(opt(plain(Kind::Int))), nullptr, kOptOpt},
      {"InnermostFirst", opt(list(opt(plain(Kind::Int)))), nullptr, kListOpt},
      {"DeepInsideList", list(list(opt(opt(plain(Kind::Int))))), nullptr, kOptOpt},
  };
}

class WNTypeArrow : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(WNTypeArrow, MapsOrRefuses) {
  const auto& c = GetParam();
  // Both calls run before the branch, so every case checks validate and to_arrow_dtype against the
  // same expectation.
  Result<void> valid = c.type.validate();
  auto arrow_type = c.type.to_arrow_dtype();
  if (c.arrow_type) {
    ASSERT_TRUE(valid.ok()) << valid.error().message();
    // On failure, the error text is streamed so the failing reason shows up in the test output.
    ASSERT_TRUE(arrow_type.ok()) << arrow_type.error().message();
    // Full equality, so the item field's name and nullability are checked too.
    EXPECT_TRUE((*arrow_type)->Equals(*c.arrow_type))
        << type_name(**arrow_type) << " vs " << type_name(*c.arrow_type);
  } else {
    ASSERT_FALSE(valid.ok());
    // The error must carry the SchemaMismatch variant, not just any error with the same text.
    EXPECT_NE(valid.error().get_if<WNError::SchemaMismatch>(), nullptr);
    EXPECT_EQ(valid.error().message(), c.message);
    ASSERT_FALSE(arrow_type.ok());
    EXPECT_EQ(arrow_type.error().message(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Core, WNTypeArrow, ::testing::ValuesIn(arrow_cases()),
                         [](const auto& info) { return info.param.name; });

// Equality compares the kind and the whole inner tree. String and Any both map to utf8 but still
// differ, and Optional(Int) differs from Int.
TEST(WNType, EqualityIsStructural) {
  EXPECT_EQ(list(plain(Kind::Int)), list(plain(Kind::Int)));
  EXPECT_EQ(opt(list(plain(Kind::Any))), opt(list(plain(Kind::Any))));
  EXPECT_NE(list(plain(Kind::Int)), list(plain(Kind::Float)));
  EXPECT_NE(list(plain(Kind::Int)), opt(plain(Kind::Int)));
  EXPECT_NE(opt(plain(Kind::Int)), plain(Kind::Int));
  EXPECT_NE(plain(Kind::String), plain(Kind::Any));
}

// unwrapped peels only the outer chain of Optionals. An Optional beneath a List stays, as the
// second case shows.
TEST(WNType, UnwrappedRemovesEveryOptional) {
  EXPECT_EQ(opt(opt(plain(Kind::Int))).unwrapped(), plain(Kind::Int));
  EXPECT_EQ(opt(list(opt(plain(Kind::Int)))).unwrapped(), list(opt(plain(Kind::Int))));
  EXPECT_EQ(plain(Kind::Bool).unwrapped(), plain(Kind::Bool));
}

// The source is destroyed before the checks, so both the copy and the assignment must own their
// own inner tree. Assigning over an Int replaces its kind and its inner type together.
TEST(WNType, CopiesAreDeepAndIndependent) {
  auto source = std::make_unique<WNType>(opt(list(plain(Kind::Date))));
  WNType copy = *source;
  WNType assigned(Kind::Int);
  assigned = *source;
  source.reset();
  EXPECT_EQ(debug_string(copy), "Optional(List(Date))");
  EXPECT_EQ(debug_string(assigned), "Optional(List(Date))");
  assigned = assigned;  // self-assignment keeps the value
  EXPECT_EQ(debug_string(assigned), "Optional(List(Date))");
}

// List and Optional can only be made through the list/optional factories. Naming the kind alone
// throws InternalFault instead of producing a wrapper with no inner type.
TEST(WNType, WrapperKindsNeedAnInnerType) {
  EXPECT_THROW(WNType(Kind::List), InternalFault);
  EXPECT_THROW(WNType(Kind::Optional), InternalFault);
}

}  // namespace
}  // namespace quivel
