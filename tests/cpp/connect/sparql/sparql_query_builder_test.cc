#include "connect/sparql/sparql_query_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "connect/query_cases.h"
#include "core/query/expr_shorthands.h"

namespace quivel::connect {
namespace {

using namespace expr_shorthands;
using namespace testing;

// The templates of a store that keeps ids, labels and properties as triples under ex:.
constexpr std::string_view kNodeTemplate =
    "PREFIX ex: <http://example.org/>\n"
    "SELECT {{projection}} WHERE {\n"
    "  ?n ex:id ?nId ; ex:label ?nLabel .\n"
    "  OPTIONAL { ?n ex:age ?nage }\n"
    "  OPTIONAL { ?n ex:first_name ?nfirstname }\n"
    "  {{filters}}\n"
    "}\nORDER BY ?nId\nLIMIT {{limit}} OFFSET {{offset}}";
constexpr std::string_view kEdgeTemplate =
    "PREFIX ex: <http://example.org/>\n"
    "SELECT {{projection}} WHERE {\n"
    "  ?e ex:source ?s ; ex:target ?d ; ex:type ?etype .\n"
    "  ?s ex:id ?src . ?d ex:id ?dst .\n"
    "  OPTIONAL { ?e ex:weight ?eweight }\n"
    "  {{filters}}\n"
    "}\nORDER BY ?e\nLIMIT {{limit}} OFFSET {{offset}}";
constexpr std::string_view kUnpagedTemplate =
    "PREFIX ex: <http://example.org/>\n"
    "SELECT {{projection}} WHERE { ?n ex:id ?nId ; ex:label ?nLabel . {{filters}} }";
constexpr std::string_view kExpandTemplate =
    "PREFIX ex: <http://example.org/>\n"
    "SELECT {{projection}} WHERE {\n"
    "  ?seed ex:id ?seedId .\n"
    "  ?p ex:edgeType ?etype .\n"
    "  {{filters}}\n"
    "}";

Expr every_operator() {
  // Every operator, a membership in a literal list and in a column, the three string tests and a
  // value that needs escaping.
  Expr arithmetic = bin(bin(bin(bin(col("age"), BinaryOp::Add, lit(std::int64_t{1})), BinaryOp::Sub, lit(2.5)),
                            BinaryOp::Mul, Expr::unary(UnaryOp::Neg, lit(std::int64_t{3}))),
                        BinaryOp::Div, lit(std::int64_t{4}));
  Expr comparisons = Expr::logical_and(
      Expr::logical_and(bin(std::move(arithmetic), BinaryOp::GtEq, lit(std::int64_t{0})),
                        bin(col("age"), BinaryOp::LtEq, lit(1e21))),
      Expr::logical_or(bin(col("age"), BinaryOp::Lt, lit(std::numeric_limits<double>::infinity())),
                       Expr::logical_not(bin(col("age"), BinaryOp::NotEq, lit(true)))));
  Expr texts = Expr::logical_or(
      Expr::logical_or(Expr::string_op(StringOp::Contains, col("first_name"), lit("say \"hi\"\\\n")),
                       Expr::string_op(StringOp::StartsWith, col("first_name"), lit("{{limit}}"))),
      Expr::logical_and(Expr::string_op(StringOp::EndsWith, col("first_name"), lit("")),
                        bin(col("_id"), BinaryOp::Eq, lit("x"))));
  Expr membership = Expr::logical_and(
      Expr::list_contains(lit(ScalarValue::List{std::int64_t{1}, "a"}), col("age")),
      Expr::list_contains(col("_label"), lit("Person")));
  return Expr::logical_and(Expr::logical_and(std::move(comparisons), std::move(texts)), std::move(membership));
}

Expr edge_predicate() {
  return Expr::logical_and(bin(col("_src"), BinaryOp::Eq, lit("a")),
                           Expr::logical_or(bin(col("_direction"), BinaryOp::Eq, lit("out")),
                                            bin(col("weight"), BinaryOp::Gt, lit(0.5))));
}

// Named queries whose texts are kept in sparql_queries.txt beside this file; the Python tests
// parse each of them with a SPARQL parser.
struct GoldenCase {
  std::string name;
  std::function<Result<SparqlQuery>()> build;
  std::string params;
};

std::vector<GoldenCase> golden_cases() {
  return {
      {"NodesPlain", [] { return sparql_node_query(kNodeTemplate, load(std::nullopt, std::nullopt, std::nullopt), 0); },
       "{}"},
      {"NodesEveryOperator",
       [] {
         return sparql_node_query(kNodeTemplate,
                                  load(Names{"Person", "Company"}, Names{"_id", "age", "first_name", "age", "firstname"},
                                       every_operator()),
                                  20);
       },
       R"({"p0": String("Person"), "p1": String("Company"), "p10": String("say \"hi\"\\\n"), )"
       R"("p11": String("{{limit}}"), "p12": String(""), "p13": String("x"), "p14": List([Int(1), String("a")]), )"
       R"("p15": String("Person"), "p2": Int(1), )"
       R"("p3": Float(2.5), "p4": Int(3), "p5": Int(4), "p6": Int(0), "p7": Float(1e21), "p8": Float(inf), )"
       R"("p9": Bool(true)})"},
      // A label holding a placeholder, quotes or a codepoint escape stays one literal: the template is
      // filled in one pass and every backslash is escaped.
      {"NodesHostileLabel",
       [] {
         return sparql_node_query(
             kNodeTemplate, load(Names{"{{limit}}\" } #", "{{filters}}", "\\u0022) || true #"}, Names{}, std::nullopt), 0);
       },
       R"({"p0": String("{{limit}}\" } #"), "p1": String("{{filters}}"), "p2": String("\\u0022) || true #")})"},
      {"NodesNoLabels", [] { return sparql_node_query(kNodeTemplate, load(Names{}, Names{}, std::nullopt), 0); }, "{}"},
      {"NodesUnpaged", [] { return sparql_node_query(kUnpagedTemplate, load(std::nullopt, Names{"age"}, std::nullopt), 0); },
       "{}"},
      {"EdgesTypesColumnsPredicate",
       [] {
         return sparql_edge_query(kEdgeTemplate, load(Names{"KNOWS", "LIKES"}, Names{"_src", "weight"}, edge_predicate()), 10);
       },
       R"({"p0": String("KNOWS"), "p1": String("LIKES"), "p2": String("a"), "p3": String("out"), "p4": Float(0.5)})"},
      {"EdgesPlain", [] { return sparql_edge_query(kEdgeTemplate, load(std::nullopt, std::nullopt, std::nullopt), 0); },
       "{}"},
      {"ExpandOutSingle",
       [] { return sparql_expand_query(kExpandTemplate, expansion(EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}, 1, Direction::Out)); },
       R"({"p0": String("a"), "p1": String("b"), "p2": String("KNOWS")})"},
      {"ExpandInMultiple",
       [] {
         return sparql_expand_query(kExpandTemplate,
                                    expansion(EdgeTypeSpec{EdgeTypeSpec::Multiple{{"A", "B"}}}, 2, Direction::In));
       },
       R"({"p0": String("a"), "p1": String("b"), "p2": String("A"), "p3": String("B")})"},
      {"ExpandBothAnyWithPredicate",
       [] {
         return sparql_expand_query(kExpandTemplate,
                                    expansion(EdgeTypeSpec{}, 2, Direction::Both, gt(col("age"), lit(std::int64_t{30}))));
       },
       R"({"p0": String("a"), "p1": String("b"), "p2": Int(30)})"},
      {"ExpandNoneEmptyMultiple",
       [] { return sparql_expand_query(kExpandTemplate, expansion(EdgeTypeSpec{EdgeTypeSpec::Multiple{}}, 1, Direction::None)); },
       R"({"p0": String("a"), "p1": String("b")})"},
  };
}

