/*
 * Tests infer_expr_type, which gives an expression's Arrow type from an edge schema and a node
 * schema, or an error. Each case builds an Expr, and the test compares either the type_name of the
 * inferred type or the error message against the case's outcome. The cases cover column lookup
 * order, literal typing, and which operators check their operands.
 */
#include "lazy/expr_type.h"

#include <gtest/gtest.h>

#include <functional>

#include <arrow/type.h>

#include "core/query/expr_shorthands.h"
#include "core/base/result.h"
#include "core/base/type_name.h"

namespace quivel::lazy {
namespace {

using expr_shorthands::bin;
using expr_shorthands::col;
using expr_shorthands::lit;

struct TypeCase {
  std::string name;
  std::function<Expr()> build;
  std::string outcome;  // the type's name, or the error message
};

// Column lookup tries the edge schema first, so weight is Float64 rather than the node schema's
// Int64, and of two dup fields the first wins. Null literals and empty lists are typed as Utf8,
// and a list literal takes its type from its first item. Comparisons, casts, list_contains, and
// logical and string operators give a fixed type without inferring their operands, so missing
// columns pass through them. Arithmetic yields Float64 when an operand is Float64 and Int64
// otherwise, even for text, and the left operand's error is reported first. PatternCol is refused
// even when nested.
std::vector<TypeCase> type_cases() {
  using enum BinaryOp;
  const auto one = [] { return lit(ScalarValue(std::int64_t{1})); };
  return {
      {"EdgeColumnFirst", [] { return col("weight"); }, "Float64"},
      {"NodeColumn", [] { return col("age"); }, "Int64"},
      {"FirstOfDuplicates", [] { return col("dup"); }, "Boolean"},
      {"ReservedColumn", [] { return col("_label"); }, "List<Utf8>"},
      {"MissingColumn", [] { return col("nope"); }, "column not found: nope"},
      {"NullLiteral", [] { return lit(ScalarValue()); }, "Utf8"},
      {"TextLiteral", [] { return lit("a"); }, "Utf8"},
      {"IntLiteral", one, "Int64"},
      {"FloatLiteral", [] { return lit(1.5); }, "Float64"},
      {"BoolLiteral", [] { return lit(true); }, "Boolean"},
      {"EmptyListLiteral", [] { return lit(ScalarValue::List{}); }, "List<Utf8>"},
      {"ListLiteralByFirstItem", [] { return lit(ScalarValue::List{std::int64_t{1}, "a"}); }, "List<Int64>"},
      {"NestedListLiteral", [] { return lit(ScalarValue::List{ScalarValue::List{true}}); }, "List<List<Boolean>>"},
      {"NegationChain", [] { return Expr::unary(UnaryOp::Neg, Expr::unary(UnaryOp::Neg, col("weight"))); }, "Float64"},
      {"ComparisonSkipsOperands", [] { return bin(col("nope"), Eq, col("nope")); }, "Boolean"},
      {"IntArithmetic", [=] { return bin(col("age"), Add, one()); }, "Int64"},
      {"FloatArithmetic", [=] { return bin(one(), Div, col("weight")); }, "Float64"},
      {"TextArithmeticIsInt", [] { return bin(col("name"), Mul, lit("x")); }, "Int64"},
      {"ArithmeticLeftErrorFirst", [] { return bin(col("x"), Sub, col("y")); }, "column not found: x"},
      {"ArithmeticRightError", [] { return bin(col("weight"), Sub, col("y")); }, "column not found: y"},
      {"Cast", [] { return Expr::cast(col("nope"), arrow::date32()); }, "Date32"},
      {"ListContains", [] { return Expr::list_contains(col("nope"), lit("a")); }, "Boolean"},
      {"And", [] { return Expr::logical_and(col("nope"), lit(true)); }, "Boolean"},
      {"Or", [] { return Expr::logical_or(lit(true), lit(true)); }, "Boolean"},
      {"Not", [] { return Expr::logical_not(lit(true)); }, "Boolean"},
      {"StringOp", [] { return Expr::string_op(StringOp::Contains, col("name"), lit("a")); }, "Boolean"},
      {"PatternCol", [] { return Expr::pattern_col("a", "age"); },
       "unsupported operation: PatternCol(a.age) requires PatternMatch execution"},
      {"PatternColUnderNeg", [] { return Expr::unary(UnaryOp::Neg, Expr::pattern_col("a", "age")); },
       "unsupported operation: PatternCol(a.age) requires PatternMatch execution"},
  };
}

class ExprTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ExprTypes, InferFromEdgeThenNodeSchema) {
  const auto& c = GetParam();
  // Both schemas are built here, and the overlap between them is deliberate: weight appears in
  // each with a different type, and dup appears twice in the edge schema.
  const auto edges = arrow::schema({arrow::field("_src", arrow::utf8()), arrow::field("weight", arrow::float64()),
                                    arrow::field("dup", arrow::boolean()), arrow::field("dup", arrow::utf8())});
  const auto nodes = arrow::schema({arrow::field("_id", arrow::utf8()), arrow::field("_label", arrow::list(arrow::utf8())),
                                    arrow::field("age", arrow::int64()), arrow::field("name", arrow::utf8()),
                                    arrow::field("weight", arrow::int64())});
  const auto inferred = infer_expr_type(*edges, *nodes, c.build());
  // The type name and the error message share one string column, so a single comparison covers
  // both.
  EXPECT_EQ(inferred.ok() ? type_name(*inferred.value()) : inferred.error().message(), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Lazy, ExprTypes, ::testing::ValuesIn(type_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::lazy
