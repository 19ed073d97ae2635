/*
 * Tests the lazy executor at three levels. apply_node is checked to refuse each plan node on every
 * input domain it cannot consume, with an exact message. Whole plans built through the lazy
 * builder are run by execute and compared as rendered text. Single tests then pin specific
 * behaviours: scans share tables, cache nodes change nothing, node operations read the full held
 * graph, filters keep order, predicates fail in set ways, empty tables skip evaluation,
 * projections keep reserved columns, and frontier extraction works per domain. Every test runs
 * against the fixture graph people(), directly or through lazy_people().
 */
#include "lazy/executor.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/query/expr_shorthands.h"
#include "core/query/optimizer/plan_fixture.h"
#include "lazy/lazy_graph_fixture.h"

namespace quivel::lazy {
namespace {

using namespace fixture;
namespace pf = plan_fixture;

using expr_shorthands::col;
using expr_shorthands::gt;
using expr_shorthands::lit;

// Executes the plan the builder has accumulated against the graph it holds, so chain tests reach
// the same execute entry point that the direct plan tests call.
Result<ExecutionValue> run(const LazyWeftnet& lazy) { return execute(lazy.plan(), lazy.graph()); }

// A single row with the one column "a._id" is enough to stand for the pattern-row domain, which
// most node kinds refuse.
ExecutionValue pattern_rows() {
  return ExecutionValue::PatternRows{batch({{"a._id", texts(R"(["a"])")}})};
}
// These three helpers wrap the fixture graph, its node frame or its edge frame as the graph, node
// and edge input domains. Each call builds a fresh value.
ExecutionValue graph_value() { return ExecutionValue::Graph{people()}; }
ExecutionValue nodes_value() { return ExecutionValue::Nodes{people().nodes()}; }
ExecutionValue edges_value() { return ExecutionValue::Edges{people().edges()}; }

// Every node kind applied to each domain it refuses.
struct RefusalCase {
  std::string name;
  // Stored as a factory so that every test instance builds its own plan and input.
  std::function<LogicalPlan()> node;
  std::function<ExecutionValue()> input;
  // This is the text after the "unsupported operation: " prefix that the test adds.
  std::string message;
};

// The three shared suffixes let every node-domain kind share one message and every edge-domain
// kind share another. Each plan has pf::scan() as its child, but the domain under test is the
// value passed beside it to apply_node. PatternMatch, Sort and Limit carry their own wording.
// Limit is refused only for pattern rows here.
std::vector<RefusalCase> refusal_cases() {
  const std::string node_refusal = " cannot consume an edge or pattern-row domain";
  const std::string edge_refusal = " cannot consume a node or pattern-row domain";
  const std::string sort_refusal = "Sort requires a node or edge domain, not a graph or pattern-row domain";
  auto filter_nodes = [] { return pf::filter_nodes(pf::scan(), pf::col("x")); };
  auto filter_edges = [] { return pf::filter_edges(pf::scan(), pf::col("x")); };
  auto project_nodes = [] { return pf::project_nodes(pf::scan(), {"x"}); };
  auto project_edges = [] { return pf::project_edges(pf::scan(), {"x"}); };
  auto expand = [] { return pf::expand(pf::scan(), 1); };
  auto traverse = [] { return pf::traverse(pf::scan()); };
  auto match = [] { return pf::match(pf::scan(), std::nullopt); };
  auto aggregate = [] { return pf::aggregate(pf::scan(), AggExpr{AggExpr::Count{}}); };
  auto sort = [] { return pf::sort(pf::scan(), "age"); };
  auto limit = [] { return pf::limit(pf::scan(), 2); };
  return {
      {"FilterNodesEdges", filter_nodes, edges_value, "FilterNodes" + node_refusal},
      {"FilterNodesRows", filter_nodes, pattern_rows, "FilterNodes" + node_refusal},
      {"FilterEdgesNodes", filter_edges, nodes_value, "FilterEdges" + edge_refusal},
      {"FilterEdgesRows", filter_edges, pattern_rows, "FilterEdges" + edge_refusal},
      {"ProjectNodesEdges", project_nodes, edges_value, "ProjectNodes" + node_refusal},
      {"ProjectNodesRows", project_nodes, pattern_rows, "ProjectNodes" + node_refusal},
      {"ProjectEdgesNodes", project_edges, nodes_value, "ProjectEdges" + edge_refusal},
      {"ProjectEdgesRows", project_edges, pattern_rows, "ProjectEdges" + edge_refusal},
      {"ExpandEdges", expand, edges_value, "Expand" + node_refusal},
      {"ExpandRows", expand, pattern_rows, "Expand" + node_refusal},
      {"TraverseEdges", traverse, edges_value, "Traverse" + node_refusal},
      {"TraverseRows", traverse, pattern_rows, "Traverse" + node_refusal},
      {"PatternMatchEdges", match, edges_value, "PatternMatch cannot consume an edge domain"},
      {"PatternMatchRows", match, pattern_rows, "PatternMatch cannot consume an existing pattern-row domain"},
      {"AggregateEdges", aggregate, edges_value, "AggregateNeighbors" + node_refusal},
      {"AggregateRows", aggregate, pattern_rows, "AggregateNeighbors" + node_refusal},
      {"SortGraph", sort, graph_value, sort_refusal},
      {"SortRows", sort, pattern_rows, sort_refusal},
      {"LimitRows", limit, pattern_rows, "Limit does not yet support pattern-row domains"},
  };
}

class ExecutorRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ExecutorRefusal, NamesTheDomain) {
  const auto& c = GetParam();
  // people() is passed as the held graph that the node may consult. The input domain is whatever
  // c.input() returns.
  const auto outcome = apply_node(c.node(), c.input(), people());
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message(), "unsupported operation: " + c.message);
}

