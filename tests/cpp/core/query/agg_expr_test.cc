/*
 * Tests AggExpr. Each variant must print a fixed debug text, and a copy must print the same after
 * its source is gone. operand() must see through every alias layer to the expression that the
 * innermost aggregation reads. A chain of 200000 aliases is built, printed and destroyed within
 * one test.
 */
#include "core/query/agg_expr.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/debug_text.h"

namespace quivel {
namespace {

struct AggCase {
  std::string name;
  std::function<AggExpr()> build;
  std::string text;
  std::optional<std::string> operand;  // debug text of the expression the computed aggregation reads
};

// Count reads no expression, so its expected operand is nullopt; AliasEscapes expects the quote
// inside the name to print as \".
std::vector<AggCase> agg_cases() {
  const auto w = [] { return Expr::col("w"); };
  return {
      {"Count", [] { return AggExpr::Count{}; }, "Count", std::nullopt},
      {"Sum", [w] { return AggExpr::Sum{w()}; }, R"(Sum { expr: Col { name: "w" } })", R"(Col { name: "w" })"},
      {"Mean", [w] { return AggExpr::Mean{w()}; }, R"(Mean { expr: Col { name: "w" } })", R"(Col { name: "w" })"},
      {"List", [w] { return AggExpr::List{w()}; }, R"(List { expr: Col { name: "w" } })", R"(Col { name: "w" })"},
      {"First", [w] { return AggExpr::First{w()}; }, R"(First { expr: Col { name: "w" } })", R"(Col { name: "w" })"},
      {"Last", [] { return AggExpr::Last{Expr::unary(UnaryOp::Neg, Expr::col("w"))}; },
       R"(Last { expr: UnaryOp { op: Neg, expr: Col { name: "w" } } })",
       R"(UnaryOp { op: Neg, expr: Col { name: "w" } })"},
      {"Alias", [w] { return AggExpr::alias(AggExpr::Sum{w()}, "total"); },
       R"(Alias { expr: Sum { expr: Col { name: "w" } }, name: "total" })", R"(Col { name: "w" })"},
      {"NestedAlias", [] { return AggExpr::alias(AggExpr::alias(AggExpr::Count{}, "a"), "b"); },
       R"(Alias { expr: Alias { expr: Count, name: "a" }, name: "b" })", std::nullopt},
      {"AliasEscapes", [] { return AggExpr::alias(AggExpr::Count{}, "n\"1"); },
       R"(Alias { expr: Count, name: "n\"1" })", std::nullopt},
  };
}

class AggExprCases : public ::testing::TestWithParam<AggCase> {};

// The source is reset right after copying, so the copy's text cannot depend on the source's
// storage.
TEST_P(AggExprCases, PrintsDebugFormAndItsCopyPrintsTheSame) {
  std::optional<AggExpr> source = GetParam().build();
  EXPECT_EQ(debug_string(*source), GetParam().text);
  const AggExpr copy = *source;
  source.reset();
  EXPECT_EQ(debug_string(copy), GetParam().text);
}

// unaliased must strip every alias layer, two of them in NestedAlias, and operand follows the same
// path, returning null for Count.
TEST_P(AggExprCases, OperandIsThatOfTheInnermostAggregation) {
  const AggExpr agg = GetParam().build();
  EXPECT_EQ(agg.unaliased().get_if<AggExpr::Alias>(), nullptr);
  const Expr* operand = agg.operand();
  EXPECT_EQ(operand ? std::optional(debug_string(*operand)) : std::nullopt, GetParam().operand);
}

INSTANTIATE_TEST_SUITE_P(Query, AggExprCases, ::testing::ValuesIn(agg_cases()),
                         [](const auto& info) { return info.param.name; });

// Aliasing source takes it by copy, so source still prints its single layer while outer prints
// two.
TEST(AggExprCopy, AliasOfACopyLeavesTheSourceAsItWas) {
  const AggExpr source = AggExpr::alias(AggExpr::Mean{Expr::col("w")}, "inner");
  const AggExpr outer = AggExpr::alias(source, "outer");
  EXPECT_EQ(debug_string(source), R"(Alias { expr: Mean { expr: Col { name: "w" } }, name: "inner" })");
  EXPECT_EQ(debug_string(outer), R"(Alias { expr: Alias { expr: Mean { expr: Col { name: "w" } }, name: "inner" }, name: "outer" })");
}

// Each level adds the 14-character opening and the 13-character closing, so the text has 200000 *
// 27 + 5 characters for "Count", which is 5400005. The final reset frees the whole chain inside
// the test.
TEST(AggExprCopy, LongAliasChainPrintsAndFrees) {
  std::optional<AggExpr> chain = AggExpr(AggExpr::Count{});
  for (int level = 0; level < 200000; ++level) chain = AggExpr::alias(std::move(*chain), "a");
  const std::string text = debug_string(*chain);
  const std::string opening = "Alias { expr: ";
  const std::string closing = R"(, name: "a" })";
  EXPECT_EQ(text.size(), 200000 * (opening.size() + closing.size()) + 5);
  EXPECT_TRUE(text.starts_with(opening + opening));
  EXPECT_NE(text.find(opening + "Count" + closing + closing), std::string::npos);
  chain.reset();
}

}  // namespace
}  // namespace quivel
