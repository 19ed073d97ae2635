/*
 * Tests for parse_wn, which reads .wn text into a ParsedWnDocument holding meta entries, imports,
 * a schema of node and edge types and namespaces, and node and edge declarations. Each test checks
 * a parsed document or the exact error message. The error tests pin down two things: the grammar
 * is checked over the whole text before any value is converted, and the first failing value ends
 * the parse.
 */
#include "io/wn/parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"

namespace quivel::io {
namespace {

// Gives "<parsed>" on success so a test can compare a single string whether parsing succeeded or
// failed.
std::string error_of(std::string_view text) {
  Result<ParsedWnDocument> document = parse_wn(text);
  return document.ok() ? "<parsed>" : document.error().message();
}

/// Each edge record as "src dst type code props".
std::vector<std::string> edge_records(const ParsedWnDocument& document) {
  std::vector<std::string> records;
  for (const ParsedEdgeDecl& edge : document.edges) {
    records.push_back(edge.src + " " + edge.dst + " " + edge.edge_type + " " + std::to_string(edge.direction) + " " +
                      debug_string(edge.props));
  }
  return records;
}

TEST(ParseWn, EmptyDocuments) {
  // Blank, whitespace-only and comment-only inputs, and an escaped three-byte prefix with nothing
  // after it, must each give a document with every collection empty.
  for (const std::string_view text : {"", "  \n\t", "# only a comment", "\xEF\xBB\xBF"}) {
    Result<ParsedWnDocument> document = parse_wn(text);
    ASSERT_TRUE(document.ok()) << text;
    EXPECT_TRUE(document->meta.empty() && document->imports.empty() && document->nodes.empty() &&
                document->edges.empty() && document->schema.node_schemas.empty() &&
                document->schema.edge_schemas.empty() && document->schema.namespaces.empty());
  }
}

TEST(ParseWn, MetaNamespacesAndImports) {
  Result<ParsedWnDocument> document = parse_wn(
      "@meta {a: 1}\n@meta {a: \"x\", b: true}\n@meta {}\n@namespace {x: \"1\", y: \"2\"}\n@namespace {x: \"3\"}\n"
      "@import \"common.wn\"\n@import \"common.wn\"");
  ASSERT_TRUE(document.ok()) << document.error().message();
  // Repeated @meta blocks merge key by key and the later value wins, so a ends as "x". The empty
  // block adds nothing, which leaves two keys. @namespace merges the same way, so x ends as "3".
  EXPECT_EQ(document->meta.size(), 2u);
  EXPECT_EQ(debug_string(document->meta.at("a")), "String(\"x\")");
  EXPECT_EQ(debug_string(document->meta.at("b")), "Bool(true)");
  EXPECT_EQ(document->schema.namespaces.at("x"), "3");
  EXPECT_EQ(document->schema.namespaces.at("y"), "2");
  // Imports are kept in order and a repeated path is not collapsed.
  EXPECT_EQ(document->imports, (std::vector<std::string>{"common.wn", "common.wn"}));
}

TEST(ParseWn, NamespaceValuesMustBeStrings) {
  // Both z and a hold integers, but the error names a, so values are checked in sorted key order
  // rather than written order. The last two cases show that the got part is the value's debug
  // form.
  EXPECT_EQ(error_of("@namespace {z: 1, a: 2}"), "parse error: namespace value for a must be string, got Int(2)");
  EXPECT_EQ(error_of("(n)\n@namespace {d: 2024-01-01}"),
            "parse error: namespace value for d must be string, got Date(\"2024-01-01\")");
  EXPECT_EQ(error_of("@namespace {n: null}"), "parse error: namespace value for n must be string, got Null");
}

TEST(ParseWn, SchemasAreReplacedWhole) {
  Result<ParsedWnDocument> document = parse_wn(
      "node Person { name: String }\nnode Person { age: Int age: Float }\nnode Manager extends Person {}\n"
      "edge KNOWS { a: Int }\nedge KNOWS { since: Date? @index }");
  ASSERT_TRUE(document.ok()) << document.error().message();
  const NodeSchema* person = document->schema.node_schema("Person");
  ASSERT_NE(person, nullptr);
  // The second Person declaration replaces the first as a whole. It keeps both age fields, so
  // neither the schema nor its fields are merged. parent stays unset without extends.
  ASSERT_EQ(person->fields.size(), 2u);  // field names are not compared
  EXPECT_EQ(person->fields[0].name, "age");
  EXPECT_EQ(debug_string(person->fields[1].field_type), "Float");
  EXPECT_EQ(person->parent, std::nullopt);
  EXPECT_EQ(document->schema.node_schema("Manager")->parent, "Person");
  const EdgeSchema* knows = document->schema.edge_schema("KNOWS");
  ASSERT_NE(knows, nullptr);
  ASSERT_EQ(knows->fields.size(), 1u);
  EXPECT_EQ(knows->name, "KNOWS");
  EXPECT_EQ(debug_string(knows->fields[0].field_type), "Optional(Date)");
  EXPECT_TRUE(knows->fields[0].index);
}

TEST(ParseWn, NodeDeclarations) {
  // Labels keep duplicates and order, and props come back sorted by key. A repeated id is a
  // separate declaration with no labels or props. No space is needed after the colon.
  Result<ParsedWnDocument> document = parse_wn("(p1: A|B|A {b: 1, a: 2}) (p1) (x:Person)");
  ASSERT_TRUE(document.ok()) << document.error().message();
  ASSERT_EQ(document->nodes.size(), 3u);
  EXPECT_EQ(document->nodes[0].id, "p1");
  EXPECT_EQ(document->nodes[0].labels, (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_EQ(debug_string(document->nodes[0].props), "{\"a\": Int(2), \"b\": Int(1)}");
  EXPECT_TRUE(document->nodes[1].labels.empty() && document->nodes[1].props.empty());
  EXPECT_EQ(document->nodes[2].labels, std::vector<std::string>{"Person"});
}

TEST(ParseWn, EdgeRecordsByArrow) {
  Result<ParsedWnDocument> document =
      parse_wn("a -[KNOWS]-> b\na <-[KNOWS]- b\na <-[KNOWS]-> b {w: 1}\na --[LINK]-- b");
  ASSERT_TRUE(document.ok()) << document.error().message();
  // The digit is the direction code. "<-[..]-" swaps the ends, so a <-[KNOWS]- b records b as src
  // with code 1. A two-headed arrow yields two records, a b with code 0 and b a with code 1, and
  // both carry the props. "--" gives code 3.
  EXPECT_EQ(edge_records(*document), (std::vector<std::string>{"a b KNOWS 0 {}", "b a KNOWS 1 {}",
                                                                "a b KNOWS 0 {\"w\": Int(1)}",
                                                                "b a KNOWS 1 {\"w\": Int(1)}", "a b LINK 3 {}"}));
}

TEST(ParseWn, SyntaxErrorWinsOverEarlierValueError) {
  EXPECT_EQ(error_of("@namespace {a: 1}\n(n"),
            "parse error:  --> 2:3\n  |\n2 | (n\n  |   ^---\n  |\n  = expected node_label_clause or object");
  EXPECT_EQ(error_of("(n {k: 99999999999999999999}) (m {k: 99999999999999999998})"),
            "parse error: invalid integer 99999999999999999999: number too large to fit in target type");
}

TEST(ParseWn, FieldErrorsEndTheParse) {
  // The node declared before the bad schema does not save the parse. An unknown type expression
  // carries an invalid-type message rather than a parse error, and the space in "List <Int>" makes
  // it unknown.
  EXPECT_EQ(error_of("(a)\nnode N { x: Int @unique @unique }"), "parse error: duplicate directive: @unique");
  EXPECT_EQ(error_of("node N { x: List <Int> }"), "invalid type: unknown type expression: List <Int>");
}

}  // namespace
}  // namespace quivel::io
