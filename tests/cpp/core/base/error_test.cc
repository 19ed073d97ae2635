/*
 * Pins the error kinds of error.h and the Result helpers. Message tables check that each WNError
 * and SchemaValidationError kind fills its text template. Other tests check kind numbering, names
 * and exception classes, the capped summary built by WNError::schema_validation, debug text, and
 * conversion from arrow::Status. Last come QV_ASSIGN_OR_RETURN and QV_TRY forwarding errors, and
 * misuse of a Result throwing InternalFault.
 */
#include "core/base/error.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <variant>

#include <arrow/status.h>

#include "core/base/result.h"

namespace quivel {
namespace {

struct MessageCase {
  std::string name;
  WNError error;
  std::string message;
};

std::vector<MessageCase> message_cases() {
  using E = WNError;
  // Each name becomes the gtest parameter name through the naming lambda, so names must be unique
  // identifiers. The Unquoted case shows that message text inserts field values raw, quotes and
  // newlines included. SchemaValidation returns its stored text unchanged.
  return {
      {"MissingReservedColumn", E::MissingReservedColumn{"_id"}, "missing reserved column: _id"},
      {"ReservedColumnType", E::ReservedColumnType{"_id", "Utf8", "LargeUtf8"},
       "reserved column has wrong type: _id, expected Utf8, got LargeUtf8"},
      {"ReservedColumnName", E::ReservedColumnName{"_x"}, "reserved column name is not allowed for user data: _x"},
      {"DuplicateNodeId", E::DuplicateNodeId{"a"}, "duplicate node id: a"},
      {"NodeNotFound", E::NodeNotFound{"a"}, "node not found: a"},
      {"EdgeNotFound", E::EdgeNotFound{"e1"}, "edge not found: e1"},
      {"DanglingEdge", E::DanglingEdge{"a", "b"}, "dangling edge: a -> b"},
      {"InvalidDirection", E::InvalidDirection{-1}, "invalid direction value: -1"},
      {"InvalidDirectionMin", E::InvalidDirection{-128}, "invalid direction value: -128"},
      {"ColumnNotFound", E::ColumnNotFound{"age"}, "column not found: age"},
      {"LengthMismatch", E::LengthMismatch{3, 2}, "length mismatch: expected 3, got 2"},
      {"SchemaMismatch", E::SchemaMismatch{"m"}, "schema mismatch: m"},
      {"TypeMismatch", E::TypeMismatch{"m"}, "type mismatch: m"},
      {"CannotInferType", E::CannotInferType{"c"}, "cannot infer type for column: c"},
      {"TypeInferenceFailed", E::TypeInferenceFailed{"c", "m"}, "type inference failed for column c: m"},
      {"InvalidType", E::InvalidType{"m"}, "invalid type: m"},
      {"InvalidCast", E::InvalidCast{"Utf8", "Int64"}, "invalid cast: Utf8 -> Int64"},
      {"DefaultTypeMismatch", E::DefaultTypeMismatch{"f", "m"}, "default value type mismatch for field f: m"},
      {"MissingRequiredField", E::MissingRequiredField{"f"}, "missing required field: f"},
      {"UniqueViolation", E::UniqueViolation{"email", "x@y"}, "unique constraint violation: email=x@y"},
      {"CircularInheritance", E::CircularInheritance{"A -> B -> A"}, "circular inheritance detected: A -> B -> A"},
      {"SchemaValidation", E::SchemaValidation{"whole text", {}}, "whole text"},
      {"InvalidPatternAlias", E::InvalidPatternAlias{"a"}, "invalid pattern alias: a"},
      {"ParseError", E::ParseError{"m"}, "parse error: m"},
      {"InvalidConfig", E::InvalidConfig{"m"}, "invalid config: m"},
      {"NegativeWeight", E::NegativeWeight{"w"}, "negative weight encountered in column: w"},
      {"ConnectorError", E::ConnectorError{"m"}, "connector error: m"},
      {"UnsupportedOperation", E::UnsupportedOperation{"m"}, "unsupported operation: m"},
      {"IoError", E::IoError{IoFailure::from_errno(ENOENT)}, "No such file or directory (os error 2)"},
      {"Unquoted", E::NodeNotFound{"a \"b\"\n"}, "node not found: a \"b\"\n"},
  };
}

class WNErrorMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(WNErrorMessage, FillsTemplate) { EXPECT_EQ(GetParam().error.message(), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(Core, WNErrorMessage, ::testing::ValuesIn(message_cases()),
                         [](const auto& info) { return info.param.name; });

// Kind numbers follow declaration order in the variant: MissingReservedColumn is 0,
// SchemaValidation is 20 and IoError is the last of 28.
TEST(WNError, KindsAreDeclarationPositions) {
  EXPECT_EQ(WNError::kKindCount, 28u);
  EXPECT_EQ(WNError(WNError::MissingReservedColumn{"_id"}).kind(), 0u);
  EXPECT_EQ(WNError(WNError::SchemaValidation{"", {}}).kind(), 20u);
  EXPECT_EQ(WNError(WNError::IoError{}).kind(), 27u);
}

// Every brace in a template names a field of its own kind, so no message silently drops a value.
template <class Variant>
std::vector<std::string> unknown_template_fields() {
  std::vector<std::string> unknown;
  // check takes a type tag, so a kind is only default-constructed when for_each_field must list
  // its field names.
  const auto check = [&]<class Kind>(std::type_identity<Kind>) {
    std::string_view rest = Kind::kTemplate;
    // Each pass finds the next open brace, reads the name up to the matching close, and looks it
    // up among the kind's fields. It then drops everything through that close, so a template with
    // two placeholders takes two passes.
    for (auto open = rest.find('{'); open != std::string_view::npos; open = rest.find('{')) {
      const auto close = rest.find('}', open);
      // An ASSERT inside this void lambda returns only from the lambda, so an unclosed brace fails
      // the test and skips the rest of that template.
      ASSERT_NE(close, std::string_view::npos) << Kind::kName;
      const std::string_view wanted = rest.substr(open + 1, close - open - 1);
      bool found = false;
      Kind{}.for_each_field([&](std::string_view field, const auto&) { found = found || field == wanted; });
      if (!found) unknown.push_back(std::string(Kind::kName) + "." + std::string(wanted));
      rest.remove_prefix(close + 1);
    }
  };
  // A fold over an index sequence calls check once per variant alternative, so a newly declared
  // kind is covered without editing this list.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (check(std::type_identity<std::variant_alternative_t<I, Variant>>{}), ...);
  }(std::make_index_sequence<std::variant_size_v<Variant>>{});
  return unknown;
}

TEST(ErrorKinds, TemplatesNameOnlyTheirOwnFields) {
  EXPECT_EQ(unknown_template_fields<WNError::Variant>(), std::vector<std::string>{});
  EXPECT_EQ(unknown_template_fields<SchemaValidationError::Variant>(), std::vector<std::string>{});
}

TEST(ErrorKinds, NameAndExceptionClassComeFromTheTable) {
  const WNError missing = WNError::MissingReservedColumn{"_id"};
  EXPECT_EQ(missing.name(), "MissingReservedColumn");
  EXPECT_EQ(missing.exception_class(), ExceptionClass::ValueError);
  EXPECT_EQ(WNError(WNError::ColumnNotFound{"x"}).exception_class(), ExceptionClass::KeyError);
  EXPECT_EQ(WNError(WNError::InvalidCast{"a", "b"}).exception_class(), ExceptionClass::TypeError);
  EXPECT_EQ(WNError(WNError::IoError{}).exception_class(), ExceptionClass::OSError);
  // Both variants declare a UniqueViolation, with different fields, and each reports the same
  // name.
  EXPECT_EQ(SchemaValidationError(SchemaValidationError::UniqueViolation{"P", "f", "v"}).name(), "UniqueViolation");
}

struct FindingCase {
  std::string name;
  SchemaValidationError finding;
  std::string message;
};

std::vector<FindingCase> finding_cases() {
  using S = SchemaValidationError;
  return {
      {"UndefinedNodeLabel", S::UndefinedNodeLabel{"n1", "Person"}, "node n1 uses undefined label Person"},
      {"UndefinedEdgeType", S::UndefinedEdgeType{"a", "b", "KNOWS"}, "edge a -[KNOWS]-> b uses undefined edge type"},
      {"MissingRequiredNodeField", S::MissingRequiredNodeField{"n1", "Person", "name"},
       "node n1:Person is missing required field name"},
      {"MissingRequiredEdgeField", S::MissingRequiredEdgeField{"a", "b", "KNOWS", "since"},
       "edge a -[KNOWS]-> b is missing required field since"},
      {"NodeFieldTypeMismatch", S::NodeFieldTypeMismatch{"Person", "age", "Int64", "Utf8"},
       "node label Person field age expected Int64, got Utf8"},
      {"EdgeFieldTypeMismatch", S::EdgeFieldTypeMismatch{"KNOWS", "w", "Float64", "Utf8"},
       "edge type KNOWS field w expected Float64, got Utf8"},
      {"UniqueViolation", S::UniqueViolation{"Person", "email", "x"}, "Person violates unique field email=x"},
      {"Unchanged", S::UndefinedNodeLabel{"[n]\n", "L"}, "node [n]\n uses undefined label L"},
  };
}

class SchemaValidationErrorMessage : public ::testing::TestWithParam<FindingCase> {};

TEST_P(SchemaValidationErrorMessage, FillsTemplate) {
  EXPECT_EQ(GetParam().finding.message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Core, SchemaValidationErrorMessage, ::testing::ValuesIn(finding_cases()),
                         [](const auto& info) { return info.param.name; });

// Node ids n0, n1, … differ, so each summary line can be identified by its id.
std::vector<SchemaValidationError> findings(int count) {
  std::vector<SchemaValidationError> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(SchemaValidationError::UndefinedNodeLabel{"n" + std::to_string(i), "L"});
  }
  return out;
}

std::string summary(int count) { return WNError::schema_validation(findings(count)).message(); }

// Listed lines are numbered from 1, right-aligned in two characters ("[ 9]", "[10]"). Up to ten
// findings, each line ends in a newline. From eleven on, only the first ten are listed and a final
// "  ... and N more" with no newline follows, so n10 never appears.
TEST(SchemaValidationSummary, ListsAtMostTenFindings) {
  EXPECT_EQ(summary(0), "schema validation failed with 0 error(s):\n");
  EXPECT_EQ(summary(1), "schema validation failed with 1 error(s):\n  [ 1] node n0 uses undefined label L\n");

  const std::string ten = summary(10);
  EXPECT_NE(ten.find("  [ 9] node n8 uses undefined label L\n  [10] node n9 uses undefined label L\n"),
            std::string::npos);
  EXPECT_EQ(ten.back(), '\n');
  EXPECT_EQ(ten.find("more"), std::string::npos);

  const std::string eleven = summary(11);
  EXPECT_EQ(eleven.rfind("schema validation failed with 11 error(s):\n", 0), 0u);
  const std::string tail = "  [10] node n9 uses undefined label L\n  ... and 1 more";
  EXPECT_EQ(eleven.substr(eleven.size() - tail.size()), tail);
  EXPECT_EQ(eleven.find("n10"), std::string::npos);
}

TEST(SchemaValidationSummary, KeepsEveryFinding) {
  // The cap shortens only the message; the kind still stores all eleven findings in errors.
  WNError error = WNError::schema_validation(findings(11));
  ASSERT_NE(error.get_if<WNError::SchemaValidation>(), nullptr);
  EXPECT_EQ(error.get_if<WNError::SchemaValidation>()->errors.size(), 11u);
}

TEST(WNError, DebugText) {
  EXPECT_EQ(WNError(WNError::NodeNotFound{"a\"b"}).debug_text(), R"(NodeNotFound { id: "a\"b" })");
  EXPECT_EQ(WNError(WNError::LengthMismatch{3, 2}).debug_text(), "LengthMismatch { expected: 3, actual: 2 }");
  EXPECT_EQ(WNError(WNError::InvalidDirection{-1}).debug_text(), "InvalidDirection { value: -1 }");
  // The summary is quoted with escaped newlines, and each finding renders as a nested record.
  EXPECT_EQ(WNError::schema_validation(findings(1)).debug_text(),
            R"(SchemaValidation { message: "schema validation failed with 1 error(s):\n  [ 1] node n0 uses )"
            R"(undefined label L\n", errors: [UndefinedNodeLabel { node_id: "n0", label: "L" }] })");
  // An Arrow failure becomes an IoError wrapping a custom error of kind Other, whose message is
  // the status text including its code prefix.
  EXPECT_EQ(WNError::from_arrow(arrow::Status::Invalid("bad")).debug_text(),
            R"(IoError(Custom { kind: Other, message: "Invalid: bad" }))");
}

