/*
 * Tests expression trees for exact debug text, copying, traversal, folding and very deep nesting.
 * A table of one-node and small trees pins the printed form of every variant, including float and
 * string formatting edge cases. Each entry is printed directly, through an owned pointer, and from
 * a copy that outlives its source. A 50-level tree holding every variant drives the copy-sharing,
 * pre- and post-order walker and column-collection checks. Separate tests cover one-level child
 * rewriting, a fold that stops at its first refusal, and a left-deep `Or` of 100000 terms.
 */
#include "core/query/expr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/query/expr_shorthands.h"

namespace quivel {
namespace {

using expr_shorthands::col;
using expr_shorthands::lit;

// `build` makes a fresh tree each time it is called, so each test body owns an independent
// expression. `text` is its exact expected debug form.
struct TextCase {
  std::string name;
  std::function<Expr()> build;
  std::string text;
};

std::vector<TextCase> text_cases() {
  // Captured by value into the lambdas below, because `build` runs after this function has
  // returned.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"Col", [] { return col("age"); }, R"(Col { name: "age" })"},
      {"EmptyCol", [] { return col(""); }, R"(Col { name: "" })"},
      {"ColEscapes", [] { return col("a\tb\\c"); }, R"(Col { name: "a\tb\\c" })"},
      {"Null", [] { return lit(ScalarValue()); }, "Literal { value: Null }"},
      {"String", [] { return lit("a\"b\nc"); }, R"(Literal { value: String("a\"b\nc") })"},
      {"StringCombining", [] { return lit("e\xcc\x81"); }, R"(Literal { value: String("e\u{301}") })"},
      {"Int", [] { return lit(std::int64_t{-3}); }, "Literal { value: Int(-3) }"},
      {"IntMin", [] { return lit(std::numeric_limits<std::int64_t>::min()); },
       "Literal { value: Int(-9223372036854775808) }"},
      {"FloatWhole", [] { return lit(1.0); }, "Literal { value: Float(1.0) }"},
      {"FloatHalf", [] { return lit(2.5); }, "Literal { value: Float(2.5) }"},
      {"FloatLarge", [] { return lit(1e16); }, "Literal { value: Float(1e16) }"},
      {"FloatBelowLarge", [] { return lit(9999999999999998.0); }, "Literal { value: Float(9999999999999998.0) }"},
      {"FloatSmall", [] { return lit(1e-5); }, "Literal { value: Float(1e-5) }"},
      {"FloatSmallest", [] { return lit(0.0001); }, "Literal { value: Float(0.0001) }"},
      {"FloatNegativeZero", [] { return lit(-0.0); }, "Literal { value: Float(-0.0) }"},
      {"FloatNaN", [nan] { return lit(nan); }, "Literal { value: Float(NaN) }"},
      {"FloatNegInf", [inf] { return lit(-inf); }, "Literal { value: Float(-inf) }"},
      {"Bool", [] { return lit(true); }, "Literal { value: Bool(true) }"},
      {"EmptyList", [] { return lit(ScalarValue::List{}); }, "Literal { value: List([]) }"},
      {"NestedList",
       [] {
         // Mixes an int, a string and an inner list holding a bool and a null, so list printing
         // must recurse into each element.
         return lit(ScalarValue::List{std::int64_t{1}, "a", ScalarValue::List{false, ScalarValue()}});
       },
       R"(Literal { value: List([Int(1), String("a"), List([Bool(false), Null])]) })"},
      {"BinaryOp", [] { return Expr::binary(col("age"), BinaryOp::Gt, lit(std::int64_t{30})); },
       R"(BinaryOp { left: Col { name: "age" }, op: Gt, right: Literal { value: Int(30) } })"},
      {"UnaryOp", [] { return Expr::unary(UnaryOp::Neg, col("x")); }, R"(UnaryOp { op: Neg, expr: Col { name: "x" } })"},
      {"ListContains", [] { return Expr::list_contains(col("_label"), lit("Person")); },
       R"(ListContains { expr: Col { name: "_label" }, item: Literal { value: String("Person") } })"},
      {"CastNull", [] { return Expr::cast(col("x"), arrow::null()); }, R"(Cast { expr: Col { name: "x" }, dtype: Null })"},
      {"CastBoolean", [] { return Expr::cast(col("x"), arrow::boolean()); },
       R"(Cast { expr: Col { name: "x" }, dtype: Boolean })"},
      {"CastInt64", [] { return Expr::cast(col("x"), arrow::int64()); }, R"(Cast { expr: Col { name: "x" }, dtype: Int64 })"},
      {"CastFloat64", [] { return Expr::cast(col("x"), arrow::float64()); },
       R"(Cast { expr: Col { name: "x" }, dtype: Float64 })"},
      {"CastUtf8", [] { return Expr::cast(col("x"), arrow::utf8()); }, R"(Cast { expr: Col { name: "x" }, dtype: Utf8 })"},
      {"CastList", [] { return Expr::cast(col("x"), arrow::list(arrow::utf8())); },
       R"(Cast { expr: Col { name: "x" }, dtype: List<Utf8> })"},
      {"And", [] { return Expr::logical_and(col("a"), col("b")); },
       R"(And { left: Col { name: "a" }, right: Col { name: "b" } })"},
      {"Or", [] { return Expr::logical_or(col("a"), lit(false)); },
       R"(Or { left: Col { name: "a" }, right: Literal { value: Bool(false) } })"},
      {"Not", [] { return Expr::logical_not(col("a")); }, R"(Not { expr: Col { name: "a" } })"},
      {"PatternCol", [] { return Expr::pattern_col("a", "age"); }, R"(PatternCol { alias: "a", field: "age" })"},
      {"StringContains", [] { return Expr::string_op(StringOp::Contains, col("name"), lit("li")); },
       R"(StringOp { op: Contains, expr: Col { name: "name" }, pattern: Literal { value: String("li") } })"},
      {"StringEndsWith", [] { return Expr::string_op(StringOp::EndsWith, col("name"), lit("")); },
       R"(StringOp { op: EndsWith, expr: Col { name: "name" }, pattern: Literal { value: String("") } })"},
      {"AgeAndInitial",
       [] {
         // The expected text is split over two adjacent raw strings that concatenate into one
         // line.
         return Expr::logical_and(Expr::binary(col("age"), BinaryOp::Gt, lit(std::int64_t{30})),
                                  Expr::string_op(StringOp::StartsWith, col("name"), lit("A")));
       },
       R"(And { left: BinaryOp { left: Col { name: "age" }, op: Gt, right: Literal { value: Int(30) } }, )"
       R"(right: StringOp { op: StartsWith, expr: Col { name: "name" }, pattern: Literal { value: String("A") } } })"},
  };
}

