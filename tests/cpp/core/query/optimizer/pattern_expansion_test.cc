/*
 * Golden tests for the pass that moves parts of a pattern match's `where` into an ordinary node
 * filter below the match. The condition is split at its top-level `And`s. Each conjunct whose
 * column references are all pattern columns of the root alias moves, with those pattern columns
 * rewritten to plain columns. Moved conjuncts are joined from the left into a new filter placed
 * directly above the match's input, and the remainder, also rejoined from the left, stays on the
 * match. Conjuncts that mix aliases, use plain columns or hold only literals stay put. A pattern
 * without steps is left alone, and nested matches are rewritten too.
 */
#include "core/query/optimizer/pattern_expansion.h"

#include <gtest/gtest.h>

#include "core/query/optimizer/plan_fixture.h"

namespace quivel {
namespace {

using namespace plan_fixture;

// Debug text of the fixture's default pattern, shared by most cases.
const std::string kPattern = debug_string(knows_pattern());

// Prints a match node with the given `where` text, using the default pattern unless another is
// passed.
std::string match_text(const std::string& where, const std::string& pattern = kPattern) {
  return "PatternMatch(pattern=" + pattern + ", where=" + where + ")";
}
// Pattern column of alias `a`, which the cases treat as the root whose conditions may move.
std::string root_cond(const char* field) {
  return std::string("PatternCol { alias: \"a\", field: \"") + field + "\" }";
}
// Pattern column of alias `b`, which never moves.
std::string other_cond(const char* field) {
  return std::string("PatternCol { alias: \"b\", field: \"") + field + "\" }";
}
// Plain column text, the form a root pattern column takes once it has moved.
std::string plain(const char* field) { return std::string("Col { name: \"") + field + "\" }"; }
// Printed `And` with the given operands, used to spell out nesting direction.
std::string and_text(const std::string& left, const std::string& right) {
  return "And { left: " + left + ", right: " + right + " }";
}

// Nesting matters here. A right-nested `x AND (y AND (z AND w))` comes out as `(x AND z) AND w`
// for the moved part and as plain `y` for what stays.
std::vector<GoldenCase> cases() {
  // The same comparison before and after moving: the pattern column `a.age` becomes the plain
  // column `age`.
  const std::string age_gt_30 = R"(BinaryOp { left: PatternCol { alias: "a", field: "age" }, op: Gt, right: Literal { value: Int(30) } })";
  const std::string plain_age_gt_30 = R"(BinaryOp { left: Col { name: "age" }, op: Gt, right: Literal { value: Int(30) } })";
  return {
      {"RootComparisonMovesBelowMatch",
       [] { return match(scan(), gt(pcol("a", "age"), lit(30))); },
       match_text("Some(" + age_gt_30 + ")") + "\n  " + kScan,
       match_text("None") + "\n  FilterNodes(" + plain_age_gt_30 + ")\n    " + kScan},
      {"OnlyRootConjunctMoves",
       [] { return match(scan(), both(pcol("a", "x"), pcol("b", "y"))); },
       match_text("Some(" + and_text(root_cond("x"), other_cond("y")) + ")") + "\n  " + kScan,
       match_text("Some(" + other_cond("y") + ")") + "\n  FilterNodes(" + plain("x") + ")\n    " + kScan},
      {"ConjunctMixingAliasesOrPlainColumnsStays",
       [] { return match(scan(), both(eq(pcol("a", "x"), pcol("b", "x")), eq(pcol("a", "x"), col("z")))); },
       match_text("Some(" +
                  and_text("BinaryOp { left: " + root_cond("x") + ", op: Eq, right: " + other_cond("x") + " }",
                           "BinaryOp { left: " + root_cond("x") + ", op: Eq, right: " + plain("z") + " }") +
                  ")") + "\n  " + kScan,
       match_text("Some(" +
                  and_text("BinaryOp { left: " + root_cond("x") + ", op: Eq, right: " + other_cond("x") + " }",
                           "BinaryOp { left: " + root_cond("x") + ", op: Eq, right: " + plain("z") + " }") +
                  ")") + "\n  " + kScan},
      {"LiteralConjunctStays",
       [] { return match(scan(), eq(lit(1), lit(1))); },
       match_text("Some(BinaryOp { left: Literal { value: Int(1) }, op: Eq, right: Literal { value: Int(1) } })") +
           "\n  " + kScan,
       match_text("Some(BinaryOp { left: Literal { value: Int(1) }, op: Eq, right: Literal { value: Int(1) } })") +
           "\n  " + kScan},
      // Extending the existing filter would evaluate the moved predicate on the rows it removes.
      {"FilterFeedingMatchStaysBeneathMovedPredicate",
       [] { return match(filter_nodes(scan(), col("q")), pcol("a", "x")); },
       match_text("Some(" + root_cond("x") + ")") + "\n  FilterNodes(" + plain("q") + ")\n    " + kScan,
       match_text("None") + "\n  FilterNodes(" + plain("x") + ")\n    FilterNodes(" + plain("q") + ")\n      " + kScan},
      {"MovedConjunctsJoinInOrder",
       [] { return match(scan(), both(pcol("a", "x"), both(pcol("b", "y"), both(pcol("a", "z"), pcol("a", "w"))))); },
       match_text("Some(" + and_text(root_cond("x"), and_text(other_cond("y"), and_text(root_cond("z"), root_cond("w")))) +
                  ")") + "\n  " + kScan,
       match_text("Some(" + other_cond("y") + ")") + "\n  FilterNodes(" +
           and_text(and_text(plain("x"), plain("z")), plain("w")) + ")\n    " + kScan},
      {"RemainingConjunctsJoinFromTheLeft",
       [] { return match(scan(), both(pcol("b", "x"), both(pcol("b", "y"), pcol("b", "z")))); },
       match_text("Some(" + and_text(other_cond("x"), and_text(other_cond("y"), other_cond("z"))) + ")") + "\n  " + kScan,
       match_text("Some(" + and_text(and_text(other_cond("x"), other_cond("y")), other_cond("z")) + ")") + "\n  " +
           kScan},
      {"OrAndNegatedAndMoveWhole",
       [] {
         // `Or` and `Not` are not split. Since every column in them belongs to the root alias,
         // each moves as a single conjunct.
         return match(scan(), both(Expr::logical_or(pcol("a", "x"), pcol("a", "y")),
                                   Expr::logical_not(both(pcol("a", "x"), pcol("a", "y")))));
       },
       match_text("Some(" +
                  and_text("Or { left: " + root_cond("x") + ", right: " + root_cond("y") + " }",
                           "Not { expr: " + and_text(root_cond("x"), root_cond("y")) + " }") +
                  ")") + "\n  " + kScan,
       match_text("None") + "\n  FilterNodes(" +
           and_text("Or { left: " + plain("x") + ", right: " + plain("y") + " }",
                    "Not { expr: " + and_text(plain("x"), plain("y")) + " }") +
           ")\n    " + kScan},
      {"RootIsFirstStepsSourceAlias",
       [] { return match(scan(), both(pcol("b", "x"), pcol("a", "x")), knows_pattern(true)); },
       match_text("Some(" + and_text(other_cond("x"), root_cond("x")) + ")", debug_string(knows_pattern(true))) +
           "\n  " + kScan,
       match_text("Some(" + other_cond("x") + ")", debug_string(knows_pattern(true))) + "\n  FilterNodes(" +
           plain("x") + ")\n    " + kScan},
      {"PatternWithoutStepsIsLeftAlone",
       [] {
         // A pattern with no steps, built from empty constraint lists, so the match's condition
         // stays where it is.
         return match(scan(), pcol("a", "x"), Pattern::with_constraints({}, {}, {}).expect("empty pattern"));
       },
       match_text("Some(" + root_cond("x") + ")", "Pattern { steps: [], node_constraints: {}, step_constraints: [] }") +
           "\n  " + kScan,
       match_text("Some(" + root_cond("x") + ")", "Pattern { steps: [], node_constraints: {}, step_constraints: [] }") +
           "\n  " + kScan},
      {"MatchWithoutWhereStillRewritesItsInput",
       [] { return match(limit(match(scan(), pcol("a", "x")), 2), std::nullopt); },
       match_text("None") + "\n  Limit(2)\n    " + match_text("Some(" + root_cond("x") + ")") + "\n      " + kScan,
       match_text("None") + "\n  Limit(2)\n    " + match_text("None") + "\n      FilterNodes(" + plain("x") +
           ")\n        " + kScan},
  };
}

// Each case checks the plan text before and after one run of the pass.
class PatternExpansionGolden : public ::testing::TestWithParam<GoldenCase> {};

// `make` is called once per comparison, so the pass works on a plan the ASSERT has not used.
TEST_P(PatternExpansionGolden, RewritesPlan) {
  const auto& c = GetParam();
  ASSERT_EQ(plan_text(c.make()), c.before);
  EXPECT_EQ(plan_text(PatternExpansion().optimize(c.make())), c.after);
}

// Case names become test suffixes.
INSTANTIATE_TEST_SUITE_P(Optimizer, PatternExpansionGolden, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel
