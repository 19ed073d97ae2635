/*
 * Tests sorting and limiting of lazy plans over the people fixture. Sorts run on node and edge
 * tables in both directions, and a limit applied after a sort must give exactly a prefix of the
 * full sort, or the same error. reorder_batch is also checked directly against a stable sort by
 * row_order of values read with read_array_value, on random columns. Further tests cover plain
 * limits on tables and on whole graphs, whose kept edges depend on the kept nodes, and limit_nodes
 * reusing the input buffers. rows_of turns every outcome into node ids, edge arrows or an error
 * string, so all expectations are lists of text.
 */
#include "lazy/sort_and_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

#include "core/query/expr_shorthands.h"
#include "lazy/cell_reader.h"
#include "lazy/value.h"

#include "lazy/lazy_graph_fixture.h"

namespace quivel::lazy {
namespace {

using namespace fixture;
using Ids = std::vector<std::string>;

using expr_shorthands::lit;

// The node table of the fixture (every column) as a node-domain plan, and its edge table.
LazyWeftnet all_nodes() { return lazy_people().filter_nodes(lit(true)); }
// A filter that keeps every row turns the whole fixture into a node-domain or edge-domain plan.
LazyWeftnet all_edges() { return lazy_people().filter_edges(lit(true)); }

Result<ExecutionValue> run(const LazyWeftnet& lazy) { return execute(lazy.plan(), lazy.graph()); }

// Node ids or edge arrows of a table result, or the error's message.
Ids rows_of(const Result<ExecutionValue>& outcome) {
  // An error becomes a one-element list, so error cases compare against a single string.
  if (!outcome.ok()) return {"error: " + outcome.error().message()};
  if (const auto* nodes = outcome.value().get_if<ExecutionValue::Nodes>()) return ids(nodes->frame);
  if (const auto* edges = outcome.value().get_if<ExecutionValue::Edges>()) return arrows(edges->frame);
  // Graph results and other values are not tables; this entry makes such a result fail the
  // comparison instead of matching.
  return {"not a table"};
}

// One sort scenario: a plan factory, the column to sort by, and the expected row order in each
// direction.
struct SortCase {
  std::string name;
  std::function<LazyWeftnet()> input;
  std::string by;
  Ids ascending;
  Ids descending;
};

// Fixture columns by row a..f: age 30 null 25 30 41 19; score 1.5 NaN null -2 1.5 0; name ann
// bob null dan eve fay; flag true false null true false true.
std::vector<SortCase> sort_cases() {
  return {
      // Nulls last ascending, first descending; a and d tie and keep their order both ways.
      {"IntNullsAndTies", all_nodes, "age", {"f", "c", "a", "d", "e", "b"}, {"b", "e", "a", "d", "c", "f"}},
      // NaN ranks after every number and before null ascending; the order reverses descending.
      {"FloatNaN", all_nodes, "score", {"d", "f", "a", "e", "b", "c"}, {"c", "b", "a", "e", "f", "d"}},
      {"Text", all_nodes, "name", {"a", "b", "d", "e", "f", "c"}, {"c", "f", "e", "d", "b", "a"}},
      {"Bool", all_nodes, "flag", {"b", "e", "a", "d", "f", "c"}, {"c", "a", "d", "f", "b", "e"}},
      // Lists are never ordered: every row ties.
      {"LabelList", all_nodes, "_label", {"a", "b", "c", "d", "e", "f"}, {"a", "b", "c", "d", "e", "f"}},
      {"EdgeWeights",
       all_edges,
       "weight",
       {"a->b", "d->f", "a->d", "c->d", "e->a", "b->c"},
       {"b->c", "e->a", "c->d", "a->d", "a->b", "d->f"}},
      {"EdgeReservedText",
       all_edges,
       "_dst",
       {"e->a", "a->b", "b->c", "c->d", "a->d", "d->f"},
       {"d->f", "c->d", "a->d", "b->c", "a->b", "e->a"}},
      {"MissingColumn", all_nodes, "nope", {"error: column not found: nope"}, {"error: column not found: nope"}},
      // A column the executor cannot read is an error, not a silent no-op.
      {"UnreadableColumn",
       all_nodes,
       "small",
       {"error: unsupported operation: executor cannot read column small with type Int32"},
       {"error: unsupported operation: executor cannot read column small with type Int32"}},
      {"EmptyTable", [] { return lazy_people().filter_nodes(lit(false)); }, "small", {}, {}},
  };
}

class SortRows : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortRows, AscendingAndDescending) {
  const auto& c = GetParam();
  // The second argument of sort is the descending flag: false for ascending, true for descending.
  EXPECT_EQ(rows_of(run(c.input().sort(c.by, false))), c.ascending);
  EXPECT_EQ(rows_of(run(c.input().sort(c.by, true))), c.descending);
}

// A limit right over the sort sorts only the rows it keeps: the full sort's prefix, or its error.
TEST_P(SortRows, LimitKeepsThePrefixOfTheFullSort) {
  const auto& c = GetParam();
  for (const bool descending : {false, true}) {
    const Ids full = rows_of(run(c.input().sort(c.by, descending)));
    // An error outcome is a single string starting with "error: ".
    const bool failed = full.size() == 1 && full[0].starts_with("error: ");
    // n runs one past the row count to cover limits at and beyond the table size; a failing sort
    // must fail the same way for every n, including 0.
    for (std::size_t n = 0; n <= full.size() + 1; ++n) {
      const Ids prefix = failed ? full : Ids(full.begin(), full.begin() + std::min(n, full.size()));
      EXPECT_EQ(rows_of(run(c.input().sort(c.by, descending).limit(n))), prefix) << descending << " " << n;
    }
  }
}

// Each case's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Lazy, SortRows, ::testing::ValuesIn(sort_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(SortRows, UnreadableListItemsFail) {
  auto batch_with_lists = batch({{"_id", texts(R"(["x", "y"])")},
                                 {"_label", labels("[[], []]")},
                                 {"n", json(arrow::list(arrow::int64()), "[[2], [1]]")}});
  // Only list columns with Utf8 children are readable; a list of int64 is rejected with this
  // message.
  EXPECT_EQ(reorder_batch(*batch_with_lists, "n", false).error().message(),
            "type mismatch: list column n currently supports Utf8 children only");
}

