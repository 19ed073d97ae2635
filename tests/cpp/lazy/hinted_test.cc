/*
 * Tests plan hints that pf::hint wraps around plan nodes. TopK on a Sort must give the same result
 * as a Sort followed by a Limit. LimitAware on Expand and Traverse stops the walk early.
 * PartitionParallel on Expand must match the serial expansion. A hint on an input it does not
 * apply to is either ignored or produces the node's refusal with the hint name in front. Results
 * are compared as rendered text, and a generated 40-node graph supplies ties, nulls, NaN and
 * random edges.
 */
#include "lazy/hinted.h"

#include <gtest/gtest.h>

#include <random>

#include <oneapi/tbb/task_arena.h>

#include "core/query/optimizer/plan_fixture.h"
#include "lazy/executor.h"
#include "lazy/lazy_graph_fixture.h"
#include "lazy/walk_fixture.h"

namespace quivel::lazy {
namespace {

namespace pf = plan_fixture;
using fixture::people;
using fixture::render;

// Builds a Sort node directly, because the comparisons need it both with and without a hint.
LogicalPlan sorted(LogicalPlan input, std::string by, bool descending) {
  return LogicalPlan::Sort{pf::box(std::move(input)), std::move(by), descending};
}

// Builds an Expand over any edge type, with an optional node pre-filter.
LogicalPlan expand_any(LogicalPlan input, std::uint32_t hops, Direction direction,
                       std::optional<Expr> pre_filter = std::nullopt) {
  return LogicalPlan::Expand{pf::box(std::move(input)), EdgeTypeSpec{EdgeTypeSpec::Any{}}, hops, direction,
                             std::move(pre_filter)};
}

// execute takes the graph as a shared pointer to a const Weftnet.
std::shared_ptr<const Weftnet> held(Weftnet graph) { return std::make_shared<const Weftnet>(std::move(graph)); }

// 40 nodes with a repeating key (ties), nulls and NaN, and random edges with every code.
Weftnet generated(unsigned seed) {
  // A fixed seed gives the same graph on every run, so failures can be reproduced.
  std::mt19937 random(seed);
  std::vector<std::string> ids;
  std::string keys = "[", floats = "[", labels = "[";
  // Ids run n0 to n39. The key is null when row % 7 == 3 and otherwise random in 0..4. The real
  // value is NaN when row % 9 == 4, otherwise null when row % 11 == 5, otherwise random in 0..3.
  // For example, row 3 has a null key, row 4 a NaN real and row 5 a null real. Every label list is
  // empty.
  for (int row = 0; row < 40; ++row) {
    ids.emplace_back(1, 'n');
    ids.back() += std::to_string(row);
    keys += row ? ", " : "";
    keys += row % 7 == 3 ? std::string("null") : std::to_string(random() % 5);
    floats += row ? ", " : "";
    floats += row % 9 == 4 ? std::string("NaN") : row % 11 == 5 ? std::string("null") : std::to_string(random() % 4);
    labels += row ? ", []" : "[]";
  }
  std::vector<walk_fixture::EdgeSpec> edges;
  // Creates 120 edges with random endpoints, so self-loops are possible. Every third edge has type
  // B and the rest type A, and each edge gets a random direction code from 0 to 3.
  for (int edge = 0; edge < 120; ++edge) {
    edges.push_back({ids[random() % 40], ids[random() % 40], edge % 3 ? "A" : "B", static_cast<int>(random() % 4)});
  }
  // Only the edges of this base graph are kept. The nodes are replaced by the batch below, which
  // adds the key and real columns.
  const auto base = walk_fixture::graph_of(ids, edges);
  auto nodes = walk_fixture::batch({{"_id", walk_fixture::texts(walk_fixture::json_texts(ids))},
                                    {"_label", walk_fixture::labels(labels + "]")},
                                    {"key", walk_fixture::json(arrow::int64(), keys + "]")},
                                    {"real", walk_fixture::json(arrow::float64(), floats + "]")},
                                    {"name", walk_fixture::texts(walk_fixture::json_texts(ids))}});
  return Weftnet::make(NodeFrame::from_record_batch(nodes).expect("nodes"), base.edges()).expect("graph");
}

// Top-k must give exactly the first n rows of the full sort, and fail exactly when it fails.
TEST(TopK, EqualsSortThenLimit) {
  // The column lists include "small" and "nope" so that failures must match as well as successes.
  // The n values span 0, the six people nodes (5 and 6), the 40 generated rows (39 and 40), and a
  // count above both (100).
  const std::vector<std::pair<std::shared_ptr<const Weftnet>, std::vector<std::string>>> graphs{
      {held(people()), {"age", "score", "name", "flag", "_label", "small", "nope"}},
      {held(generated(1)), {"key", "real", "name"}},
      {held(generated(2)), {"key", "real"}},
  };
  for (const auto& [graph, columns] : graphs) {
    for (const auto& column : columns) {
      for (const bool descending : {false, true}) {
        for (const std::uint64_t n : {0, 1, 3, 5, 6, 39, 40, 100}) {
          SCOPED_TRACE(column + (descending ? " desc " : " asc ") + std::to_string(n));
          // A filter that is always true turns the scan into a node domain, which Sort requires.
          const auto nodes = [&] { return pf::filter_nodes(pf::scan(), Expr::literal(ScalarValue(true))); };
          EXPECT_EQ(render(execute(pf::hint(sorted(nodes(), column, descending), PlanHint::TopK{n}), graph)),
                    render(execute(pf::limit(sorted(nodes(), column, descending), n), graph)));
          const auto edges = [&] { return pf::filter_edges(pf::scan(), Expr::literal(ScalarValue(true))); };
          // When the node column is "key", edges are sorted by "w" instead. Every other column
          // name is used unchanged.
          const std::string edge_column = column == "key" ? "w" : column;
          EXPECT_EQ(render(execute(pf::hint(sorted(edges(), edge_column, descending), PlanHint::TopK{n}), graph)),
                    render(execute(pf::limit(sorted(edges(), edge_column, descending), n), graph)));
        }
      }
    }
  }
}

TEST(TopK, UnreadableColumnFailsLikeTheSort) {
  const auto graph = held(people());
  // The unreadable Int32 column must produce the same error that the full sort gives.
  const auto plan = pf::hint(sorted(pf::filter_nodes(pf::scan(), Expr::literal(ScalarValue(true))), "small", false),
                             PlanHint::TopK{2});
  EXPECT_EQ(render(execute(plan, graph)),
            "error: unsupported operation: executor cannot read column small with type Int32");
}

TEST(TopK, OtherInputsIgnoreTheHint) {
  const auto graph = held(people());
  // TopK over a plain scan is ignored. Over a Sort on a scan, the Sort's refusal gains the "TopK"
  // prefix.
  EXPECT_EQ(render(execute(pf::hint(pf::scan(), PlanHint::TopK{2}), graph)), render(execute(pf::scan(), graph)));
  EXPECT_EQ(render(execute(pf::hint(sorted(pf::scan(), "age", false), PlanHint::TopK{2}), graph)),
            "error: unsupported operation: TopK Sort requires a node or edge domain, not a graph or pattern-row "
            "domain");
}

TEST(LimitAware, StopsTheWalkEarly) {
  const auto graph = held(walk_fixture::graph_of({"a", "b", "c", "d", "e", "f"},
                                                 {{"a", "f"}, {"b", "f"}, {"c", "f"}, {"f", "e"}, {"e", "d"}}));
  // Five seeds already reach the count, so the walk stops after its first edge.
  const auto seeds = Expr::binary(Expr::col("_id"), BinaryOp::NotEq, Expr::literal(ScalarValue("f")));
  // The result still lists all six nodes: the five seeds plus f, reached by a>f.
  EXPECT_EQ(walk_fixture::summary(
                execute(pf::hint(expand_any(pf::filter_nodes(pf::scan(), seeds), 2, Direction::Out),
                                 PlanHint::LimitAware{2}),
                        graph)
                    .value()
                    .get_if<ExecutionValue::Graph>()
                    ->graph),
            "a,b,c,d,e,f | a>f");
  // This is a two-step Out traversal starting from a alone. Unhinted, it walks a>f and then f>e.
  // With LimitAware 2 it stops once a and f are counted.
  const auto traverse = [] {
    return LogicalPlan::Traverse{pf::box(pf::filter_nodes(pf::scan(), Expr::binary(Expr::col("_id"), BinaryOp::Eq,
                                                                                    Expr::literal(ScalarValue("a"))))),
                                 {PatternStep{"x", std::nullopt, {}, Direction::Out, "y"},
                                  PatternStep{"y", std::nullopt, {}, Direction::Out, "z"}}};
  };
  EXPECT_EQ(walk_fixture::summary(
                execute(pf::hint(traverse(), PlanHint::LimitAware{2}), graph)
                    .value()
                    .get_if<ExecutionValue::Graph>()
                    ->graph),
            "a,f | a>f");
  EXPECT_EQ(walk_fixture::summary(execute(traverse(), graph).value().get_if<ExecutionValue::Graph>()->graph),
            "a,e,f | a>f,f>e");
  const auto all_edges = [] { return pf::filter_edges(pf::scan(), Expr::literal(ScalarValue(true))); };
  // An edge domain is refused under the hint, with "LimitAware Expand" naming the operation.
  EXPECT_EQ(render(execute(pf::hint(expand_any(all_edges(), 1, Direction::Out), PlanHint::LimitAware{2}), graph)),
            "error: unsupported operation: LimitAware Expand cannot consume an edge or pattern-row domain");
  // LimitAware on a PatternMatch leaves the result unchanged.
  EXPECT_EQ(render(execute(pf::hint(pf::match(pf::scan(), std::nullopt), PlanHint::LimitAware{1}), graph)),
            render(execute(pf::match(pf::scan(), std::nullopt), graph)));
}

TEST(PartitionParallel, ChunkSizes) {
  // With 4 parts, 7 items give 0, 8 give 2 and 9 round up to 3. With 1 part, 1 item gives 0 and 2
  // give 2.
  EXPECT_EQ(partition_chunk_size(7, 4), 0u);
  EXPECT_EQ(partition_chunk_size(8, 4), 2u);
  EXPECT_EQ(partition_chunk_size(9, 4), 3u);
  EXPECT_EQ(partition_chunk_size(1, 1), 0u);
  EXPECT_EQ(partition_chunk_size(2, 1), 2u);
}

// Run inside a four-thread arena so that 40 seeds always take the parallel path.
TEST(PartitionParallel, EqualsTheSerialExpansion) {
  oneapi::tbb::task_arena arena(4);
  arena.execute([] {
    // The loops cover four generated graphs, all four directions and 0 to 3 hops. The pre-filter
    // key != 1 is applied on both sides of each comparison.
    for (unsigned seed = 1; seed <= 4; ++seed) {
      const auto graph = held(generated(seed));
      for (const auto direction : {Direction::Out, Direction::In, Direction::Both, Direction::None}) {
        for (const std::uint32_t hops : {0u, 1u, 2u, 3u}) {
          SCOPED_TRACE(std::to_string(seed) + " " + debug_string(direction) + " " + std::to_string(hops));
          const auto pre_filter = [] {
            return std::optional(
                Expr::binary(Expr::col("key"), BinaryOp::NotEq, Expr::literal(ScalarValue(std::int64_t{1}))));
          };
          const auto serial = execute(expand_any(pf::scan(), hops, direction, pre_filter()), graph);
          const auto parallel = execute(
              pf::hint(expand_any(pf::scan(), hops, direction, pre_filter()),
                       PlanHint::PartitionParallel{PartitionStrategy::ExpandFrontier}),
              graph);
          // The serial run must succeed. The parallel run must then render identically, including
          // its node and edge order.
          ASSERT_TRUE(serial.ok()) << serial.error().message();
          EXPECT_EQ(render(parallel), render(serial));
        }
      }
    }
    // Every candidate fails the pre-filter with its own text: the first chunk's error is the
    // serial one, whichever chunk finishes first.
    const auto graph = held(generated(5));
    // Every candidate's name is text, so the pre-filter is non-bool for every reached node.
    const auto failing = [] { return expand_any(pf::scan(), 1, Direction::Both, Expr::col("name")); };
    const auto serial = render(execute(failing(), graph));
    // Only the prefix is checked, because the quoted name is whichever candidate the serial walk
    // meets first.
    EXPECT_EQ(serial.rfind("error: type mismatch: node pre_filter must evaluate to bool, got String(", 0), 0u);
    const PlanHint hint = PlanHint::PartitionParallel{PartitionStrategy::ExpandFrontier};
    EXPECT_EQ(render(execute(pf::hint(failing(), hint), graph)), serial);
  });
}

TEST(PartitionParallel, OtherInputsIgnoreTheHint) {
  const auto graph = held(people());
  // The PatternRoots strategy on a PatternMatch leaves the result unchanged. Applied to an Expand
  // over an edge domain, it produces the refusal with "PartitionParallel" in front.
  const PlanHint hint = PlanHint::PartitionParallel{PartitionStrategy::PatternRoots};
  EXPECT_EQ(render(execute(pf::hint(pf::match(pf::scan(), std::nullopt), hint), graph)),
            render(execute(pf::match(pf::scan(), std::nullopt), graph)));
  EXPECT_EQ(render(execute(pf::hint(expand_any(pf::filter_edges(pf::scan(), Expr::literal(ScalarValue(true))), 1,
                                               Direction::Out),
                                    hint),
                           graph)),
            "error: unsupported operation: PartitionParallel Expand cannot consume an edge or pattern-row domain");
}

}  // namespace
}  // namespace quivel::lazy