// Parameterised over the text table, so every entry runs through both tests below.
class ExprText : public ::testing::TestWithParam<TextCase> {};

// Builds the tree twice, once as a value and once behind a `unique_ptr`, and requires identical
// text from both.
TEST_P(ExprText, PrintsDebugForm) {
  const Expr expr = GetParam().build();
  EXPECT_EQ(debug_string(expr), GetParam().text);
  // An owned pointer prints exactly as the value.
  EXPECT_EQ(debug_string(std::make_unique<Expr>(GetParam().build())), GetParam().text);
}

// The copy is taken from an optional whose contents are then destroyed. The copy must still print
// in full without its source.
TEST_P(ExprText, CopyPrintsTheSame) {
  std::optional<Expr> source = GetParam().build();
  const Expr copy = *source;
  source.reset();
  EXPECT_EQ(debug_string(copy), GetParam().text);
}

// Case names become test suffixes and must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(Query, ExprText, ::testing::ValuesIn(text_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ExprOperators, PrintTheirNames) {
  const std::vector<std::pair<BinaryOp, std::string>> binary = {
      {BinaryOp::Eq, "Eq"},   {BinaryOp::NotEq, "NotEq"}, {BinaryOp::Gt, "Gt"},   {BinaryOp::GtEq, "GtEq"},
      {BinaryOp::Lt, "Lt"},   {BinaryOp::LtEq, "LtEq"},   {BinaryOp::Add, "Add"}, {BinaryOp::Sub, "Sub"},
      {BinaryOp::Mul, "Mul"}, {BinaryOp::Div, "Div"}};
  // Each binary operator prints as its enumerator name, and the unary and string operators after
  // the loop do the same.
  for (const auto& [op, name] : binary) EXPECT_EQ(debug_string(op), name);
  EXPECT_EQ(debug_string(UnaryOp::Neg), "Neg");
  EXPECT_EQ(debug_string(StringOp::Contains), "Contains");
  EXPECT_EQ(debug_string(StringOp::StartsWith), "StartsWith");
  EXPECT_EQ(debug_string(StringOp::EndsWith), "EndsWith");
}