TEST(SortRows, NullCellsOfAnUnreadableTypeReadAsNull) {
  auto all_null = batch({{"_id", texts(R"(["x", "y"])")},
                         {"_label", labels("[[], []]")},
                         {"n", json(arrow::int32(), "[null, null]")}});
  // All-null cells tie, and ties keep their order, so even a descending sort returns the batch
  // unchanged.
  auto sorted = reorder_batch(*all_null, "n", true);
  ASSERT_TRUE(sorted.ok());
  EXPECT_TRUE(sorted.value()->Equals(*all_null));
}

TEST(SortRows, SortedTablesAreReindexed) {
  auto outcome = run(all_nodes().sort("age", false));
  ASSERT_TRUE(outcome.ok());
  const auto& nodes = outcome.value().get_if<ExecutionValue::Nodes>()->frame;
  // f, age 19, moves to row 0, and b, null age, moves to row 5; row_index must reflect the new
  // positions.
  EXPECT_EQ(nodes.row_index("f"), 0u);
  EXPECT_EQ(nodes.row_index("b"), 5u);
  auto edges = run(all_edges().sort("weight", true));
  ASSERT_TRUE(edges.ok());
  // The heaviest edge, b->c, is first when sorted descending, and the frame's first node id reads
  // "b".
  EXPECT_EQ(edges.value().get_if<ExecutionValue::Edges>()->frame.node_id_at(0), "b");
}