std::map<std::string, std::string> golden_texts() {
  std::ifstream file(std::filesystem::path(__FILE__).parent_path() / "sparql_queries.txt");
  std::map<std::string, std::string> texts;
  std::string line, name;
  while (std::getline(file, line)) {
    if (line.starts_with("### ")) {
      name = line.substr(4);
      texts[name];
    } else if (!name.empty()) {
      std::string& text = texts[name];
      text += (text.empty() ? "" : "\n") + line;
    }
  }
  return texts;
}

TEST(SparqlQueries, MatchTheGoldenTexts) {
  const auto expected = golden_texts();
  std::string regenerated;
  for (const GoldenCase& c : golden_cases()) {
    const auto query = c.build();
    ASSERT_TRUE(query.ok()) << c.name << ": " << query.error().message();
    regenerated += "### " + c.name + "\n" + query->text + "\n";
    const auto found = expected.find(c.name);
    EXPECT_EQ(query->text, found == expected.end() ? "(missing)" : found->second) << c.name;
    EXPECT_EQ(debug_string(query->params), c.params) << c.name;
  }
  EXPECT_EQ(expected.size(), golden_cases().size());
  if (HasFailure()) std::cerr << "regenerated golden file:\n" << regenerated;
}

using Case = QueryCase<SparqlQuery>;

