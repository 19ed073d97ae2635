#include "io/wn/grammar.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quivel::io {
namespace {

/// The rules of the children of `file`, blank-separated, or the syntax error's message.
std::string top_level(std::string_view text) {
  std::string rules;
  const auto error = recognise_file(text, [&](const TreeNode& node) {
    if (!rules.empty()) rules += ' ';
    rules += rule_name(node.rule());
  });
  return error ? error->message : rules;
}

/// The subtree of the first item as "rule(children...)", texts of leaves in quotes.
std::string shape(const TreeNode& node) {
  std::string out(rule_name(node.rule()));
  if (node.begin() != node.end()) {
    out += '(';
    bool first = true;
    for (const TreeNode child : node) {
      if (!first) out += ' ';
      first = false;
      out += shape(child);
    }
    out += ')';
  } else {
    out += "'" + std::string(node.text()) + "'";
  }
  return out;
}

std::optional<std::string> find_text(const TreeNode& node, Rule rule) {
  if (node.rule() == rule) return std::string(node.text());
  for (const TreeNode child : node) {
    if (auto found = find_text(child, rule)) return found;
  }
  return std::nullopt;
}

/// The text of the first node of `rule` in the first item.
std::string descendant_text(std::string_view text, Rule rule) {
  std::optional<std::string> found;
  const auto error = recognise_file(text, [&](const TreeNode& node) {
    if (!found) found = find_text(node, rule);
  });
  return error ? error->message : found.value_or("<none>");
}

std::string first_item_shape(std::string_view text) {
  std::string out;
  const auto error = recognise_file(text, [&](const TreeNode& node) {
    if (out.empty()) out = shape(node);
  });
  return error ? error->message : out;
}

struct Case {
  std::string name;
  std::string text;
  std::string expected;
};

class Accepted : public ::testing::TestWithParam<Case> {};

TEST_P(Accepted, GivesTopLevelItems) { EXPECT_EQ(top_level(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Grammar, Accepted,
    ::testing::ValuesIn(std::vector<Case>{
        {"Empty", "", "EOI"},
        {"WhitespaceOnly", " \t\r\n ", "EOI"},
        {"CommentsOnly", "# a\n  # b", "EOI"},
        {"ByteOrderMark", "\xEF\xBB\xBF(a)", "bom node_decl EOI"},
        {"CommentThenItem", "# note\n(a)", "node_decl EOI"},
        {"CommentCrLf", "# note\r\n(a)", "node_decl EOI"},
        {"LoneCarriageReturnStaysInComment", "# note\r(a)", "EOI"},
        {"ItemsWithoutSeparator", "(a)(b)", "node_decl node_decl EOI"},
        {"ItemsOnOneLine", "(a) (b) a -[R]-> b", "node_decl node_decl edge_decl EOI"},
        {"KeywordWithoutBoundary", "nodePerson{}", "node_schema EOI"},
        {"ExtendsWithoutBoundary", "node Person extendsBase{}", "node_schema EOI"},
        {"NodeAsNodeRef", "node -[R]-> x", "edge_decl EOI"},
        {"NodePrefixedRef", "nodeA -[R]-> x", "edge_decl EOI"},
        {"NodeSchemaOfA", "nodeA {}", "node_schema EOI"},
        {"Meta", "@meta { title: \"t\", version: 2, }", "meta_block EOI"},
        {"NamespaceImport", "@namespace {core: \"x\"}\n@import \"common.wn\"", "namespace_block import_stmt EOI"},
        {"NodeForms", "(n) (n: A) (n:A|B) (n : A | B) (n {k: 1}) (n: A {k: 1})",
         "node_decl node_decl node_decl node_decl node_decl node_decl EOI"},
        {"Arrows", "a -[R]-> b a<-[R]-b a <-[R]-> b a --[R]-- b a -[ R ]-> b {w: 1}",
         "edge_decl edge_decl edge_decl edge_decl edge_decl EOI"},
        {"Values", "(n {a: -0, b: 007, c: 1.5, d: -0.25, e: 1e5, f: 1E-5, g: 2.5e+10, h: 2024-01-15, "
                   "i: 2024-01-15T10:30:00, j: true, k: false, l: null, m: \"\", n: \"a\\\"b\", o: \"\\u00e9\", "
                   "p: \"#\", q: [], r: [ ], s: [1,], t: [1, [2, 3], {k: null}], u: {}, v: {a: 1,}})",
         "node_decl EOI"},
        {"ValuesOverLines", "(n {\n  a: 1,\n  b: [\n 2\n ],\n})", "node_decl EOI"},
        {"FieldTypes", "node N { a: List<List<Int>> b: List<Int>? c: List? d: List e: Int? f: DateTime? g: List < Int > ? }",
         "node_schema EOI"},
        {"FieldsWithoutBlanks", "node N { a:Intb:Float }", "node_schema EOI"},
        {"Directives", "node N { x: Int @index @unique @default(5) y: Int @default ( 5 ) z: Int @unique @unique }",
         "node_schema EOI"},
        {"NoFinalLineBreak", "(a)", "node_decl EOI"},
    }),
    [](const auto& info) { return info.param.name; });

class Refused : public ::testing::TestWithParam<Case> {};

TEST_P(Refused, GivesSixLineMessage) { EXPECT_EQ(top_level(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Grammar, Refused,
    ::testing::ValuesIn(std::vector<Case>{
        {"UnclosedNode", "(a\n",
         " --> 2:1\n  |\n2 | \n  | ^---\n  |\n  = expected node_label_clause or object"},
        {"FloatWithoutFraction", "(n {k: 1.})",
         " --> 1:8\n  |\n1 | (n {k: 1.})\n  |        ^---\n  |\n  = expected string, float, datetime, or date"},
        {"FloatWithoutInteger", "(n {k: .5})",
         " --> 1:8\n  |\n1 | (n {k: .5})\n  |        ^---\n  |\n  = expected object, list, boolean, null, string, integer, float, datetime, or date"},
        {"PlusSign", "(n {k: +5})",
         " --> 1:8\n  |\n1 | (n {k: +5})\n  |        ^---\n  |\n  = expected object, list, boolean, null, string, integer, float, datetime, or date"},
        {"ExponentWithoutDigits", "(n {k: 1e})",
         " --> 1:8\n  |\n1 | (n {k: 1e})\n  |        ^---\n  |\n  = expected string, float, datetime, or date"},
        {"CapitalTrue", "(n {k: True})",
         " --> 1:8\n  |\n1 | (n {k: True})\n  |        ^---\n  |\n  = expected object, list, boolean, null, string, integer, float, datetime, or date"},
        {"UnknownEscape", "(n {k: \"\\x\"})",
         " --> 1:8\n  |\n1 | (n {k: \"\\x\"})\n  |        ^---\n  |\n  = expected object, list, boolean, null, string, integer, float, datetime, or date"},
        {"UnderscoreKey", "(n {_a: 1})",
         " --> 1:5\n  |\n1 | (n {_a: 1})\n  |     ^---\n  |\n  = expected ident"},
        {"StringKey", "(n {\"a\": 1})",
         " --> 1:5\n  |\n1 | (n {\"a\": 1})\n  |     ^---\n  |\n  = expected ident"},
        {"NullWithTail", "(n {k: nullx})",
         " --> 1:8\n  |\n1 | (n {k: nullx})\n  |        ^---\n  |\n  = expected boolean, string, integer, float, datetime, or date"},
        {"ListWithoutComma", "(n {k: [1 2]})",
         " --> 1:9\n  |\n1 | (n {k: [1 2]})\n  |         ^---\n  |\n  = expected string, float, datetime, or date"},
        {"ListDoubleComma", "(n {k: [1,,2]})",
         " --> 1:11\n  |\n1 | (n {k: [1,,2]})\n  |           ^---\n  |\n  = expected object, list, boolean, null, string, integer, float, datetime, or date"},
        {"ObjectWithoutComma", "(n {a: 1 b: 2})",
         " --> 1:8\n  |\n1 | (n {a: 1 b: 2})\n  |        ^---\n  |\n  = expected string, float, datetime, or date"},
        {"CommentInsideDeclaration", "(a # note\n)",
         " --> 1:4\n  |\n1 | (a # note\n  |    ^---\n  |\n  = expected node_label_clause or object"},
        {"HalfArrow", "a -[R]- b",
         " --> 1:3\n  |\n1 | a -[R]- b\n  |   ^---\n  |\n  = expected out_edge, in_edge, bi_edge, or undirected_edge"},
        {"BlankInsideArrow", "a - [R] -> b",
         " --> 1:3\n  |\n1 | a - [R] -> b\n  |   ^---\n  |\n  = expected out_edge, in_edge, bi_edge, or undirected_edge"},
        {"MissingSecondNode", "a -[R]->",
         " --> 1:9\n  |\n1 | a -[R]->\n  |         ^---\n  |\n  = expected node_ref"},
        {"EmptyNode", "()",
         " --> 1:2\n  |\n1 | ()\n  |  ^---\n  |\n  = expected node_id"},
        {"ColonWithoutLabel", "(n:)",
         " --> 1:4\n  |\n1 | (n:)\n  |    ^---\n  |\n  = expected label"},
        {"TrailingBar", "(n: A|)",
         " --> 1:7\n  |\n1 | (n: A|)\n  |       ^---\n  |\n  = expected label"},
        {"PropsBeforeLabels", "(n {k: 1} : A)",
         " --> 1:8\n  |\n1 | (n {k: 1} : A)\n  |        ^---\n  |\n  = expected string, float, datetime, or date"},
        {"TrailingParen", "(a) )",
         " --> 1:5\n  |\n1 | (a) )\n  |     ^---\n  |\n  = expected EOI, meta_block, namespace_block, import_stmt, node_schema, edge_schema, node_decl, or node_ref"},
        {"EdgeSchemaExtends", "edge R extends S {}",
         " --> 1:6\n  |\n1 | edge R extends S {}\n  |      ^---\n  |\n  = expected out_edge, in_edge, bi_edge, or undirected_edge"},
        {"CommaBetweenFields", "node N { a: String, b: Int }",
         " --> 1:19\n  |\n1 | node N { a: String, b: Int }\n  |                   ^---\n  |\n  = expected unique_directive, index_directive, default_directive, or ident"},
        {"LabelSwallowsExtends", "node Personextends Base {}",
         " --> 1:20\n  |\n1 | node Personextends Base {}\n  |                    ^---\n  |\n  = expected extends_clause"},
        {"BlankAfterAt", "node N { x: Int @ unique }",
         " --> 1:17\n  |\n1 | node N { x: Int @ unique }\n  |                 ^---\n  |\n  = expected unique_directive, index_directive, default_directive, or ident"},
        {"OptionalListItem", "node N { x: List<Int?> }",
         " --> 1:18\n  |\n1 | node N { x: List<Int?> }\n  |                  ^---\n  |\n  = expected list_type"},
        {"BareListItem", "node N { x: List<List> }",
         " --> 1:18\n  |\n1 | node N { x: List<List> }\n  |                  ^---\n  |\n  = expected type_expr_non_optional"},
        {"DefaultWithoutParens", "node N { x: Int @default 5 }",
         " --> 1:17\n  |\n1 | node N { x: Int @default 5 }\n  |                 ^---\n  |\n  = expected unique_directive, index_directive, default_directive, or ident"},
        {"BlankBeforeByteOrderMark", " ﻿(a)",
         " --> 1:2\n  |\n1 |  ﻿(a)\n  |  ^---\n  |\n  = expected EOI, meta_block, namespace_block, import_stmt, node_schema, edge_schema, node_decl, or node_ref"},
        {"TabsInMarker", "\t(a)\t)",
         " --> 1:6\n  |\n1 | \t(a)\t)\n  | \t   \t^---\n  |\n  = expected EOI, meta_block, namespace_block, import_stmt, node_schema, edge_schema, node_decl, or node_ref"},
        {"ErrorAtEndAfterCrLf", "(a)\r\n(b\r\n",
         " --> 3:1\n  |\n3 | \n  | ^---\n  |\n  = expected node_label_clause or object"},
        {"SecondLine", "(a)\n(b c)",
         " --> 2:4\n  |\n2 | (b c)\n  |    ^---\n  |\n  = expected node_label_clause or object"},
        {"MultiByteColumns", "(é)",
         " --> 1:2\n  |\n1 | (é)\n  |  ^---\n  |\n  = expected node_id"},
        {"DateWithShortMonth", "(n {d: 2024-1-5})",
         " --> 1:8\n  |\n1 | (n {d: 2024-1-5})\n  |        ^---\n  |\n  = expected string, float, datetime, or date"},
        {"DateTimeWithZone", "(n {d: 2024-01-15T10:30:00Z})",
         " --> 1:8\n  |\n1 | (n {d: 2024-01-15T10:30:00Z})\n  |        ^---\n  |\n  = expected string"},
        {"LongLineNumber", "\n\n\n\n\n\n\n\n\n(a",
         "  --> 10:3\n   |\n10 | (a\n   |   ^---\n   |\n   = expected node_label_clause or object"},
    }),
    [](const auto& info) { return info.param.name; });

TEST(Grammar, SampleDocumentTree) {
  const std::string text =
      "@meta { title: \"sample graph\", version: 2 }\n"
      "@namespace { core: \"core_terms\" }\n"
      "@import \"common.wn\"\n"
      "  # people and who they know\n"
      "node Entity {\n  key: String @unique @index\n}\n"
      "node Person extends Entity {\n  name: String\n  age: Int @default(0)\n  nickname: String?\n"
      "  tags: List<String>?\n}\n"
      "edge KNOWS {\n  since: Date?\n  weight: Float @default(1.0)\n}\n"
      "(alice: Person { key: \"a1\", name: \"Alice\", age: 34, tags: [\"admin\", \"ops\"] })\n"
      "(bob: Person|Entity { key: \"b2\", name: \"Bob\" })\n"
      "(carol)\n"
      "alice -[KNOWS]-> bob { since: 2020-01-15, weight: 0.5 }\n"
      "bob <-[KNOWS]- carol\n"
      "alice <-[KNOWS]-> carol\n"
      "bob --[KNOWS]-- carol\n";
  EXPECT_EQ(top_level(text),
            "meta_block namespace_block import_stmt node_schema node_schema edge_schema node_decl node_decl node_decl "
            "edge_decl edge_decl edge_decl edge_decl EOI");
}

TEST(Grammar, NodesAndSpans) {
  EXPECT_EQ(first_item_shape("(bob: Person|Entity { k: [1 ] })"),
            "node_decl(node_id'bob' node_label_clause(label_list(label'Person' label'Entity')) "
            "props(object(pair_list(pair(ident'k' list(value_list(integer'1')))))))");
  EXPECT_EQ(first_item_shape("node Person extends Entity { age: Int @default(0) tags: List<String>? }"),
            "node_schema(label'Person' extends_clause(label'Entity') "
            "field_def(ident'age' type_expr(base_type'Int') default_directive(integer'0')) "
            "field_def(ident'tags' type_expr(list_type_optional(type_expr_non_optional(base_type'String')))))");
  EXPECT_EQ(first_item_shape("a <-[KNOWS]-> b {w: 1.5e3}"),
            "edge_decl(node_ref'a' bi_edge(edge_type'KNOWS') node_ref'b' props(object(pair_list(pair(ident'w' "
            "float'1.5e3')))))");
  EXPECT_EQ(first_item_shape("(n {d: 2024-01-15T10:30:00, e: 2024-01-15, s: \"x\\ty\"})"),
            "node_decl(node_id'n' props(object(pair_list(pair(ident'd' datetime'2024-01-15T10:30:00') "
            "pair(ident'e' date'2024-01-15') pair(ident's' string'\"x\\ty\"')))))");

  // A node's text keeps whitespace skipped before an optional or repeated part that matched
  // nothing, and never begins with it.
  EXPECT_EQ(descendant_text("(n {k: [1 ]})", Rule::value_list), "1 ");
  EXPECT_EQ(descendant_text("(n {k: [ 1 ]})", Rule::list), "[ 1 ]");
  EXPECT_EQ(descendant_text("node N { a: Int }", Rule::field_def), "a: Int ");
  EXPECT_EQ(descendant_text("node N { a: List < Int > ? }", Rule::type_expr), "List < Int > ?");
  EXPECT_EQ(descendant_text("(n: A )", Rule::label_list), "A ");
  EXPECT_EQ(descendant_text("(n: A | B )", Rule::label_list), "A | B");  // whitespace before a failed repeat is given back
}

TEST(Grammar, NestingIsBounded) {
  const auto nested = [](int depth) {
    return "(n {k: " + std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']') +
           "})";
  };
  EXPECT_EQ(top_level(nested(kMaxNesting - 1)), "node_decl EOI");  // the object is one level too
  const std::string message = top_level(nested(kMaxNesting));
  EXPECT_NE(message.find(" --> 1:" + std::to_string(7 + kMaxNesting) + "\n"), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with("= nesting deeper than 256 levels is not supported")) << message;

  // Deep enough to exhaust the stack of an unbounded descent, for each nesting rule.
  const std::size_t deep = 1'000'000;
  EXPECT_TRUE(top_level("(n {k: " + std::string(deep, '[')).ends_with("is not supported"));
  std::string objects = "(n {k: ";
  for (std::size_t i = 0; i < deep / 4; ++i) objects += "{a: ";
  EXPECT_TRUE(top_level(objects).ends_with("is not supported"));
  std::string types = "node N { a: ";
  for (std::size_t i = 0; i < deep / 5; ++i) types += "List<";
  EXPECT_TRUE(top_level(types).ends_with("is not supported"));
}

TEST(Grammar, LineBreakAtErrorIsShown) {
  EXPECT_EQ(positioned_message("ab\r\ncd", 2, "expected x"),
            " --> 1:3\n  |\n1 | ab\u240D\u240A\n  |   ^---\n  |\n  = expected x");
  EXPECT_EQ(positioned_message("ab\r\ncd", 3, "expected x"),
            " --> 1:4\n  |\n1 | ab\u240D\u240A\n  |    ^---\n  |\n  = expected x");
  // Elsewhere line breaks are dropped; a lone carriage return counts as a column.
  EXPECT_EQ(positioned_message("a\rb\n", 2, "expected x"), " --> 1:3\n  |\n1 | ab\n  |   ^---\n  |\n  = expected x");
}

TEST(Grammar, RuleNames) {
  EXPECT_EQ(rule_name(Rule::EOI), "EOI");
  EXPECT_EQ(rule_name(Rule::float_), "float");
  EXPECT_EQ(rule_name(Rule::date), "date");
  EXPECT_EQ(static_cast<int>(Rule::date), 57);
  EXPECT_EQ(static_cast<int>(Rule::out_edge), 31);
}

}  // namespace
}  // namespace quivel::io