// The sort is the stable sort of row positions under `row_order` of the cells read as values,
// whatever the column type, and a limit cuts it to its prefix; checked on random columns full of
// ties, nulls, NaN and signed zeros.
TEST(SortRows, FollowsTheRowOrderOfValues) {
  // Cell pools per column type include int extremes, signed zeros, NaN, infinities, a non-ASCII
  // text and lists with null items.
  const std::vector<std::pair<std::shared_ptr<arrow::DataType>, std::vector<std::string>>> kinds{
      {arrow::int64(), {"null", "0", "-1", "7", "9223372036854775807", "-9223372036854775808"}},
      {arrow::int8(), {"null", "0", "-1", "7", "-128"}},
      {arrow::float64(), {"null", "0.0", "-0.0", "NaN", "Inf", "-Inf", "2.5", "-2.5"}},
      {arrow::boolean(), {"null", "true", "false"}},
      {arrow::utf8(), {"null", "\"\"", "\"a\"", "\"ab\"", "\"b\"", "\"\\u00e9\"", "\"Z\""}},
      {arrow::list(arrow::utf8()), {"null", "[]", "[\"a\"]", "[\"b\", null]"}},
  };
  std::mt19937 random(7);
  for (const auto& [type, cells] : kinds) {
    for (int round = 0; round < 20; ++round) {
      // Long columns take the heap selection for their shortest limits.
      const int rows = static_cast<int>(random() % (round < 15 ? 30 : 400));
      std::string text = "[";
      for (int row = 0; row < rows; ++row) text += (row ? ", " : "") + cells[random() % cells.size()];
      const auto column = json(type, text + "]");
      // pos holds each row's original index, so after reordering it reads out the permutation
      // directly.
      const auto input = batch({{"k", column}, {"pos", json(arrow::int64(), [&] {
                                  std::string positions = "[";
                                  for (int row = 0; row < rows; ++row) positions += (row ? ", " : "") + std::to_string(row);
                                  return positions + "]";
                                }())}});
      for (const bool descending : {false, true}) {
        std::vector<Value> keys;
        for (int row = 0; row < rows; ++row) keys.push_back(read_array_value(*column, row, "k").value());
        std::vector<std::int64_t> expected(static_cast<std::size_t>(rows));
        std::iota(expected.begin(), expected.end(), 0);
        // The expected order is a stable sort of indices under row_order < 0, so tied keys keep
        // their original order.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::int64_t a, std::int64_t b) { return row_order(keys[a], keys[b], descending) < 0; });
        const auto sorted = reorder_batch(*input, "k", descending);
        ASSERT_TRUE(sorted.ok()) << sorted.error().message();
        // Column 1 is pos, the second column of the input batch.
        const auto& positions = static_cast<const arrow::Int64Array&>(*sorted.value()->column(1));
        const std::vector<std::int64_t> actual(positions.raw_values(), positions.raw_values() + positions.length());
        EXPECT_EQ(actual, expected) << type->ToString() << " " << text << "] descending " << descending;
        // A limit gives exactly the prefix of the full sort, ties and nulls included.
        for (int limit = 0; limit <= rows + 1; ++limit) {
          const auto cut = reorder_batch(*input, "k", descending, static_cast<std::uint64_t>(limit));
          ASSERT_TRUE(cut.ok()) << cut.error().message();
          // A limit above the row count is clamped to the full length; nans_equal is needed
          // because a NaN cell never equals itself.
          EXPECT_TRUE(cut.value()->Equals(*sorted.value()->Slice(0, std::min(limit, rows)), false,
                                          arrow::EqualOptions().nans_equal(true)))
              << type->ToString() << " " << text << "] descending " << descending << " limit " << limit;
        }
      }
    }
  }
}

struct LimitCase {
  std::string name;
  std::function<LazyWeftnet()> input;
  std::uint64_t n;
  Ids rows;
};

class LimitRows : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitRows, KeepsTheFirstRows) {
  EXPECT_EQ(rows_of(run(GetParam().input().limit(GetParam().n))), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Lazy, LimitRows,
                         ::testing::Values(LimitCase{"NodesSome", all_nodes, 2, {"a", "b"}},
                                           LimitCase{"NodesNone", all_nodes, 0, {}},
                                           LimitCase{"NodesAll", all_nodes, 100, {"a", "b", "c", "d", "e", "f"}},
                                           LimitCase{"EdgesSome", all_edges, 2, {"a->b", "b->c"}},
                                           LimitCase{"EdgesNone", all_edges, 0, {}},
                                           LimitCase{"EdgesAll", all_edges, ~std::uint64_t{0},
                                                     {"a->b", "b->c", "c->d", "a->d", "e->a", "d->f"}}),
                         [](const auto& info) { return info.param.name; });

TEST(LimitRows, GraphKeepsFirstNodesAndTheEdgesAmongThem) {
  struct Case {
    std::uint64_t n;
    Ids nodes;
    Ids edges;
  };
  // A graph limit keeps the first n nodes and only the edges whose two ends both survive: with 3
  // nodes, c->d and a->d drop out, and with 4 they return.
  for (const auto& c : {Case{3, {"a", "b", "c"}, {"a->b", "b->c"}}, Case{0, {}, {}},
                        Case{4, {"a", "b", "c", "d"}, {"a->b", "b->c", "c->d", "a->d"}}}) {
    auto outcome = run(lazy_people().limit(c.n));
    ASSERT_TRUE(outcome.ok()) << outcome.error().message();
    const auto* graph = outcome.value().get_if<ExecutionValue::Graph>();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(ids(graph->graph.nodes()), c.nodes) << c.n;
    EXPECT_EQ(arrows(graph->graph.edges()), c.edges) << c.n;
  }
}

TEST(LimitRows, NodeLimitSharesTheBuffers) {
  const NodeFrame nodes = people().nodes();
  const NodeFrame limited = limit_nodes(nodes, 3);
  // buffers[1] is an Arrow primitive array's value buffer; the pointers are equal when the limited
  // frame reuses it without copying.
  EXPECT_EQ(limited.column("age")->data()->buffers[1], nodes.column("age")->data()->buffers[1]);
  EXPECT_EQ(limited.row_index("c"), 2u);
  // d, at position 3, falls outside a limit of 3, so it must have no index.
  EXPECT_EQ(limited.row_index("d"), std::nullopt);
}

}  // namespace
}  // namespace quivel::lazy
