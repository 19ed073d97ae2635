/*
 * Checks aggregate_neighbors, which appends one aggregate column to a node frame by reducing, for
 * each input row, values over that node's outgoing edges of one type. A five-node graph built by
 * neighbors() feeds a table of parameterised cases. Each case gives the aggregate, the expected
 * column name, type and per-node values, or, when the type is null, the expected error message.
 * Two further tests check that a sliced, narrowed input keeps its own rows and columns, and that a
 * type error can surface only when the result column is built.
 */
#include "lazy/aggregate_neighbors.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/query/expr.h"
#include "core/query/expr_shorthands.h"
#include "lazy/walk_fixture.h"

namespace quivel::lazy {
namespace {

using namespace walk_fixture;

using expr_shorthands::col;

// KNOWS: p->q twice (parallel), p->r, s->p (coded in, still outgoing from s); LIKES p->s.
// q and r have no outgoing KNOWS edge, t no edge at all. `w` exists on nodes and on edges.
Weftnet neighbors() {
  // Node columns cover each type the cases aggregate: n8 checks widening, n64 and f carry nulls, s
  // holds texts and flag holds the booleans that List refuses.
  auto nodes = batch({{"_id", texts(R"(["p", "q", "r", "s", "t"])")},
                      {"_label", labels(R"([[], [], [], [], []])")},
                      {"n8", json(arrow::int8(), "[100, 100, 100, null, 1]")},
                      {"n64", json(arrow::int64(), "[1, 2, null, 4, 5]")},
                      {"f", json(arrow::float64(), "[0.5, 1.5, null, 2.0, 0.0]")},
                      {"s", texts(R"(["a", "b", null, "d", "e"])")},
                      {"flag", json(arrow::boolean(), "[true, false, null, true, false]")},
                      {"w", json(arrow::int64(), "[100, 200, 300, 400, 500]")}});
  // Edge w weights follow edge order, so p's KNOWS edges carry 1, 2 and null and s's single edge
  // carries 5; the LIKES edge p->s never counts toward KNOWS.
  auto edges = batch({{"_src", texts(R"(["p", "p", "p", "p", "s"])")},
                      {"_dst", texts(R"(["q", "q", "r", "s", "p"])")},
                      {"_type", texts(R"(["KNOWS", "KNOWS", "KNOWS", "LIKES", "KNOWS"])")},
                      {"_direction", codes("[0, 0, 0, 0, 1]")},
                      {"w", json(arrow::int64(), "[1, 2, null, 4, 5]")}});
  return Weftnet::make(NodeFrame::from_record_batch(nodes).expect("nodes"),
                       EdgeFrame::from_record_batch(edges).expect("edges"))
      .expect("graph");
}

// One row of the parameterised table; a null type marks a case expected to fail, and values then
// holds the exact error text.
struct AggregateCase {
  std::string name;
  std::function<AggExpr()> agg;
  std::string column;
  std::shared_ptr<arrow::DataType> type;
  std::string values;  // JSON of the column for p, q, r, s, t; or the error message
};

std::vector<AggregateCase> aggregate_cases() {
  const auto none = std::shared_ptr<arrow::DataType>();
  // Nodes without outgoing KNOWS edges (q, r, t) get 0 from Count and Sum, null from Mean, First
  // and Last, and an empty list from List. For p, Mean of n64 over q, q, r is (2 + 2) / 2 = 2.0,
  // because r's null is skipped. The failure messages quote String("b") because q, p's first
  // neighbor, holds the first text met.
  return {
      {"Count", [] { return AggExpr{AggExpr::Count{}}; }, "count", arrow::int64(), "[3, 0, 0, 1, 0]"},
      // Int8 values are summed as Int64: three times 100 is 300, not a wrapped 44.
      {"SumInt8Widens", [] { return AggExpr{AggExpr::Sum{col("n8")}}; }, "sum", arrow::int64(), "[300, 0, 0, 100, 0]"},
      {"SumSkipsNulls", [] { return AggExpr{AggExpr::Sum{col("n64")}}; }, "sum", arrow::int64(), "[4, 0, 0, 1, 0]"},
      {"SumFloat", [] { return AggExpr{AggExpr::Sum{col("f")}}; }, "sum", arrow::float64(), "[3.0, 0, 0, 0.5, 0]"},
      {"Mean", [] { return AggExpr{AggExpr::Mean{col("n64")}}; }, "mean", arrow::float64(),
       "[2.0, null, null, 1.0, null]"},
      {"List", [] { return AggExpr{AggExpr::List{col("n64")}}; }, "list", arrow::list(arrow::int64()),
       "[[2, 2], [], [], [1], []]"},
      {"ListOfTexts", [] { return AggExpr{AggExpr::List{col("s")}}; }, "list", arrow::list(arrow::utf8()),
       R"([["b", "b"], [], [], ["a"], []])"},
      // `w` is read from the edge, in outgoing order; the null weight is left out.
      {"FirstReadsEdge", [] { return AggExpr{AggExpr::First{col("w")}}; }, "first", arrow::int64(),
       "[1, null, null, 5, null]"},
      {"LastReadsEdge", [] { return AggExpr{AggExpr::Last{col("w")}}; }, "last", arrow::int64(),
       "[2, null, null, 5, null]"},
      {"FirstInt8StaysInt8", [] { return AggExpr{AggExpr::First{col("n8")}}; }, "first", arrow::int8(),
       "[100, null, null, 100, null]"},
      {"AliasNamesColumn", [] { return AggExpr::alias(AggExpr::alias(AggExpr{AggExpr::Count{}}, "inner"), "deg"); },
       "deg", arrow::int64(), "[3, 0, 0, 1, 0]"},
      {"AliasMayRepeatAColumn", [] { return AggExpr::alias(AggExpr{AggExpr::Count{}}, "w"); }, "w", arrow::int64(),
       "[3, 0, 0, 1, 0]"},
      // Failures.
      {"SumOfTexts", [] { return AggExpr{AggExpr::Sum{col("s")}}; }, "", none,
       "type mismatch: sum expects int values, got String(\"b\")"},
      {"MeanOfTexts", [] { return AggExpr{AggExpr::Mean{col("s")}}; }, "", none,
       "type mismatch: mean expects numeric values, got String(\"b\")"},
      {"ListOfBooleans", [] { return AggExpr{AggExpr::List{col("flag")}}; }, "", none,
       "unsupported operation: aggregation result type List<Boolean> is not implemented yet"},
      {"UnknownColumn", [] { return AggExpr{AggExpr::First{col("nope")}}; }, "", none, "column not found: nope"},
      {"PatternColumn", [] { return AggExpr{AggExpr::First{Expr::pattern_col("a", "n64")}}; }, "", none,
       "unsupported operation: PatternCol(a.n64) requires PatternMatch execution"},
      {"ReservedAlias", [] { return AggExpr::alias(AggExpr{AggExpr::Count{}}, "_deg"); }, "", none,
       "reserved column name is not allowed for user data: _deg"},
  };
}

class NeighborAggregation : public ::testing::TestWithParam<AggregateCase> {};

// Each case runs over all five nodes; on success the result must be the node columns plus exactly
// one new, nullable last column whose type and values match the case.
TEST_P(NeighborAggregation, AppendsOneColumn) {
  const auto& c = GetParam();
  const auto graph = neighbors();
  const auto outcome = aggregate_neighbors(graph, graph.nodes(), "KNOWS", c.agg());
  // A null type means the case expects the aggregation to fail, so only the error message is
  // compared.
  if (!c.type) {
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message(), c.values);
    return;
  }
  ASSERT_TRUE(outcome.ok()) << outcome.error().message();
  const auto& result = *outcome->batch();
  ASSERT_EQ(result.num_columns(), graph.nodes().batch()->num_columns() + 1);
  const auto& field = *result.schema()->field(result.num_columns() - 1);
  EXPECT_EQ(field.name(), c.column);
  EXPECT_TRUE(field.nullable());
  EXPECT_TRUE(field.type()->Equals(*c.type)) << field.type()->ToString();
  // The expected column is parsed from the case JSON with the case type, so Equals checks nulls
  // and type as well as values.
  const auto expected = json(c.type, c.values);
  EXPECT_TRUE(result.column(result.num_columns() - 1)->Equals(*expected))
      << result.column(result.num_columns() - 1)->ToString();
}

// Cases are named by their name field, so each name must be unique and usable as a gtest test
// name.
INSTANTIATE_TEST_SUITE_P(Lazy, NeighborAggregation, ::testing::ValuesIn(aggregate_cases()),
                         [](const auto& info) { return info.param.name; });

// The input is a narrowed slice of the nodes while the graph still supplies the edges. Only r, s
// and t appear, and select keeps _id and _label beside n64. Sum of w reads edge weights, so s gets
// 5, while r and t, with no outgoing KNOWS edge, get 0.
TEST(NeighborAggregation, KeepsTheInputRowsAndColumns) {
  const auto graph = neighbors();
  const std::vector<std::string> columns{"n64"};
  auto input = graph.nodes().select(columns).value().slice(2, 3);  // r, s, t with _id, _label, n64
  const auto outcome = aggregate_neighbors(graph, input, "KNOWS", AggExpr{AggExpr::Sum{col("w")}});
  ASSERT_TRUE(outcome.ok()) << outcome.error().message();
  EXPECT_EQ(outcome->batch()->schema()->field_names(), (std::vector<std::string>{"_id", "_label", "n64", "sum"}));
  EXPECT_TRUE(outcome->batch()->column(3)->Equals(*json(arrow::int64(), "[0, 5, 0]")));
}

TEST(NeighborAggregation, TextSumOfNothingFailsWhenBuilt) {
  // No node reaches a non-null text, so the reduction gives Int(0) for each and the Utf8 column
  // refuses it.
  const auto graph = neighbors();
  // The edge type NONE matches no edge, so every node has an empty neighbourhood.
  const auto outcome = aggregate_neighbors(graph, graph.nodes(), "NONE", AggExpr{AggExpr::Sum{col("s")}});
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message(), "type mismatch: expected Utf8 aggregation result, got Int(0)");
}

}  // namespace
}  // namespace quivel::lazy