// Test names come from the case names, so each name must be unique and usable as a gtest
// identifier.
INSTANTIATE_TEST_SUITE_P(Executor, ExecutorRefusal, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return info.param.name; });

// The same refusals reached through whole plans: the input's domain comes from evaluation.
struct ChainCase {
  std::string name;
  // This builds the whole lazy plan fresh for each run.
  std::function<LazyWeftnet()> make;
  // The outcome is the full rendered result: "error: " plus the message, or the rendering of the
  // expected value.
  std::string outcome;
};

// The local people lambda shadows the fixture function, and every case captures it by copy.
std::vector<ChainCase> chain_cases() {
  auto people = [] { return lazy_people(); };
  return {
      {"FilterEdgesAfterFilterNodes",
       [=] { return people().filter_nodes(lit(true)).filter_edges(lit(true)); },
       "error: unsupported operation: FilterEdges cannot consume a node or pattern-row domain"},
      {"ExpandAfterFilterEdges",
       [=] { return people().filter_edges(lit(true)).expand(EdgeTypeSpec{EdgeTypeSpec::Any{}}, 1, Direction::Out); },
       "error: unsupported operation: Expand cannot consume an edge or pattern-row domain"},
      {"SortOnScan", [=] { return people().sort("age", false); },
       "error: unsupported operation: Sort requires a node or edge domain, not a graph or pattern-row domain"},
      {"PatternMatchAfterFilterEdges",
       [=] { return people().filter_edges(lit(true)).match_pattern(pf::knows_pattern(), std::nullopt); },
       "error: unsupported operation: PatternMatch cannot consume an edge domain"},
      // Accepted domains reach the evaluation; the node filter restricts where expansion starts.
      {"ExpandFromNodes",
       [=] {
         // The filter keeps only e. One Out hop from e follows the LIKES edge e->a, whose code is
         // 0. The result is a Graph holding nodes a and e in the held graph's row order, with all
         // seven node columns, and the single walked edge.
         return people()
             .filter_nodes(Expr::binary(col("_id"), BinaryOp::Eq, lit("e")))
             .expand(EdgeTypeSpec{EdgeTypeSpec::Any{}}, 1, Direction::Out);
       },
       render(Result<ExecutionValue>(ExecutionValue::Graph{
           Weftnet::make(NodeFrame::from_record_batch(batch({{"_id", texts(R"(["a", "e"])")},
                                                           {"_label", labels(R"([["P"], []])")},
                                                           {"age", json(arrow::int64(), "[30, 41]")},
                                                           {"score", json(arrow::float64(), "[1.5, 1.5]")},
                                                           {"name", texts(R"(["ann", "eve"])")},
                                                           {"flag", json(arrow::boolean(), "[true, false]")},
                                                           {"small", json(arrow::int32(), "[1, 5]")}}))
                             .expect("nodes"),
                         EdgeFrame::from_record_batch(batch({{"_src", texts(R"(["e"])")},
                                                             {"_dst", texts(R"(["a"])")},
                                                             {"_type", texts(R"(["LIKES"])")},
                                                             {"_direction", codes("[0]")},
                                                             {"weight", json(arrow::int64(), "[5]")}}))
                             .expect("edges"))
               .expect("graph")}))},
      // The first error ends the evaluation: the node filter fails before the refusal above it.
      {"InputErrorFirst", [=] { return people().filter_nodes(col("nope")).filter_edges(lit(true)); },
       "error: column not found: nope"},
  };
}

class ExecutorChain : public ::testing::TestWithParam<ChainCase> {};

