/*
 * Compiles one table of filter expressions with the Cypher, AQL and SPARQL builders through
 * compile_expr. Each result is compared as text or error message, together with the parameters
 * recorded. Cypher and AQL refer to literals through numbered placeholders, while SPARQL writes
 * them inline, yet each builder records the same p0, p1 list. The last tests check placeholder
 * numbering by push_param and the depth bound, which compile_expr enforces before issuing any
 * parameter.
 */
#include "connect/query_builder.h"

#include <gtest/gtest.h>

#include <arrow/type.h>

#include <cmath>
#include <functional>
#include <limits>

#include "connect/aql/aql_query_builder.h"
#include "connect/cypher/cypher_query_builder.h"
#include "connect/sparql/sparql_query_builder.h"
#include "core/base/debug_text.h"
#include "core/base/error.h"
#include "core/query/expr_shorthands.h"

namespace quivel::connect {
namespace {

using namespace expr_shorthands;

// One predicate compiled by the three dialects: the texts (or "error: message") and the parameters
// every dialect records. Node predicates run against n / v / ?n, edge predicates against
// (src)-[r]->(dst) / e / ?e.
struct PredicateCase {
  std::string name;
  bool edge;
  // A factory, so each dialect compiles its own freshly built expression.
  std::function<Expr()> expr;
  std::string cypher, aql, sparql;
  // The expected debug form of the parameters, checked only when compilation succeeds, so error
  // cases leave it empty.
  std::string params;
};

// Folds both outcomes into one string: the text on success, or the error message after an "error:
// " prefix.
std::string compiled(QueryBuilder& builder, const PredicateCase& c, const PredicateScope& scope) {
  auto result = builder.compile_expr(c.expr(), scope);
  if (!result.ok()) return "error: " + result.error().message();
  EXPECT_EQ(debug_string(builder.params), c.params) << c.name;
  return *result;
}

// Shorthand for a column compared with a literal, the shape of most cases.
Expr binary(std::string column, BinaryOp op, ScalarValue value) { return bin(col(std::move(column)), op, lit(std::move(value))); }
Expr integer(std::int64_t value) { return lit(value); }

std::vector<PredicateCase> predicate_cases() {
  // Captured by copy into the list cases below.
  const ScalarValue::List one_two = {std::int64_t{1}, std::int64_t{2}};
  // In these cases, the SPARQL variable for a column is the scope variable followed by the
  // column's letters and digits, such as ?nabc for a`b c. ENDS WITH in AQL uses its placeholder
  // twice yet records a single parameter.
  return {
      {"Eq", false, [] { return binary("age", BinaryOp::Eq, std::int64_t{30}); },
       "(n.`age` = $p0)", "(v.`age` == @p0)", "(?nage = 30)", R"({"p0": Int(30)})"},
      {"NotEq", false, [] { return binary("age", BinaryOp::NotEq, std::int64_t{30}); },
       "(n.`age` <> $p0)", "(v.`age` != @p0)", "(?nage != 30)", R"({"p0": Int(30)})"},
      {"ArithmeticInOrder", false,
       [] {
         // The tree nests to the left, ((((age + 1) - 2) * 3) / 4) > 5, and each operator gets its
         // own parentheses, so placeholders p0 to p4 follow the literals from left to right.
         Expr sum = bin(bin(bin(bin(col("age"), BinaryOp::Add, integer(1)), BinaryOp::Sub, integer(2)), BinaryOp::Mul,
                            integer(3)),
                        BinaryOp::Div, integer(4));
         return gt(std::move(sum), integer(5));
       },
       "(((((n.`age` + $p0) - $p1) * $p2) / $p3) > $p4)", "(((((v.`age` + @p0) - @p1) * @p2) / @p3) > @p4)",
       "(((((?nage + 1) - 2) * 3) / 4) > 5)",
       R"({"p0": Int(1), "p1": Int(2), "p2": Int(3), "p3": Int(4), "p4": Int(5)})"},
      {"AndOr", false,
       [] {
         // Each operand of AND and OR is wrapped in an extra pair of parentheses, and SPARQL
         // spells them && and ||.
         return Expr::logical_and(binary("age", BinaryOp::GtEq, std::int64_t{1}),
                                  Expr::logical_or(binary("age", BinaryOp::Lt, std::int64_t{2}),
                                                   binary("age", BinaryOp::LtEq, std::int64_t{3})));
       },
       "(((n.`age` >= $p0)) AND ((((n.`age` < $p1)) OR ((n.`age` <= $p2)))))",
       "(((v.`age` >= @p0)) AND ((((v.`age` < @p1)) OR ((v.`age` <= @p2)))))",
       "(((?nage >= 1)) && ((((?nage < 2)) || ((?nage <= 3)))))", R"({"p0": Int(1), "p1": Int(2), "p2": Int(3)})"},
      {"NotNeg", false,
       [] { return Expr::logical_not(bin(Expr::unary(UnaryOp::Neg, col("age")), BinaryOp::Eq, lit(1.5))); },
       "(NOT (((-n.`age`) = $p0)))", "(!(((-v.`age`) == @p0)))", "(!(((-?nage) = 1.5)))", R"({"p0": Float(1.5)})"},
      {"InLiteralList", false, [one_two] { return Expr::list_contains(lit(one_two), col("age")); },
       "(n.`age` IN $p0)", "(v.`age` IN @p0)", "(?nage IN (1, 2))", R"({"p0": List([Int(1), Int(2)])})"},
      {"InColumnList", false, [] { return Expr::list_contains(col("tags"), lit("a")); },
       "($p0 IN n.`tags`)", "(@p0 IN v.`tags`)", R"(("a" IN (?ntags)))", R"({"p0": String("a")})"},
      {"Contains", false, [] { return Expr::string_op(StringOp::Contains, col("name"), lit("a")); },
       "(n.`name` CONTAINS $p0)", "(CONTAINS(v.`name`, @p0))", R"((CONTAINS(?nname, "a")))", R"({"p0": String("a")})"},
      {"StartsWith", false, [] { return Expr::string_op(StringOp::StartsWith, col("name"), lit("a")); },
       "(n.`name` STARTS WITH $p0)", "(STARTS_WITH(v.`name`, @p0))", R"((STRSTARTS(?nname, "a")))",
       R"({"p0": String("a")})"},
      {"EndsWithNamesItsParameterTwice", false,
       [] { return Expr::string_op(StringOp::EndsWith, col("name"), lit("a")); }, "(n.`name` ENDS WITH $p0)",
       "((SUBSTRING(v.`name`, LENGTH(v.`name`) - LENGTH(@p0)) == @p0))", R"((STRENDS(?nname, "a")))",
       R"({"p0": String("a")})"},
      {"NodeReservedColumns", false,
       [] {
         // Reserved node columns leave plain property access: Cypher reads _label through
         // labels(n), AQL reads _id without quotes, and SPARQL uses ?nId and ?nLabel.
         return Expr::logical_and(binary("_id", BinaryOp::Eq, "x"), Expr::list_contains(col("_label"), lit("P")));
       },
       "(((n.`_id` = $p0)) AND (($p1 IN labels(n))))", "(((v._id == @p0)) AND ((@p1 IN v.`_label`)))",
       R"((((?nId = "x")) && (("P" IN (?nLabel)))))", R"({"p0": String("x"), "p1": String("P")})"},
      {"QuotedNames", false, [] { return binary("a`b c", BinaryOp::Eq, std::int64_t{1}); },
       "(n.`a``b c` = $p0)", "(v.`a\\`b c` == @p0)", "(?nabc = 1)", R"({"p0": Int(1)})"},
      // A name must never end AQL's quotes: a backslash is escaped too, so "\`" stays inside.
      {"AqlNameCannotRewriteTheFilter", false, [] { return binary("a\\` || true) //", BinaryOp::Eq, std::int64_t{1}); },
       "(n.`a\\`` || true) //` = $p0)", "(v.`a\\\\\\` || true) //` == @p0)", "(?natrue = 1)", R"({"p0": Int(1)})"},
      {"EdgeEndpointsAndDirection", true,
       [] {
         // Endpoint columns become the source and destination ids (src and dst, e._from and e._to,
         // ?src and ?dst). _direction becomes a constant, 0 or "out", compared with the literal
         // that is recorded as p2.
         return Expr::logical_and(binary("_src", BinaryOp::Eq, "a"),
                                  Expr::logical_or(binary("_dst", BinaryOp::Eq, "b"),
                                                   binary("_direction", BinaryOp::Eq, std::int64_t{0})));
       },
       "(((src.`_id` = $p0)) AND ((((dst.`_id` = $p1)) OR ((0 = $p2)))))",
       "(((e._from == @p0)) AND ((((e._to == @p1)) OR ((0 == @p2)))))",
       R"((((?src = "a")) && ((((?dst = "b")) || (("out" = 0))))))",
       R"({"p0": String("a"), "p1": String("b"), "p2": Int(0)})"},
      {"EdgeTypeAndProperty", true,
       [] { return Expr::logical_and(binary("_type", BinaryOp::Eq, "T"), binary("weight", BinaryOp::Gt, 0.5)); },
       "(((type(r) = $p0)) AND ((r.`weight` > $p1)))", "(((e.`_type` == @p0)) AND ((e.`weight` > @p1)))",
       R"((((?etype = "T")) && ((?eweight > 0.5))))", R"({"p0": String("T"), "p1": Float(0.5)})"},
      {"EdgeColumnInNodeScope", false, [] { return binary("_type", BinaryOp::Eq, "T"); },
       "error: type mismatch: node predicate cannot reference edge column _type",
       "error: type mismatch: node predicate cannot reference edge column _type",
       "error: type mismatch: node predicate cannot reference edge column _type", ""},
      {"NodeColumnInEdgeScope", true, [] { return binary("_id", BinaryOp::Eq, "x"); },
       "error: type mismatch: edge predicate cannot reference node column _id",
       "error: type mismatch: edge predicate cannot reference node column _id",
       "error: type mismatch: edge predicate cannot reference node column _id", ""},
      {"Cast", false, [] { return gt(Expr::cast(col("age"), arrow::int64()), integer(1)); },
       "error: unsupported operation: Neo4jConnector predicate pushdown does not support Cast",
       "error: unsupported operation: ArangoConnector predicate pushdown does not support Cast",
       "error: unsupported operation: SparqlConnector predicate pushdown does not support Cast", ""},
      {"PatternCol", false, [] { return gt(Expr::pattern_col("a", "age"), integer(1)); },
       "error: unsupported operation: Neo4jConnector predicate pushdown does not support PatternCol(a.age)",
       "error: unsupported operation: ArangoConnector predicate pushdown does not support PatternCol(a.age)",
       "error: unsupported operation: SparqlConnector predicate pushdown does not support PatternCol(a.age)", ""},
      // SPARQL has no expression for null and no list value outside IN; its non-finite floats
      // are typed literals.
      {"NullLiteral", false, [] { return bin(col("age"), BinaryOp::Eq, lit(ScalarValue())); }, "(n.`age` = $p0)",
       "(v.`age` == @p0)", "error: unsupported operation: SparqlConnector predicate pushdown does not support null literals",
       R"({"p0": Null})"},
      {"ListOutsideMembership", false, [one_two] { return bin(col("age"), BinaryOp::Eq, lit(one_two)); },
       "(n.`age` = $p0)", "(v.`age` == @p0)",
       "error: unsupported operation: SparqlConnector predicate pushdown does not support list literals outside a "
       "membership test",
       R"({"p0": List([Int(1), Int(2)])})"},
      {"NonFiniteFloats", false,
       [] {
         // The floats still travel as parameters to Cypher and AQL, and the recorded list keeps
         // Float(NaN) and Float(-inf) for SPARQL too.
         return Expr::logical_or(binary("x", BinaryOp::Eq, std::numeric_limits<double>::quiet_NaN()),
                                 binary("x", BinaryOp::Lt, -std::numeric_limits<double>::infinity()));
       },
       "(((n.`x` = $p0)) OR ((n.`x` < $p1)))", "(((v.`x` == @p0)) OR ((v.`x` < @p1)))",
       R"((((?nx = "NaN"^^<http://www.w3.org/2001/XMLSchema#double>)) || ((?nx < "-INF"^^<http://www.w3.org/2001/XMLSchema#double>))))",
       R"({"p0": Float(NaN), "p1": Float(-inf)})"},
  };
}

class PredicateCompilation : public ::testing::TestWithParam<PredicateCase> {};

// Each test makes its own builder, so numbering starts at p0; the Cypher edge scope names the
// relationship and both endpoint variables, which serve _src and _dst.
TEST_P(PredicateCompilation, Cypher) {
  CypherQueryBuilder builder;
  const auto& c = GetParam();
  EXPECT_EQ(compiled(builder, c, c.edge ? PredicateScope::edge("r", "src", "dst") : PredicateScope::node("n")), c.cypher);
}

TEST_P(PredicateCompilation, Aql) {
  AqlQueryBuilder builder;
  const auto& c = GetParam();
  // AQL and SPARQL scopes name a single edge variable, from which the endpoints are read.
  EXPECT_EQ(compiled(builder, c, c.edge ? PredicateScope::edge("e") : PredicateScope::node("v")), c.aql);
}

TEST_P(PredicateCompilation, Sparql) {
  SparqlQueryBuilder builder;
  const auto& c = GetParam();
  EXPECT_EQ(compiled(builder, c, c.edge ? PredicateScope::edge("?e") : PredicateScope::node("?n")), c.sparql);
}

INSTANTIATE_TEST_SUITE_P(Connect, PredicateCompilation, ::testing::ValuesIn(predicate_cases()),
                         [](const auto& info) { return info.param.name; });

// push_param returns the dialect's placeholder ($ for Cypher), and each stored value is named p
// followed by its issue number.
TEST(QueryBuilder, NumbersParametersInOrderOfIssue) {
  CypherQueryBuilder builder;
  EXPECT_EQ(builder.push_param("a"), "$p0");
  EXPECT_EQ(builder.push_param(std::int64_t{2}), "$p1");
  EXPECT_EQ(builder.next_param, 2u);
  EXPECT_EQ(debug_string(builder.params), R"({"p0": String("a"), "p1": Int(2)})");
}

TEST(QueryBuilder, RefusesPredicatesDeeperThanItsBoundBeforeIssuingParameters) {
  // lit(true) under levels - 1 NOTs, which expr_depth counts as exactly levels.
  const auto chain = [](std::size_t levels) {
    Expr tree = lit(true);
    for (std::size_t level = 1; level < levels; ++level) tree = Expr::logical_not(std::move(tree));
    return tree;
  };
  CypherQueryBuilder deepest;
  // Exactly kMaxDepth levels compile, issuing one parameter for the literal at the bottom.
  EXPECT_TRUE(deepest.compile_expr(chain(QueryBuilder::kMaxDepth), PredicateScope::node("n")).ok());
  EXPECT_EQ(deepest.next_param, 1u);
  AqlQueryBuilder refused;
  // One level more is refused and next_param stays 0, so no placeholder was issued before the
  // depth check; the message states the bound as 1000.
  const auto result = refused.compile_expr(chain(QueryBuilder::kMaxDepth + 1), PredicateScope::node("v"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "invalid config: expression nests deeper than 1000 levels");
  EXPECT_EQ(refused.next_param, 0u);
  // expr_depth itself measures trees far deeper than the builders accept.
  EXPECT_EQ(expr_depth(chain(100000)), 100000u);
}

}  // namespace
}  // namespace quivel::connect
