/*
 * Tests pagerank: its iteration count on two nodes, bit-exact agreement with a hand-run iteration,
 * weight handling, the order of its config and column checks, and the empty graph's table. scores
 * runs the algorithm and reads the "pagerank" column; with builds a config from damping, iteration
 * cap, tolerance and an optional weight column.
 */
#include "algo/centrality/pagerank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "algo/algo_graphs.h"

namespace quivel::algo {
namespace {

using testing::Column;
using testing::graph_of;
using testing::weights;

// The damping and epsilon checks must reject NaN, which the cases below expect to be printed as
// "NaN".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// On failure the error is recorded as a test failure and an empty vector is returned.
std::vector<double> scores(const Weftnet& graph, const PageRankConfig& config) {
  const auto table = pagerank(graph, config);
  EXPECT_TRUE(table.ok()) << table.error().message();
  return table.ok() ? testing::values_of<arrow::DoubleType>(*table, "pagerank") : std::vector<double>{};
}

// Arguments are placed in the config's field order: column, damping, max_iter, epsilon.
PageRankConfig with(double damping, std::uint64_t max_iter, double epsilon, std::optional<std::string> column = {}) {
  return {std::move(column), damping, max_iter, epsilon};
}

// The default config converges at iteration 17: caps of 17 and 18 give the same bits, while a cap
// of 16 stops one round short and differs, so the cap ends the run with the last iterate.
TEST(PageRank, TwoNodeExampleMeetsEpsilonAfterSeventeenIterations) {
  const Weftnet graph = graph_of({"a", "b"}, {{"a", "b"}});
  const auto result = scores(graph, {});
  EXPECT_NEAR(result[0], 0.3509, 1e-4);
  EXPECT_NEAR(result[1], 0.6491, 1e-4);
  EXPECT_EQ(scores(graph, with(0.85, 17, 1e-6)), result);
  EXPECT_NE(scores(graph, with(0.85, 16, 1e-6)), result);
  EXPECT_EQ(scores(graph, with(0.85, 18, 1e-6)), result);
}

// Each round starts every node at the dangling score of c times d over 3 plus (1-d)/3, then adds
// each edge's share, source score times d times weight over out-weight, in edge order. EXPECT_EQ
// compares bits, so a different order of these operations fails; a tolerance of 1e-12 leaves the
// cap of 3 to end the run.
TEST(PageRank, FollowsTheWrittenEvaluationOrder) {
  // Three iterations by hand on a -> b, a -> c, b -> c with c dangling.
  const Weftnet graph = graph_of({"a", "b", "c"}, {{"a", "b"}, {"a", "c"}, {"b", "c"}});
  const double d = 0.85;
  std::vector<double> score(3, 1.0 / 3.0);
  for (int iteration = 0; iteration < 3; ++iteration) {
    const double base = (score[2] * d) / 3.0 + (1.0 - d) / 3.0;
    std::vector<double> next(3, base);
    next[1] += ((score[0] * d) * 1.0) / 2.0;
    next[2] += ((score[0] * d) * 1.0) / 2.0;
    next[2] += ((score[1] * d) * 1.0) / 1.0;
    score = next;
  }
  EXPECT_EQ(scores(graph, with(d, 3, 1e-12)), score);
}

// With no edges every node is dangling: from 0.25 each, d*1/4 + (1-d)/4 = 0.25, so the first round
// changes nothing and a cap of 1 gives the same result.
TEST(PageRank, WithoutEdgesStopsAfterOneIteration) {
  const Weftnet graph = graph_of({"a", "b", "c", "d"}, {});
  for (const double value : scores(graph, {})) EXPECT_NEAR(value, 0.25, 1e-15);
  EXPECT_EQ(scores(graph, {}), scores(graph, with(0.85, 1, 1e-6)));
}

// Out-weights add up: parallel a->b edges of 1 and 2 give a the same total of 3 as one edge of
// weight 3, so both graphs rank alike to within 1e-15.
TEST(PageRank, WeightsAndLinks) {
  const Weftnet split = graph_of({"a", "b", "c"}, {{"a", "b"}, {"a", "b"}, {"b", "c"}}, {weights("[1, 2, 1]")});
  const Weftnet whole = graph_of({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}, {weights("[3, 1]")});
  const auto a = scores(split, with(0.85, 100, 1e-6, "w"));
  const auto b = scores(whole, with(0.85, 100, 1e-6, "w"));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-15);

  // All outgoing weights zero: a is dangling and passes nothing to b.
  const Weftnet zero = graph_of({"a", "b"}, {{"a", "b"}}, {weights("[0]")});
  // a's out-weight is 0, so a counts as dangling; b has no out-edges, and both keep 0.5.
  const auto z = scores(zero, with(0.85, 100, 1e-6, "w"));
  EXPECT_NEAR(z[0], 0.5, 1e-12);
  EXPECT_NEAR(z[1], 0.5, 1e-12);

