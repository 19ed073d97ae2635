/*
 * Checks the expression evaluator at two levels: evaluate_binary_values applies one operator to
 * two Values, and evaluate_expr evaluates a whole expression tree against one row of a record
 * batch. Both tables compare a single outcome string, the debug text of the result or the error
 * message. A final test runs the same operators through evaluate with a custom RowContext, where
 * leaves are resolved by the context instead of a batch.
 */
#include "lazy/evaluate.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <arrow/array.h>
#include <arrow/json/from_string.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/query/expr_shorthands.h"
#include "core/base/result.h"
#include "lazy/value.h"
#include "lazy/value_shorthands.h"

namespace quivel::lazy {
namespace {

using namespace value_shorthands;

// Folds a success into its debug text and a failure into its message, so each case checks one
// string.
std::string outcome(const Result<Value>& result) {
  return result.ok() ? debug_string(result.value()) : result.error().message();
}

struct BinaryCase {
  std::string name;
  Value left;
  BinaryOp op;
  Value right;
  std::string outcome;
};

// Equality compares by alternative, so Int 1 and Float 1.0 differ; NaN never equals itself, while
// 0.0 equals -0.0. Ordering compares Int and Float numerically but refuses NaN, lists and
// cross-kind pairs, and any Null side makes it false.
std::vector<BinaryCase> binary_cases() {
  using enum BinaryOp;
  // Integer arithmetic wraps in two's complement: kMax * 2 gives -2, and kMin / -1 gives kMin
  // again. Division truncates toward zero, so 7 / 2 = 3 and -7 / 2 = -3. A Float on either side
  // makes the result Float, so -1.0 / 0 is -inf rather than an error. The operand type check runs
  // before the zero-divisor check, as DivTextByZero shows.
  return {
      // Equality is strict by alternative and never fails.
      {"EqNulls", Value(), Eq, Value(), "Bool(true)"},
      {"EqNullInt", Value(), Eq, i(0), "Bool(false)"},
      {"NotEqNullInt", Value(), NotEq, i(0), "Bool(true)"},
      {"EqIntFloat", i(1), Eq, 1.0, "Bool(false)"},
      {"EqZeroSigns", 0.0, Eq, -0.0, "Bool(true)"},
      {"EqNaN", kNaN, Eq, kNaN, "Bool(false)"},
      {"NotEqNaN", kNaN, NotEq, kNaN, "Bool(true)"},
      {"EqTextInt", "1", Eq, i(1), "Bool(false)"},
      {"EqLists", Value::List{"a", i(1)}, Eq, Value::List{"a", i(1)}, "Bool(true)"},
      // Ordering: nulls give false, unordered pairs fail.
      {"GtNull", Value(), Gt, i(1), "Bool(false)"},
      {"GtEqNull", i(1), GtEq, Value(), "Bool(false)"},
      {"LtNullNull", Value(), Lt, Value(), "Bool(false)"},
      {"LtEqNullText", Value(), LtEq, "a", "Bool(false)"},
      {"GtEqIntFloat", i(1), GtEq, 1.0, "Bool(true)"},
      {"LtEqIntFloat", i(1), LtEq, 1.0, "Bool(true)"},
      {"LtIntFloat", i(1), Lt, 1.5, "Bool(true)"},
      {"GtFloatInt", 2.5, Gt, i(3), "Bool(false)"},
      {"LtTexts", "ab", Lt, "b", "Bool(true)"},
      {"GtBools", true, Gt, false, "Bool(true)"},
      {"GtNaN", kNaN, Gt, i(3), "type mismatch: cannot compare Float(NaN) and Int(3)"},
      {"LtTextInt", "a", Lt, i(1), R"(type mismatch: cannot compare String("a") and Int(1))"},
      {"GtLists", Value::List{}, Gt, Value::List{}, "type mismatch: cannot compare List([]) and List([])"},
      {"LtBoolInt", true, Lt, i(1), "type mismatch: cannot compare Bool(true) and Int(1)"},
      // Arithmetic.
      {"AddInts", i(2), Add, i(3), "Int(5)"},
      {"AddWraps", i(kMax), Add, i(1), "Int(-9223372036854775808)"},
      {"SubWraps", i(kMin), Sub, i(1), "Int(9223372036854775807)"},
      {"MulWraps", i(kMax), Mul, i(2), "Int(-2)"},
      {"DivTruncates", i(7), Div, i(2), "Int(3)"},
      {"DivNegativeTruncates", i(-7), Div, i(2), "Int(-3)"},
      {"DivByZero", i(7), Div, i(0), "unsupported operation: integer division by zero"},
      {"DivMinByMinusOneWraps", i(kMin), Div, i(-1), "Int(-9223372036854775808)"},
      {"DivByMinusOne", i(5), Div, i(-1), "Int(-5)"},
      {"DivIntFloat", i(7), Div, 2.0, "Float(3.5)"},
      {"SubFloatInt", 2.5, Sub, i(1), "Float(1.5)"},
      {"MulFloats", 1.5, Mul, 2.0, "Float(3.0)"},
      {"DivFloatByZero", 1.0, Div, 0.0, "Float(inf)"},
      {"DivZeroByZero", 0.0, Div, 0.0, "Float(NaN)"},
      {"DivFloatByIntZero", -1.0, Div, i(0), "Float(-inf)"},
      {"AddIntNull", i(1), Add, Value(), "type mismatch: arithmetic expects numeric operands, got Int(1) and Null"},
      {"AddNullInt", Value(), Add, i(1), "type mismatch: arithmetic expects numeric operands, got Null and Int(1)"},
      {"AddTexts", "a", Add, "b",
       R"(type mismatch: arithmetic expects numeric operands, got String("a") and String("b"))"},
      {"AddBoolInt", true, Add, i(1), "type mismatch: arithmetic expects numeric operands, got Bool(true) and Int(1)"},
      {"DivTextByZero", "a", Div, i(0),
       R"(type mismatch: arithmetic expects numeric operands, got String("a") and Int(0))"},
  };
}

class BinaryValues : public ::testing::TestWithParam<BinaryCase> {};

// Only the operator rules are involved here; no row or column is read.
TEST_P(BinaryValues, ApplyTheOperatorRules) {
  const auto& c = GetParam();
  EXPECT_EQ(outcome(evaluate_binary_values(c.left, c.op, c.right)), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Lazy, BinaryValues, ::testing::ValuesIn(binary_cases()),
                         [](const auto& info) { return info.param.name; });

std::shared_ptr<arrow::Array> array_of(const std::shared_ptr<arrow::DataType>& type, const std::string& json) {
  return arrow::json::ArrayFromJSONString(type, json).ValueOrDie();
}

// Row 0 holds values, row 1 nulls (and a non-null Int32 cell), row 2 edge values.
std::shared_ptr<arrow::RecordBatch> people() {
  auto schema = arrow::schema({
      arrow::field("age", arrow::int64()),
      arrow::field("name", arrow::utf8()),
      arrow::field("score", arrow::float64()),
      arrow::field("flag", arrow::boolean()),
      arrow::field("tags", arrow::list(arrow::utf8())),
      arrow::field("small", arrow::int32()),
  });
  // Row 2 holds the smallest Int64 for age, an empty name and an empty tags list. Row 1's small
  // cell is a non-null Int32 that the reader refuses, while rows 0 and 2 hold null there.
  return arrow::RecordBatch::Make(schema, 3,
                                  {
                                      array_of(arrow::int64(), "[30, null, -9223372036854775808]"),
                                      array_of(arrow::utf8(), R"(["Ann", null, ""])"),
                                      array_of(arrow::float64(), "[NaN, null, 2.5]"),
                                      array_of(arrow::boolean(), "[true, null, false]"),
                                      array_of(arrow::list(arrow::utf8()), R"([["a", null, "b"], null, []])"),
                                      array_of(arrow::int32(), "[null, 5, null]"),
                                  });
}

using expr_shorthands::bin;
using expr_shorthands::col;
using expr_shorthands::lit;

// Wraps the pattern as a text literal. An empty pattern matches any text, including the empty name
// in row 2, and both subject and pattern must be text, so a null cell fails.
Expr text(StringOp op, Expr subject, std::string pattern) {
  return Expr::string_op(op, std::move(subject), lit(std::move(pattern)));
}

struct ExprCase {
  std::string name;
  std::function<Expr()> build;
  std::int64_t row;
  std::string outcome;
};

// ListContains needs a list operand, so a null tags cell or a text column fails. An item of
// another kind, such as Int 1 among texts, is simply not found, and tags row 0 reads as a and b
// with its null dropped. The item is evaluated before the list check, so a missing item column is
// reported even when the list operand is text.
std::vector<ExprCase> expr_cases() {
  using enum BinaryOp;
  // Builds an Int64 literal for cases that need an integer right operand.
  const auto i64 = [](std::int64_t v) { return lit(ScalarValue(v)); };
  // Operands are evaluated left to right, the first error wins and there is no short-circuit:
  // false AND a missing column still fails. A null literal equals a null cell under Eq.
  // ArithmeticOnCells on row 2 doubles the smallest Int64, which wraps to 0, then adds 2.5 to give
  // Float(2.5). Casting the NaN score to Int64 is expected to give Int(0), a null cell casts to
  // Null, and Int to Utf8 is refused.
  return {
      {"Col", [] { return col("name"); }, 0, R"(String("Ann"))"},
      {"ColMissing", [] { return col("Name"); }, 0, "column not found: Name"},
      {"ColUnreadable", [] { return col("small"); }, 1,
       "unsupported operation: executor cannot read column small with type Int32"},
      {"ColUnreadableNull", [] { return col("small"); }, 0, "Null"},
      {"LiteralList", [] { return lit(ScalarValue::List{std::int64_t{1}, "a"}); }, 0, R"(List([Int(1), String("a")]))"},
      {"GtNullCell", [=] { return bin(col("age"), Gt, i64(3)); }, 1, "Bool(false)"},
      {"EqNullLiteral", [] { return bin(col("age"), Eq, lit(ScalarValue())); }, 1, "Bool(true)"},
      {"NotEqNullLiteral", [] { return bin(col("age"), NotEq, lit(ScalarValue())); }, 0, "Bool(true)"},
      {"NaNCellGt", [=] { return bin(col("score"), Gt, i64(3)); }, 0,
       "type mismatch: cannot compare Float(NaN) and Int(3)"},
      {"NaNCellEq", [=] { return bin(col("score"), Eq, i64(3)); }, 0, "Bool(false)"},
      {"TextCellLtInt", [=] { return bin(col("name"), Lt, i64(3)); }, 0,
       R"(type mismatch: cannot compare String("Ann") and Int(3))"},
      {"BinaryLeftErrorFirst", [] { return bin(col("x"), Add, col("y")); }, 0, "column not found: x"},
      {"ArithmeticOnCells", [=] { return bin(bin(col("age"), Mul, i64(2)), Add, col("score")); }, 2,
       "Float(2.5)"},
      {"NegInt", [] { return Expr::unary(UnaryOp::Neg, col("age")); }, 0, "Int(-30)"},
      {"NegMinWraps", [] { return Expr::unary(UnaryOp::Neg, col("age")); }, 2, "Int(-9223372036854775808)"},
      {"NegFloat", [] { return Expr::unary(UnaryOp::Neg, col("score")); }, 2, "Float(-2.5)"},
      {"NegNull", [] { return Expr::unary(UnaryOp::Neg, col("age")); }, 1,
       "type mismatch: unsupported unary expression operand: Null"},
      {"NegText", [] { return Expr::unary(UnaryOp::Neg, col("name")); }, 0,
       R"(type mismatch: unsupported unary expression operand: String("Ann"))"},
      {"ContainsText", [] { return Expr::list_contains(col("tags"), lit("b")); }, 0, "Bool(true)"},
      {"ContainsIntInTexts", [=] { return Expr::list_contains(col("tags"), i64(1)); }, 0, "Bool(false)"},
      {"ContainsInEmpty", [] { return Expr::list_contains(col("tags"), lit("a")); }, 2, "Bool(false)"},
      {"ContainsNullList", [] { return Expr::list_contains(col("tags"), lit("a")); }, 1,
       "type mismatch: ListContains expects a list operand, got Null"},
      {"ContainsOnText", [] { return Expr::list_contains(col("name"), lit("A")); }, 0,
       R"(type mismatch: ListContains expects a list operand, got String("Ann"))"},
      {"ContainsItemErrorFirst", [] { return Expr::list_contains(col("name"), col("missing")); }, 0,
       "column not found: missing"},
      {"CastFloatCell", [] { return Expr::cast(col("score"), arrow::int64()); }, 0, "Int(0)"},
      {"CastNullCell", [] { return Expr::cast(col("name"), arrow::boolean()); }, 1, "Null"},
      {"CastRefused", [] { return Expr::cast(col("age"), arrow::utf8()); }, 0, "invalid cast: Int(30) -> Utf8"},
      {"AndTrue", [] { return Expr::logical_and(col("flag"), lit(true)); }, 0, "Bool(true)"},
      {"OrFalse", [] { return Expr::logical_or(col("flag"), lit(false)); }, 2, "Bool(false)"},
      {"AndEvaluatesBothSides", [] { return Expr::logical_and(lit(false), col("missing")); }, 0,
       "column not found: missing"},
      {"AndNullRight", [] { return Expr::logical_and(lit(false), col("flag")); }, 1,
       "type mismatch: boolean op expects bool operands, got Bool(false) and Null"},
      {"OrLeftErrorFirst", [] { return Expr::logical_or(col("small"), col("missing")); }, 1,
       "unsupported operation: executor cannot read column small with type Int32"},
      {"OrInt", [=] { return Expr::logical_or(lit(true), i64(1)); }, 0,
       "type mismatch: boolean op expects bool operands, got Bool(true) and Int(1)"},
      {"Not", [] { return Expr::logical_not(col("flag")); }, 0, "Bool(false)"},
      {"NotNull", [] { return Expr::logical_not(col("flag")); }, 1, "type mismatch: Not expects bool, got Null"},
      {"PatternCol", [] { return Expr::pattern_col("a", "age"); }, 0,
       "unsupported operation: PatternCol(a.age) requires PatternMatch execution"},
      {"PatternColInsideAnd", [] { return Expr::logical_and(lit(true), Expr::pattern_col("b", "w")); }, 0,
       "unsupported operation: PatternCol(b.w) requires PatternMatch execution"},
      {"StartsWith", [] { return text(StringOp::StartsWith, col("name"), "An"); }, 0, "Bool(true)"},
      {"EndsWith", [] { return text(StringOp::EndsWith, col("name"), "An"); }, 0, "Bool(false)"},
      {"ContainsSubstring", [] { return text(StringOp::Contains, col("name"), "nn"); }, 0, "Bool(true)"},
      {"EmptyPatternContains", [] { return text(StringOp::Contains, col("name"), ""); }, 2, "Bool(true)"},
      {"EmptyPatternStartsWith", [] { return text(StringOp::StartsWith, col("name"), ""); }, 2, "Bool(true)"},
      {"EmptyPatternEndsWith", [] { return text(StringOp::EndsWith, col("name"), ""); }, 0, "Bool(true)"},
      {"PatternLongerThanText", [] { return text(StringOp::EndsWith, col("name"), "xAnn"); }, 0, "Bool(false)"},
      {"StringOpNullCell", [] { return text(StringOp::Contains, col("name"), "a"); }, 1,
       R"(type mismatch: StringOp expects string operands, got Null and String("a"))"},
      {"StringOpIntPattern", [=] { return Expr::string_op(StringOp::Contains, col("name"), i64(1)); }, 0,
       R"(type mismatch: StringOp expects string operands, got String("Ann") and Int(1))"},
  };
}

class ExprOnRows : public ::testing::TestWithParam<ExprCase> {};

// Each case evaluates against a fresh people() batch at its own row, so cases share no state.
TEST_P(ExprOnRows, EvaluatesOrFails) {
  const auto& c = GetParam();
  const auto batch = people();
  EXPECT_EQ(outcome(evaluate_expr(*batch, c.row, c.build())), c.outcome);
}

// Test names come from the name field, so each must be unique.
INSTANTIATE_TEST_SUITE_P(Lazy, ExprOnRows, ::testing::ValuesIn(expr_cases()),
                         [](const auto& info) { return info.param.name; });

// A context that binds pattern columns, as pattern matching does, and refuses plain columns.
class BoundAliases final : public RowContext {
 public:
  // Every plain column read is refused, so any col leaf fails through this method rather than
  // reading a batch.
  Result<Value> column(const std::string& name) const override {
    return WNError(WNError::UnsupportedOperation{"plain column " + name});
  }
  // Bindings are keyed as alias.field; an alias with no entry for the field fails with
  // InvalidConfig, and a bound Null is returned as an ordinary value.
  Result<Value> pattern_column(const std::string& alias, const std::string& field) const override {
    const auto found = fields.find(alias + "." + field);
    if (found == fields.end()) return WNError(WNError::InvalidConfig{"unbound " + alias});
    return found->second;
  }
  // Filled by the test before evaluation; a Value() entry binds the field to Null.
  std::map<std::string, Value> fields;
};

// b.age is bound to Null, so Gt gives false under the same null-ordering rule as in the binary
// table. The context's own errors for c and for the plain column pass through unchanged.
TEST(EvaluateWithContext, LeavesComeFromTheContextAndOperatorsStayTheSame) {
  BoundAliases context;
  context.fields.emplace("a.age", Value(std::int64_t{41}));
  context.fields.emplace("b.age", Value());
  const auto older = [](std::string alias) {
    return bin(Expr::pattern_col(std::move(alias), "age"), BinaryOp::Gt, lit(ScalarValue(std::int64_t{30})));
  };
  EXPECT_EQ(outcome(evaluate(older("a"), context)), "Bool(true)");
  EXPECT_EQ(outcome(evaluate(older("b"), context)), "Bool(false)");
  EXPECT_EQ(outcome(evaluate(older("c"), context)), "invalid config: unbound c");
  EXPECT_EQ(outcome(evaluate(Expr::logical_not(col("age")), context)), "unsupported operation: plain column age");
}

}  // namespace
}  // namespace quivel::lazy