// A tree holding every variant, nested a few levels deep.
Expr every_variant_tree() {
  // The base is an `Or` of a negated list test and a `StartsWith` on a cast pattern column, so
  // every node kind appears at least once.
  Expr tree = Expr::logical_or(
      Expr::logical_not(Expr::list_contains(col("tags"), lit(ScalarValue::List{"x", 2.5}))),
      Expr::string_op(StringOp::StartsWith, Expr::cast(Expr::pattern_col("a", "name"), arrow::utf8()), lit("A")));
  // Each pass makes the old tree the left operand of a new `And`, so depth grows by one per pass.
  // Each right side adds one column `w`, compared as `-w <= depth` for depth 0 to 49.
  for (int depth = 0; depth < 50; ++depth) {
    tree = Expr::logical_and(std::move(tree),
                             Expr::binary(Expr::unary(UnaryOp::Neg, col("w")), BinaryOp::LtEq, lit(std::int64_t{depth})));
  }
  return tree;
}

// Copying shares operand pointers, yet building on the copy never changes the source.
TEST(ExprCopy, SharesOperandsAndOutlivesTheSource) {
  std::optional<Expr> source = every_variant_tree();
  const std::string text = debug_string(*source);
  const Expr copy = *source;
  // Compares the operand pointers, not the printed text: both trees point at the same left subtree
  // after the copy.
  EXPECT_EQ(std::get<Expr::And>(copy.node).left, std::get<Expr::And>(source->node).left);

  // Building over the copy leaves the source as it was.
  const Expr negated = Expr::logical_not(copy);
  // Wrapping the copy in `Not` changes neither operand, so the source still prints as before.
  EXPECT_EQ(debug_string(*source), text);
  EXPECT_EQ(debug_string(negated), "Not { expr: " + text + " }");

  // Destroying the source leaves the shared operands alive through the copy.
  source.reset();
  EXPECT_EQ(debug_string(copy), text);
}

// Checks that both walk orders visit the operands of each node in field order.
TEST(ExprWalker, VisitsOperandsInFieldOrder) {
  const Expr tree = every_variant_tree();
  std::vector<std::string> pre;
  // Returning true lets the walk continue. Plain columns record their name and pattern columns
  // record `alias.field`.
  walk_pre_order(tree, [&](const Expr& node) {
    if (const auto* col = node.get_if<Expr::Col>()) pre.push_back(col->name);
    if (const auto* col = node.get_if<Expr::PatternCol>()) pre.push_back(col->alias + "." + col->field);
    return true;
  });
  std::vector<std::string> post;
  walk_post_order(tree, [&](const Expr& node) {
    if (const auto* col = node.get_if<Expr::Col>()) post.push_back(col->name);
    if (const auto* col = node.get_if<Expr::PatternCol>()) post.push_back(col->alias + "." + col->field);
    return true;
  });
  // Only leaves are recorded, and both orders take the left operand before the right. The base's
  // `tags` and `a.name` come first, then the fifty `w` leaves from the innermost `And` outward,
  // giving the same list for pre- and post-order.
  std::vector<std::string> expected = {"tags", "a.name"};
  // Fifty copies of "w", one per wrapping pass.
  expected.insert(expected.end(), 50, "w");
  EXPECT_EQ(pre, expected);
  EXPECT_EQ(post, expected);

  // Collects into a set, so the fifty `w` references collapse to one entry.
  std::set<std::string> columns;
  collect_expr_column_refs(tree, columns);
  // Only plain `Col` names are collected. The pattern column `a.name` is absent, though the walker
  // saw it.
  EXPECT_EQ(columns, (std::set<std::string>{"tags", "w"}));
}