  // The direction codes count as weights: every code here is 0 but b's, so a is dangling.
  const Weftnet coded = graph_of({"a", "b"}, {{"a", "b"}});
  EXPECT_EQ(scores(coded, with(0.85, 100, 1e-6, "_direction")), z);

  // The reserved Int8 column is accepted; so are the other signed and float widths.
  for (const auto& type : {arrow::int8(), arrow::int16(), arrow::int32(), arrow::int64(), arrow::float32()}) {
    // A single edge of weight 2 still sends all of a's score to b, so each width must match the
    // unweighted result exactly.
    const Weftnet typed = graph_of({"a", "b"}, {{"a", "b"}}, {{"w", testing::json(type, "[2]")}});
    EXPECT_EQ(scores(typed, with(0.85, 100, 1e-6, "w")), scores(graph_of({"a", "b"}, {{"a", "b"}}), {})) << type->ToString();
  }
}

struct ErrorCase {
  std::string name;
  PageRankConfig config;
  std::vector<Column> columns;
  std::string message;
};

class PageRankErrors : public ::testing::TestWithParam<ErrorCase> {};

// The chain has four edges, so column cases carry four values. Config cases also run on the empty
// graph with the same message, so those checks come before anything about the graph; column cases
// skip it, as it has no edges for the values.
TEST_P(PageRankErrors, ChecksInOrder) {
  const auto& c = GetParam();
  const Weftnet graph = graph_of({"a", "b", "c", "d", "e"}, {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}}, c.columns);
  EXPECT_EQ(pagerank(graph, c.config).error().message(), c.message);
  const Weftnet empty = graph_of({}, {});
  if (c.columns.empty()) {
    EXPECT_EQ(pagerank(empty, c.config).error().message(), c.message);
  }
}

// The cases fix the order: DampingOne also has max_iter 0 and epsilon 0 but reports damping, and
// MaxIterZero also has epsilon 0 but reports max_iter. Null and non-finite weights name their
// 0-based edge row, 3 and 2 here; a negative weight names only the column.
INSTANTIATE_TEST_SUITE_P(
    Algo, PageRankErrors,
    ::testing::Values(
        ErrorCase{"DampingZero", with(0.0, 100, 1e-6), {}, "invalid config: damping must be in (0.0, 1.0), got 0"},
        ErrorCase{"DampingOne", with(1.0, 0, 0.0), {}, "invalid config: damping must be in (0.0, 1.0), got 1"},
        ErrorCase{"DampingNaN", with(kNaN, 100, 1e-6), {}, "invalid config: damping must be in (0.0, 1.0), got NaN"},
        ErrorCase{"MaxIterZero", with(0.5, 0, 0.0), {}, "invalid config: max_iter must be > 0"},
        ErrorCase{"EpsilonZero", with(0.5, 1, 0.0), {}, "invalid config: epsilon must be > 0.0, got 0"},
        ErrorCase{"EpsilonNaN", with(0.5, 1, kNaN), {}, "invalid config: epsilon must be > 0.0, got NaN"},
        ErrorCase{"EpsilonNegative", with(0.5, 1, -0.000001), {}, "invalid config: epsilon must be > 0.0, got -0.000001"},
        ErrorCase{"MissingColumn", with(0.85, 100, 1e-6, "w"), {}, "column not found: w"},
        ErrorCase{"UnsignedColumn", with(0.85, 100, 1e-6, "w"), {{"w", testing::json(arrow::uint32(), "[1, 1, 1, 1]")}},
                  "type mismatch: weight column 'w' must be numeric, got UInt32"},
        ErrorCase{"HalfFloatColumn", with(0.85, 100, 1e-6, "w"), {{"w", testing::json(arrow::float16(), "[1, 1, 1, 1]")}},
                  "type mismatch: weight column 'w' must be numeric, got Float16"},
        ErrorCase{"NullAtRowThree", with(0.85, 100, 1e-6, "w"), {weights("[1, 1, 1, null]")},
                  "type mismatch: null weight in column 'w' at edge row 3"},
        ErrorCase{"Negative", with(0.85, 100, 1e-6, "w"), {weights("[1, -1, 1, 1]")}, "negative weight encountered in column: w"},
        ErrorCase{"NegativeInfinity", with(0.85, 100, 1e-6, "w"), {weights("[1, 1, -Infinity, 1]")},
                  "type mismatch: non-finite weight in column 'w' at edge row 2"}),
    [](const auto& info) { return info.param.name; });

// Zero rows still keep the full schema, with "pagerank" as the field at index 2.
TEST(PageRank, EmptyGraphGivesNoRows) {
  const auto table = pagerank(graph_of({}, {}), {});
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table->num_rows(), 0u);
  EXPECT_EQ(table->schema()->field(2)->name(), "pagerank");
}

}  // namespace
}  // namespace quivel::algo
