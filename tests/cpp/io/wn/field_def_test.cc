/*
 * Checks how bare type expressions and whole field definitions are converted, by rendering each
 * parse result, or its error message, as one string and comparing it with an expected text.
 * `type_of` parses a type expression alone and gives its debug form. `field_of` wraps a definition
 * in a one-node schema, parses the whole document and renders the first field's name, type,
 * default and flags. Both suites are value-parameterised over `Case` rows, and each row's name
 * becomes the test's name.
 */
#include "io/wn/field_def.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"
#include "io/wn/parser.h"

namespace quivel::io {
namespace {

// One table row: `name` becomes the gtest instance name, so it must be a valid identifier that is
// unique within its suite; `expected` is the exact rendering or error message.
struct Case {
  std::string name;
  std::string text;
  std::string expected;
};

// Success and failure fold into one string, so a single EXPECT_EQ covers both; "List" renders as
// "List(Any)", while "int" yields the error, because type names are matched case-sensitively.
std::string type_of(const std::string& text) {
  Result<WNType> type = parse_type_expr_text(text);
  return type.ok() ? debug_string(*type) : type.error().message();
}

class TypeExpressions : public ::testing::TestWithParam<Case> {};

TEST_P(TypeExpressions, Convert) { EXPECT_EQ(type_of(GetParam().text), GetParam().expected); }

// Blanks are accepted inside the angle brackets and before the question mark, but not between List
// and its opening bracket; an optional item type is refused even when the list itself is optional.
INSTANTIATE_TEST_SUITE_P(
    Io, TypeExpressions,
    ::testing::ValuesIn(std::vector<Case>{
        {"Base", "DateTime", "DateTime"},
        {"BareList", "List", "List(Any)"},
        {"OptionalBareList", "List?", "Optional(List(Any))"},
        {"NestedList", "List<List<Int>>", "List(List(Int))"},
        {"OptionalList", "List<Int>?", "Optional(List(Int))"},
        {"BlankBeforeMark", "Int ?", "Optional(Int)"},
        {"InnerBlanks", "List< Int >", "List(Int)"},
        {"BlankAfterList", "List <Int>", "invalid type: unknown type expression: List <Int>"},
        {"InnerBlankAfterList", "List<List <Int>>", "invalid type: unknown type expression: List <Int>"},
        {"NestedOptional", "Int??", "invalid type: nested optional is not allowed: Int??"},
        {"OptionalItem", "List<Int?>", "invalid type: List<Optional<T>> is not allowed: List<Int?>"},
        {"OptionalItemOfOptional", "List<Int?>?", "invalid type: List<Optional<T>> is not allowed: List<Int?>"},
        {"EmptyText", "", "invalid type: unknown type expression: "},
        {"EmptyItem", "List<>", "invalid type: unknown type expression: "},
        {"CaseSensitive", "int", "invalid type: unknown type expression: int"},
    }),
    [](const auto& info) { return info.param.name; });

/// The first field of the schema of N, in debug form, or the parse error.
std::string field_of(const std::string& definition) {
  // Embedding the definition in a node schema named N sends it through the full document parser,
  // so a directive error surfaces as the document's parse error.
  Result<ParsedWnDocument> document = parse_wn("node N { " + definition + " }");
  if (!document.ok()) return document.error().message();
  // `at(0)` throws when N has no fields, so every row must define at least one.
  const FieldDef& field = document->schema.node_schema("N")->fields.at(0);
  // The flags are appended only when set, so "age: Int" renders as "age Int None" with nothing
  // after the default.
  return field.name + " " + debug_string(field.field_type) + " " + debug_string(field.default_value) +
         (field.unique ? " unique" : "") + (field.index ? " index" : "");
}

class FieldDefinitions : public ::testing::TestWithParam<Case> {};

TEST_P(FieldDefinitions, Convert) { EXPECT_EQ(field_of(GetParam().text), GetParam().expected); }

// A default whose value does not match the declared type is kept as written. A repeated directive
// is refused even when both occurrences carry the same value, and the message quotes the second
// occurrence exactly as written, blanks included.
INSTANTIATE_TEST_SUITE_P(
    Io, FieldDefinitions,
    ::testing::ValuesIn(std::vector<Case>{
        {"Plain", "age: Int", "age Int None"},
        {"AllDirectives", "x: Int @default(0) @index @unique", "x Int Some(Int(0)) unique index"},
        {"NullDefault", "x: String? @default(null)", "x Optional(String) Some(Null)"},
        {"MismatchedDefaultKept", "x: String @default(5)", "x String Some(Int(5))"},
        {"ListDefault", "x: List<Int> @default([1, 2])", "x List(Int) Some(List([Int(1), Int(2)]))"},
        {"Integer", "a: Integer: Bool", "a Int None"},
        {"RepeatedUnique", "x: Int @unique @unique", "parse error: duplicate directive: @unique"},
        {"RepeatedIndex", "x: Int @index @unique @index", "parse error: duplicate directive: @index"},
        {"RepeatedDefault", "x: Int @default(1) @default(2)", "parse error: duplicate directive: @default(2)"},
        {"RepeatedEqualDefault", "x: Int @default( 1 ) @default ( 1 )",
         "parse error: duplicate directive: @default ( 1 )"},
        {"BadDefault", "x: Int @default(\"\\ud800\")",
         "parse error: invalid string literal \"\\ud800\": unexpected end of hex escape at line 1 column 8"},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::io