// `transform_children` passes each direct operand to the callback and rebuilds only the top node
// from the results.
TEST(ExprWalker, TransformChildrenRebuildsOneLevel) {
  const Expr tree = Expr::string_op(StringOp::Contains, col("a"), lit("x"));
  // The column operand is replaced with a new `b` column, and the literal pointer is returned
  // unchanged.
  const Expr swapped = transform_children(tree, [](const ExprPtr& operand) -> ExprPtr {
    if (operand->get_if<Expr::Col>()) return std::make_shared<Expr>(col("b"));
    return operand;
  });
  EXPECT_EQ(debug_string(swapped),
            R"(StringOp { op: Contains, expr: Col { name: "b" }, pattern: Literal { value: String("x") } })");
  // A string operation counts its expression and its pattern as two children, while a column has
  // none.
  EXPECT_EQ(child_count(swapped), 2u);
  EXPECT_EQ(child_count(col("a")), 0u);
}

// The fold works in post-order, passing each node its children's results in field order through
// `operands`.
TEST(ExprWalker, FoldStopsAtTheFirstRefusal) {
  // Sum of the integer literals, refused at the first column met in post-order.
  const Expr sum = Expr::binary(Expr::binary(lit(std::int64_t{1}), BinaryOp::Add, lit(std::int64_t{2})), BinaryOp::Add,
                                col("x"));
  int visited = 0;
  // `visited` counts callback calls, to show where folding stops.
  const auto total = fold_expr<std::int64_t>(sum, [&](const Expr& node, std::span<std::int64_t> operands) {
    ++visited;
    // Literals give their integer, columns give an empty optional that refuses the fold, and every
    // other node here is an `Add` whose two results are summed.
    if (const auto* literal = node.get_if<Expr::Literal>()) return std::optional(std::get<std::int64_t>(literal->value.value));
    if (node.get_if<Expr::Col>()) return std::optional<std::int64_t>();
    return std::optional(operands[0] + operands[1]);
  });
  // Post-order visits 1, then 2, then the inner `Add` (3), then `x`, which refuses. The outer
  // `Add` is never visited, so the total is empty.
  EXPECT_EQ(total, std::nullopt);
  // The four calls are the two literals, the inner `Add` and the refusing column.
  EXPECT_EQ(visited, 4);
  // Folding only the inner `1 + 2` subtree meets no column, so the fold completes.
  const auto partial = fold_expr<std::int64_t>(*std::get<Expr::BinaryOp>(sum.node).left,
                                               [](const Expr& node, std::span<std::int64_t> operands) {
                                                 if (const auto* literal = node.get_if<Expr::Literal>()) {
                                                   return std::optional(std::get<std::int64_t>(literal->value.value));
                                                 }
                                                 return std::optional(operands[0] + operands[1]);
                                               });
  // 1 + 2 folded bottom-up gives 3.
  EXPECT_EQ(partial, 3);
}

// Printing, column collection and destruction must all finish on a left-deep tree 100000 levels
// tall.
TEST(ExprDepth, OrOfAHundredThousandTestsPrintsAndFrees) {
  std::optional<Expr> tree = Expr::binary(col("_id"), BinaryOp::Eq, lit("0"));
  // Each pass moves the tree into the left of a new `Or`, so the terms run from "0" at the
  // bottom-left to "99999" as the outermost right operand.
  for (int term = 1; term < 100000; ++term) {
    tree = Expr::logical_or(std::move(*tree), Expr::binary(col("_id"), BinaryOp::Eq, lit(std::to_string(term))));
  }
  // The whole 100000-level tree is printed into one string.
  const std::string text = debug_string(*tree);
  // The outermost node's left operand is itself an `Or`, which confirms the left-deep shape.
  EXPECT_TRUE(text.starts_with("Or { left: Or { left: "));
  // The last term added is the outermost right operand, so it closes the text just before the two
  // final braces.
  EXPECT_TRUE(text.ends_with(R"(right: Literal { value: String("99999") } } })"));
  std::set<std::string> columns;
  collect_expr_column_refs(*tree, columns);
  // The set holds only `_id`, although all 100000 terms reference it.
  EXPECT_EQ(columns, std::set<std::string>{"_id"});
  // An explicit reset frees the deep tree inside the test body, so its teardown is exercised here.
  tree.reset();
}

}  // namespace
}  // namespace quivel