// render turns both success and error into one string, so a single comparison covers both kinds of
// outcome.
TEST_P(ExecutorChain, Evaluates) { EXPECT_EQ(render(run(GetParam().make())), GetParam().outcome); }

INSTANTIATE_TEST_SUITE_P(Executor, ExecutorChain, ::testing::ValuesIn(chain_cases()),
                         [](const auto& info) { return info.param.name; });

// The scan carries a column list of only "_id", yet the graph comes back whole.
TEST(Executor, ScanYieldsTheHeldGraphWhateverItsColumnLists) {
  const auto graph = std::make_shared<const Weftnet>(people());
  const LogicalPlan plan = pf::scan(std::nullopt, std::vector<std::string>{"_id"});
  // execute takes the held graph as a shared pointer to a const Weftnet.
  const auto outcome = execute(plan, graph);
  ASSERT_TRUE(outcome.ok());
  const auto* value = outcome.value().get_if<ExecutionValue::Graph>();
  ASSERT_NE(value, nullptr);
  // The same tables, shared rather than copied.
  EXPECT_EQ(value->graph.nodes().batch(), graph->nodes().batch());
  EXPECT_EQ(value->graph.edges().batch(), graph->edges().batch());
}

// Cache nodes k1 and k2 wrap both the scan and the age > 20 filter. The rendered result must equal
// the same plan built without them.
TEST(Executor, CacheIsTransparent) {
  const auto graph = std::make_shared<const Weftnet>(people());
  const auto with_cache =
      pf::limit(pf::cache(pf::filter_nodes(pf::cache(pf::scan(), "k1"), gt(col("age"), lit(std::int64_t{20}))), "k2"), 2);
  const auto without = pf::limit(pf::filter_nodes(pf::scan(), gt(col("age"), lit(std::int64_t{20}))), 2);
  EXPECT_EQ(render(execute(with_cache, graph)), render(execute(without, graph)));
}

