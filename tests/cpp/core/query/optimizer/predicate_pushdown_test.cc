/*
 * Checks the predicate pushdown pass against golden plan texts, and checks the column collector it
 * exposes. Each case builds its plan twice: once to confirm that the fixture prints as before, and
 * once to pass to PredicatePushdown().optimize, whose result must print as after. In the expected
 * texts, a filter moves below a projection of the same table when the projection keeps every
 * column the predicate reads. Two stacked filters of one kind fold into a single And, with the
 * lower predicate on the left, only when the upper predicate yields a boolean on every row. No
 * case expects a filter to cross a Limit or to merge with a filter on the other table.
 */
#include "core/query/optimizer/predicate_pushdown.h"

#include <arrow/type_fwd.h>
#include <gtest/gtest.h>

#include "core/query/optimizer/plan_fixture.h"

namespace quivel {
namespace {

using namespace plan_fixture;

// Predicates whose evaluation can fail or yield a non-boolean on some row, as kA and kB can.
const std::string kStartsA =
    R"(StringOp { op: StartsWith, expr: Col { name: "name" }, pattern: Literal { value: String("A") } })";
// Predicates that yield a boolean on every row of their table.
const std::string kIdIsX = R"(BinaryOp { left: Col { name: "_id" }, op: Eq, right: Literal { value: String("x") } })";
// A label test on node tables, where _label holds a list. The same test over edges blocks merging,
// as LabelTestOnEdgesDoesNotMerge expects.
const std::string kIsPerson =
    R"(ListContains { expr: Col { name: "_label" }, item: Literal { value: String("Person") } })";
// An equality on the reserved edge column _direction, which lets a sunk edge filter merge with the
// edge filter below a projection.
const std::string kDirIs0 =
    R"(BinaryOp { left: Col { name: "_direction" }, op: Eq, right: Literal { value: Int(0) } })";

// Equality on the user column age. The EqualityOnUserColumnStaysApart case expects this predicate
// to keep two filters separate.
const std::string kAgeIs1 = R"(BinaryOp { left: Col { name: "age" }, op: Eq, right: Literal { value: Int(1) } })";
// The same reserved column as kIdIsX, but compared with Gt instead of Eq; the case using it
// expects no merge.
const std::string kIdGt1 = R"(BinaryOp { left: Col { name: "_id" }, op: Gt, right: Literal { value: Int(1) } })";

// Build the expressions that print as kIdIsX, kIsPerson and kDirIs0, so a case can write its plan
// with these builders and its expected text with the constants.
Expr id_is_x() { return eq(col("_id"), lit("x")); }
Expr is_person() { return Expr::list_contains(col("_label"), lit("Person")); }
Expr dir_is_0() { return eq(col("_direction"), lit(0)); }

// Each entry holds a name, a plan factory, the text before the pass and the text after it; cases
// the pass must leave alone repeat before as after. Worked example,
// InfallibleChainFoldsFromTheInside: the filters a, _id = "x" and the label test are stacked in
// that order from the bottom. The lowest pair folds first into And(a, _id = "x"). That result
// becomes the left side of an And with the label test, leaving one filter directly over the scan.
std::vector<GoldenCase> cases() {
  return {
      {"FallibleFiltersStayApart",
       [] { return filter_nodes(filter_nodes(scan(), col("a")), col("b")); },
       "FilterNodes(" + kB + ")\n  FilterNodes(" + kA + ")\n    " + kScan,
       "FilterNodes(" + kB + ")\n  FilterNodes(" + kA + ")\n    " + kScan},
      // Merged, the string test would also run on the null names the lower filter removes.
      {"StringTestAfterNullCheckStaysApart",
       [] {
         // Expr::literal({}) makes the literal printed as Literal { value: Null }, so the lower
         // filter keeps only rows whose name is not null before the StartsWith test runs.
         return filter_nodes(filter_nodes(scan(), Expr::binary(col("name"), BinaryOp::NotEq, Expr::literal({}))),
                             starts_with(col("name"), "A"));
       },
       "FilterNodes(" + kStartsA +
           ")\n  FilterNodes(BinaryOp { left: Col { name: \"name\" }, op: NotEq, right: Literal { value: Null } })\n    " +
           kScan,
       "FilterNodes(" + kStartsA +
           ")\n  FilterNodes(BinaryOp { left: Col { name: \"name\" }, op: NotEq, right: Literal { value: Null } })\n    " +
           kScan},
      {"InfallibleFilterMergesLowerFilterFirst",
       [] { return filter_nodes(filter_nodes(scan(), col("a")), id_is_x()); },
       "FilterNodes(" + kIdIsX + ")\n  FilterNodes(" + kA + ")\n    " + kScan,
       "FilterNodes(And { left: " + kA + ", right: " + kIdIsX + " })\n  " + kScan},
      // A user column may be missing; ordering can fail on values it cannot compare.
      {"EqualityOnUserColumnStaysApart",
       [] { return filter_nodes(filter_nodes(scan(), col("a")), eq(col("age"), lit(1))); },
       "FilterNodes(" + kAgeIs1 + ")\n  FilterNodes(" + kA + ")\n    " + kScan,
       "FilterNodes(" + kAgeIs1 + ")\n  FilterNodes(" + kA + ")\n    " + kScan},
      {"OrderingOnReservedColumnStaysApart",
       [] { return filter_nodes(filter_nodes(scan(), col("a")), gt(col("_id"), lit(1))); },
       "FilterNodes(" + kIdGt1 + ")\n  FilterNodes(" + kA + ")\n    " + kScan,
       "FilterNodes(" + kIdGt1 + ")\n  FilterNodes(" + kA + ")\n    " + kScan},
      {"LogicOverInfalliblePredicatesMerges",
       [] {
         // Not and Or built only from predicates that yield a boolean on every node row. The whole
         // disjunction merges as the right side of an And under the fallible col("a").
         return filter_nodes(filter_nodes(scan(), col("a")), Expr::logical_or(Expr::logical_not(id_is_x()), is_person()));
       },
       "FilterNodes(Or { left: Not { expr: " + kIdIsX + " }, right: " + kIsPerson + " })\n  FilterNodes(" + kA +
           ")\n    " + kScan,
       "FilterNodes(And { left: " + kA + ", right: Or { left: Not { expr: " + kIdIsX + " }, right: " + kIsPerson +
           " } })\n  " + kScan},
      {"InfallibleChainFoldsFromTheInside",
       [] { return filter_nodes(filter_nodes(filter_nodes(scan(), col("a")), id_is_x()), is_person()); },
       "FilterNodes(" + kIsPerson + ")\n  FilterNodes(" + kIdIsX + ")\n    FilterNodes(" + kA + ")\n      " + kScan,
       "FilterNodes(And { left: And { left: " + kA + ", right: " + kIdIsX + " }, right: " + kIsPerson + " })\n  " +
           kScan},
      {"FilterSinksBelowProjectionKeepingItsColumns",
       [] { return filter_nodes(project_nodes(scan(), {"b", "a"}), col("a")); },
       "FilterNodes(" + kA + ")\n  ProjectNodes([\"b\", \"a\"])\n    " + kScan,
       "ProjectNodes([\"b\", \"a\"])\n  FilterNodes(" + kA + ")\n    " + kScan},
      {"ReservedColumnFilterSinksBelowAnyProjection",
       [] { return filter_nodes(project_nodes(scan(), {}), is_person()); },
       "FilterNodes(" + kIsPerson + ")\n  ProjectNodes([])\n    " + kScan,
       "ProjectNodes([])\n  FilterNodes(" + kIsPerson + ")\n    " + kScan},
      {"PatternColumnFilterSinks",
       [] { return filter_nodes(project_nodes(scan(), {}), pcol("p", "x")); },
       "FilterNodes(PatternCol { alias: \"p\", field: \"x\" })\n  ProjectNodes([])\n    " + kScan,
       "ProjectNodes([])\n  FilterNodes(PatternCol { alias: \"p\", field: \"x\" })\n    " + kScan},
      {"FilterOnDroppedColumnStays",
       [] { return filter_nodes(project_nodes(scan(), {"b"}), col("a")); },
       "FilterNodes(" + kA + ")\n  ProjectNodes([\"b\"])\n    " + kScan,
       "FilterNodes(" + kA + ")\n  ProjectNodes([\"b\"])\n    " + kScan},
      {"SunkFilterStacksOnFallibleFilter",
       [] { return filter_nodes(project_nodes(filter_nodes(scan(), col("b")), {"a"}), col("a")); },
       "FilterNodes(" + kA + ")\n  ProjectNodes([\"a\"])\n    FilterNodes(" + kB + ")\n      " + kScan,
       "ProjectNodes([\"a\"])\n  FilterNodes(" + kA + ")\n    FilterNodes(" + kB + ")\n      " + kScan},
      {"SunkFilterMergesWithFilterBelowProjection",
       [] { return filter_nodes(project_nodes(filter_nodes(scan(), col("b")), {"a"}), id_is_x()); },
       "FilterNodes(" + kIdIsX + ")\n  ProjectNodes([\"a\"])\n    FilterNodes(" + kB + ")\n      " + kScan,
       "ProjectNodes([\"a\"])\n  FilterNodes(And { left: " + kB + ", right: " + kIdIsX + " })\n    " + kScan},
      {"NodeFilterOverEdgeProjectionStays",
       [] { return filter_nodes(project_edges(scan(), {"a"}), col("a")); },
       "FilterNodes(" + kA + ")\n  ProjectEdges([\"a\"])\n    " + kScan,
       "FilterNodes(" + kA + ")\n  ProjectEdges([\"a\"])\n    " + kScan},
      {"EdgeFilterOverNodeProjectionStays",
       [] { return filter_edges(project_nodes(scan(), {"a"}), col("a")); },
       "FilterEdges(" + kA + ")\n  ProjectNodes([\"a\"])\n    " + kScan,
       "FilterEdges(" + kA + ")\n  ProjectNodes([\"a\"])\n    " + kScan},
      {"EdgeFilterOnDirectionSinksAndMerges",
       [] { return filter_edges(project_edges(filter_edges(scan(), col("w")), {"w"}), dir_is_0()); },
       "FilterEdges(" + kDirIs0 + ")\n  ProjectEdges([\"w\"])\n    FilterEdges(Col { name: \"w\" })\n      " + kScan,
       "ProjectEdges([\"w\"])\n  FilterEdges(And { left: Col { name: \"w\" }, right: " + kDirIs0 + " })\n    " + kScan},
      // `_label` holds lists only in node tables; an edge table has no such column.
      {"LabelTestOnEdgesDoesNotMerge",
       [] { return filter_edges(filter_edges(scan(), col("a")), is_person()); },
       "FilterEdges(" + kIsPerson + ")\n  FilterEdges(" + kA + ")\n    " + kScan,
       "FilterEdges(" + kIsPerson + ")\n  FilterEdges(" + kA + ")\n    " + kScan},
      {"NodeTestDoesNotMergeIntoEdgeFilter",
       [] { return filter_nodes(filter_edges(scan(), col("a")), id_is_x()); },
       "FilterNodes(" + kIdIsX + ")\n  FilterEdges(" + kA + ")\n    " + kScan,
       "FilterNodes(" + kIdIsX + ")\n  FilterEdges(" + kA + ")\n    " + kScan},
      {"FilterNeverCrossesLimit",
       [] { return filter_nodes(limit(filter_nodes(scan(), col("a")), 5), id_is_x()); },
       "FilterNodes(" + kIdIsX + ")\n  Limit(5)\n    FilterNodes(" + kA + ")\n      " + kScan,
       "FilterNodes(" + kIdIsX + ")\n  Limit(5)\n    FilterNodes(" + kA + ")\n      " + kScan},
      {"FiltersBelowOtherNodesAreRewritten",
       [] { return limit(filter_nodes(project_nodes(scan(), {"a"}), col("a")), 2); },
       "Limit(2)\n  FilterNodes(" + kA + ")\n    ProjectNodes([\"a\"])\n      " + kScan,
       "Limit(2)\n  ProjectNodes([\"a\"])\n    FilterNodes(" + kA + ")\n      " + kScan},
  };
}

// Parameterised fixture with no state of its own; each instance receives one GoldenCase.
class PredicatePushdownGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(PredicatePushdownGolden, RewritesPlan) {
  const auto& c = GetParam();
  // ASSERT ends the case here if the fixture text is wrong, so the after comparison only runs on a
  // plan known to print as before.
  ASSERT_EQ(plan_text(c.make()), c.before);
  // make() runs again, so the pass receives a fresh plan that is not shared with the one printed
  // above.
  EXPECT_EQ(plan_text(PredicatePushdown().optimize(c.make())), c.after);
}

// The naming lambda turns each case's name field into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Optimizer, PredicatePushdownGolden, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// The expression reads b, then a twice (inside a cast and inside a StartsWith), the pattern column
// p.q, and _id. The expected set holds _id, a and b once each, which shows that repeats collapse,
// nested operands are reached, and pattern columns are not collected.
TEST(PredicatePushdown, CollectsEveryPlainColumnOnce) {
  std::set<std::string> columns;
  collect_expr_column_refs(
      both(gt(col("b"), Expr::cast(col("a"), arrow::int64())),
           Expr::logical_or(starts_with(col("a"), "x"), Expr::list_contains(pcol("p", "q"), col("_id")))),
      columns);
  EXPECT_EQ(columns, (std::set<std::string>{"_id", "a", "b"}));
}

}  // namespace
}  // namespace quivel