TEST(WNError, ArrowFailureKeepsArrowText) {
  WNError error = WNError::from_arrow(arrow::Status::Invalid("arrays to be concatenated must be identically typed"));
  ASSERT_NE(error.get_if<WNError::IoError>(), nullptr);
  EXPECT_TRUE(error.get_if<WNError::IoError>()->error.wraps_library);
  EXPECT_EQ(error.message(), "Invalid: arrays to be concatenated must be identically typed");
}

// parse_positive fails on zero or less. doubled propagates that error through QV_ASSIGN_OR_RETURN
// and lets an OK Arrow status pass QV_TRY. arrow_step shows QV_TRY turning a failed status into
// the error of a Result<void>.
Result<int> parse_positive(int value) {
  if (value <= 0) return WNError(WNError::InvalidConfig{"not positive"});
  return value;
}

Result<int> doubled(int value) {
  QV_ASSIGN_OR_RETURN(int checked, parse_positive(value));
  QV_TRY(arrow::Status::OK());
  return checked * 2;
}

Result<void> arrow_step(bool fail) {
  QV_TRY(fail ? arrow::Status::IOError("disk") : arrow::Status::OK());
  return {};
}

TEST(Result, PropagatesErrorsAndValues) {
  EXPECT_EQ(*doubled(2), 4);
  EXPECT_EQ(doubled(-1).error().message(), "invalid config: not positive");
  EXPECT_TRUE(arrow_step(false).ok());
  EXPECT_EQ(arrow_step(true).error().message(), "IOError: disk");
}

TEST(Result, MisuseIsAnInternalFault) {
  // value() on an error, error() on a success and expect on an error each throw InternalFault.
  EXPECT_THROW(doubled(-1).value(), InternalFault);
  EXPECT_THROW((void)doubled(1).error(), InternalFault);
  EXPECT_THROW(doubled(-1).expect("trusted"), InternalFault);
}

}  // namespace
}  // namespace quivel