TEST(Executor, NodeOperationsWalkTheWholeHeldGraph) {
  // The limit keeps a and b (and a->b); the expansion starts there but follows every edge of the
  // held graph, and the aggregation counts edges the limited graph no longer has.
  auto expanded = run(lazy_people().limit(2).expand(EdgeTypeSpec{EdgeTypeSpec::Any{}}, 1, Direction::Out));
  ASSERT_TRUE(expanded.ok()) << expanded.error().message();
  const auto& graph = expanded.value().get_if<ExecutionValue::Graph>()->graph;
  EXPECT_EQ(ids(graph.nodes()), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(arrows(graph.edges()), (std::vector<std::string>{"a->b", "b->c", "a->d"}));
  // limit(2) keeps a and b, and their KNOWS neighbour counts are 2 and 1.
  auto counted = run(lazy_people().limit(2).aggregate_neighbors("KNOWS", AggExpr{AggExpr::Count{}}));
  ASSERT_TRUE(counted.ok()) << counted.error().message();
  EXPECT_EQ(counted.value().get_if<ExecutionValue::Nodes>()->frame.column("count")->ToString(),
            json(arrow::int64(), "[2, 1]")->ToString());
  // limit(1) keeps only a, yet the matched c endpoints are c and f, both of which lie outside the
  // limited graph.
  auto rows = run(lazy_people().limit(1).match_pattern(pf::knows_pattern(true), std::nullopt));
  ASSERT_TRUE(rows.ok()) << rows.error().message();
  EXPECT_EQ(column_texts(*rows.value().get_if<ExecutionValue::PatternRows>()->batch->GetColumnByName("c._id")),
            (std::vector<std::string>{"c", "f"}));
}

TEST(Executor, FiltersKeepMatchingRowsInOrder) {
  // age > 25 keeps a, d and e in their original row order.
  auto nodes = run(lazy_people().filter_nodes(gt(col("age"), lit(std::int64_t{25}))));
  ASSERT_TRUE(nodes.ok()) << nodes.error().message();
  EXPECT_EQ(ids(nodes.value().get_if<ExecutionValue::Nodes>()->frame), (std::vector<std::string>{"a", "d", "e"}));
  // weight > 1 keeps three edges, listed in edge row order rather than by source.
  auto edges = run(lazy_people().filter_edges(gt(col("weight"), lit(std::int64_t{1}))));
  ASSERT_TRUE(edges.ok()) << edges.error().message();
  const auto& frame = edges.value().get_if<ExecutionValue::Edges>()->frame;
  EXPECT_EQ(arrows(frame), (std::vector<std::string>{"c->d", "a->d", "e->a"}));
  // The numbering is rebuilt for the kept rows: c, d, a, e.
  EXPECT_EQ(frame.node_count(), 4u);
  EXPECT_EQ(frame.node_row_idx("a"), 2u);
}

// Each case supplies a predicate factory and the message that follows "error: " in the rendered
// result.
struct PredicateFailureCase {
  std::string name;
  std::function<Expr()> predicate;
  std::string message;
};

class ExecutorFilterFailure : public ::testing::TestWithParam<PredicateFailureCase> {};

// Each predicate is applied by filter_nodes over people(), and the first failure ends the whole
// run.
TEST_P(ExecutorFilterFailure, EndsTheFilter) {
  EXPECT_EQ(render(run(lazy_people().filter_nodes(GetParam().predicate()))), "error: " + GetParam().message);
}

// A null, int or text result is refused as non-bool, and the message names the value from the
// first row that produced it. Row b's NaN score fails the comparison before row c is reached.
// Reading the Int32 column small is refused outright.
INSTANTIATE_TEST_SUITE_P(
    Executor, ExecutorFilterFailure,
    ::testing::Values(
        PredicateFailureCase{"NullResult", [] { return col("flag"); },
                             "type mismatch: filter predicate must evaluate to bool, got Null"},
        PredicateFailureCase{"IntResult", [] { return lit(std::int64_t{1}); },
                             "type mismatch: filter predicate must evaluate to bool, got Int(1)"},
        PredicateFailureCase{"TextResult", [] { return col("name"); },
                             "type mismatch: filter predicate must evaluate to bool, got String(\"ann\")"},
        // Row b (NaN) fails before row c's null would.
        PredicateFailureCase{"FirstFailingRow", [] { return gt(col("score"), lit(std::int64_t{3})); },
                             "type mismatch: cannot compare Float(NaN) and Int(3)"},
        PredicateFailureCase{"MissingColumn", [] { return col("nope"); }, "column not found: nope"},
        PredicateFailureCase{"UnreadableColumn", [] { return gt(col("small"), lit(std::int64_t{0})); },
                             "unsupported operation: executor cannot read column small with type Int32"}),
    [](const auto& info) { return info.param.name; });

TEST(Executor, FilteringAnEmptyTableNeverEvaluates) {
  // lit(false) empties the node table. The second filter names a missing column yet succeeds,
  // because no row is left to evaluate it on.
  auto outcome = run(lazy_people().filter_nodes(lit(false)).filter_nodes(col("nope")));
  ASSERT_TRUE(outcome.ok()) << outcome.error().message();
  const auto& frame = outcome.value().get_if<ExecutionValue::Nodes>()->frame;
  EXPECT_EQ(frame.num_rows(), 0u);
  // The empty frame still has all seven columns of the people node table.
  EXPECT_EQ(frame.batch()->num_columns(), 7);
}

TEST(Executor, ProjectionsKeepReservedColumns) {
  // Reserved _id and _label come first, then the requested non-reserved columns in the requested
  // order. The _id listed in the request is not repeated.
  auto nodes = run(lazy_people().select_nodes({"name", "_id", "age"}));
  ASSERT_TRUE(nodes.ok());
  EXPECT_EQ(nodes.value().get_if<ExecutionValue::Nodes>()->frame.batch()->schema()->field_names(),
            (std::vector<std::string>{"_id", "_label", "name", "age"}));
  // An empty selection still keeps the four reserved edge columns.
  auto edges = run(lazy_people().select_edges({}));
  ASSERT_TRUE(edges.ok());
  EXPECT_EQ(edges.value().get_if<ExecutionValue::Edges>()->frame.batch()->schema()->field_names(),
            (std::vector<std::string>{"_src", "_dst", "_type", "_direction"}));
  // Any requested column that is absent fails the projection.
  EXPECT_EQ(render(run(lazy_people().select_nodes({"age", "nope"}))), "error: column not found: nope");
}

TEST(Executor, FrontierOfEachDomain) {
  // A graph yields all six node ids and a node domain is accepted. Edge and pattern-row domains
  // are refused, with the given operation name placed at the start of the message.
  auto from_graph = extract_node_frontier(graph_value(), "Op");
  ASSERT_TRUE(from_graph.ok());
  EXPECT_EQ(ids(from_graph.value()), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_TRUE(extract_node_frontier(nodes_value(), "Op").ok());
  EXPECT_EQ(extract_node_frontier(edges_value(), "LimitAware Expand").error().message(),
            "unsupported operation: LimitAware Expand cannot consume an edge or pattern-row domain");
  EXPECT_EQ(extract_node_frontier(pattern_rows(), "Op").error().message(),
            "unsupported operation: Op cannot consume an edge or pattern-row domain");
}

}  // namespace
}  // namespace quivel::lazy