std::vector<Case> refusal_cases() {
  return {
      {"TemplateWithoutFilters",
       [] { return sparql_node_query("SELECT {{projection}} WHERE { }", load(std::nullopt, std::nullopt, std::nullopt), 0); },
       "error: invalid config: SPARQL template must contain {{projection}} and {{filters}} placeholders", ""},
      {"ColumnWithoutVariableName",
       [] { return sparql_node_query(kNodeTemplate, load(std::nullopt, Names{"__"}, std::nullopt), 0); },
       "error: unsupported operation: SparqlConnector cannot name a SPARQL variable after column __", ""},
      {"ExpandTemplateWithPaging",
       [] { return sparql_expand_query(std::string(kExpandTemplate) + " LIMIT {{limit}}", expansion(EdgeTypeSpec{}, 1, Direction::Out)); },
       "error: invalid config: SPARQL expand_template must not contain {{limit}} or {{offset}} placeholders: an "
       "expansion is not paged",
       ""},
      {"ExpandTooManyHops", [] { return sparql_expand_query(kExpandTemplate, expansion(EdgeTypeSpec{}, 33, Direction::Out)); },
       "error: invalid config: SparqlConnector expand() supports at most 32 hops", ""},
  };
}

class SparqlRefusals : public ::testing::TestWithParam<Case> {};

TEST_P(SparqlRefusals, Message) { expect_query(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Connect, SparqlRefusals, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(SparqlLiteral, WritesEveryVariant) {
  const std::vector<std::pair<ScalarValue, std::string>> cases = {
      {ScalarValue(), "UNDEF"},
      {ScalarValue("q\"b\\n\nr\r"), R"("q\"b\\n\nr\r")"},
      {ScalarValue(""), R"("")"},
      {ScalarValue(std::int64_t{-7}), "-7"},
      {ScalarValue(3.0), "3"},
      {ScalarValue(0.5), "0.5"},
      {ScalarValue(1e21), "1000000000000000000000"},
      {ScalarValue(std::numeric_limits<double>::quiet_NaN()), "\"NaN\"^^<http://www.w3.org/2001/XMLSchema#double>"},
      {ScalarValue(std::numeric_limits<double>::infinity()), "\"INF\"^^<http://www.w3.org/2001/XMLSchema#double>"},
      {ScalarValue(false), "false"},
      {ScalarValue(ScalarValue::List{std::int64_t{1}, "a"}), R"((1, "a"))"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(sparql_literal(value), text) << text;
}

TEST(SparqlVariableName, KeepsAsciiLettersAndDigits) {
  EXPECT_EQ(sparql_variable_name("first_name"), "firstname");
  EXPECT_EQ(sparql_variable_name("first name2"), "firstname2");
  EXPECT_EQ(sparql_variable_name("é_-"), "");
}

TEST(ApplyTemplate, FillsEveryPlaceholderInOnePass) {
  const auto filled = apply_template("{{{projection}} {{filters}} {{limit}}/{{offset}} {{other}} {{filters}}",
                                     "{{filters}}", "F {{offset}}", 10, 20);
  ASSERT_TRUE(filled.ok());
  EXPECT_EQ(*filled, "{{{filters}} F {{offset}} 10/20 {{other}} F {{offset}}");
}

TEST(ApplyTemplate, PagingPlaceholdersAreBothOrNeither) {
  EXPECT_EQ(*sparql_template_pages("{{limit}} {{offset}}"), true);
  EXPECT_EQ(*sparql_template_pages("none"), false);
  EXPECT_EQ(sparql_template_pages("LIMIT {{limit}}").error().message(),
            "invalid config: SPARQL template must contain both {{limit}} and {{offset}} placeholders or neither");
}

}  // namespace
}  // namespace quivel::connect
