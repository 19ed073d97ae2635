/*
 * Checks the lazy graph front end: how plans print, which domain each collect form may
 * materialize, how derived lazy graphs share one graph, the in-memory connector's defaults, and
 * that optimizer passes never change results. Each builder call wraps the plan built so far. The
 * last call is therefore the printed root, and every level below it is indented two more spaces.
 * Results are compared as text through render, which turns an error into its message. An optimized
 * plan must therefore match the unoptimised one in contents, schema and row order, and in any
 * error it raises.
 */
#include "lazy/lazy_weftnet.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/base/debug_text.h"
#include "core/query/expr_shorthands.h"
#include "core/query/optimizer/plan_fixture.h"
#include "lazy/in_memory_connector.h"
#include "lazy/lazy_graph_fixture.h"

namespace quivel::lazy {
namespace {

using namespace fixture;
namespace pf = plan_fixture;

using expr_shorthands::col;
using expr_shorthands::lit;
using pf::kScan;

// Builds `name op value` with the value as a literal. On the fixture, age_over(26) keeps a, d and
// e: ages run 30, null, 25, 30, 41, 19, and b's null age does not pass the comparison.
Expr binary(const char* name, BinaryOp op, ScalarValue value) { return Expr::binary(col(name), op, lit(std::move(value))); }
Expr age_over(std::int64_t age) { return binary("age", BinaryOp::Gt, age); }

// A lazy graph over a plain scan with no graph attached. It can still be built and explained, but
// every collect form refuses it.
LazyWeftnet over_connector() { return LazyWeftnet(pf::scan("K"), nullptr); }

TEST(LazyWeftnetExplain, FreshGraphIsOneScanLine) {
  // A fresh lazy graph explains as the bare scan line, whether or not it has a graph.
  EXPECT_EQ(lazy_people().explain(), kScan);
  EXPECT_EQ(over_connector().explain(), kScan);
}

// Each wrapping level adds two spaces: Limit sits at depth 0, FilterNodes at two spaces and the
// scan at four.
TEST(LazyWeftnetExplain, FilterThenLimitIndentsEachLevel) {
  EXPECT_EQ(lazy_people().filter_nodes(col("flag")).limit(5).explain(),
            "Limit(5)\n  FilterNodes(Col { name: \"flag\" })\n    " + kScan);
}

TEST(LazyWeftnetExplain, ExpandShowsThePrunedPreFilter) {
  const auto expand = [] { return lazy_people().expand(EdgeTypeSpec{EdgeTypeSpec::Any{}}, 1, Direction::Out); };
  // Without a filter the expansion's pre_filter stays None. With a node filter above it,
  // explaining optimises a copy of the plan. That folds the filter into pre_filter, and
  // FilterNodes still stays on top.
  EXPECT_EQ(expand().explain(), "Expand(edge_type=Any, hops=1, direction=Out, pre_filter=None)\n  " + kScan);
  EXPECT_EQ(expand().filter_nodes(col("flag")).explain(),
            "FilterNodes(Col { name: \"flag\" })\n"
            "  Expand(edge_type=Any, hops=1, direction=Out, pre_filter=Some(Col { name: \"flag\" }))\n    " + kScan);
}

// Every builder, printed as built (`format_plan` of the plan itself).
TEST(LazyWeftnetExplain, ChainOfEveryBuilder) {
  // format_plan prints the plan as built, not optimised, so every builder appears. The last call
  // is at the top and the scan at the bottom. The double quote in the projected name comes out
  // escaped as \".
  const Pattern pattern = pf::knows_pattern();
  const AggExpr agg = AggExpr{AggExpr::Sum{col("weight")}};
  LazyWeftnet lazy = lazy_people()
                         .filter_nodes(age_over(30))
                         .select_nodes({"age", "na\"me"})
                         .filter_edges(binary("_type", BinaryOp::Eq, "KNOWS"))
                         .select_edges({})
                         .expand(EdgeTypeSpec{EdgeTypeSpec::Multiple{{"KNOWS", "LIKES"}}}, 2, Direction::Both)
                         .match_pattern(pattern, pf::pcol("a", "age"))
                         .match_pattern(pattern, std::nullopt)
                         .aggregate_neighbors("KNOWS", agg)
                         .sort("age", true)
                         .sort("name", false)
                         .limit(7);
  EXPECT_EQ(format_plan(lazy.plan(), 0),
            "Limit(7)\n"
            "  Sort(by=name, descending=false)\n"
            "    Sort(by=age, descending=true)\n"
            "      AggregateNeighbors(edge_type=KNOWS, agg=" + debug_string(agg) + ")\n"
            "        PatternMatch(pattern=" + debug_string(pattern) + ", where=None)\n"
            "          PatternMatch(pattern=" + debug_string(pattern) +
                ", where=Some(PatternCol { alias: \"a\", field: \"age\" }))\n"
            "            Expand(edge_type=Multiple([\"KNOWS\", \"LIKES\"]), hops=2, direction=Both, pre_filter=None)\n"
            "              ProjectEdges([])\n"
            "                FilterEdges(BinaryOp { left: Col { name: \"_type\" }, op: Eq, right: Literal { value: "
            "String(\"KNOWS\") } })\n"
            "                  ProjectNodes([\"age\", \"na\\\"me\"])\n"
            "                    FilterNodes(BinaryOp { left: Col { name: \"age\" }, op: Gt, right: Literal { value: "
            "Int(30) } })\n"
            "                      " + kScan);
  // The second argument is the starting depth. Depth 1 prefixes every line with two spaces, the
  // first line included.
  EXPECT_EQ(format_plan(lazy.plan(), 1).substr(0, 11), "  Limit(7)\n");
}

TEST(LazyWeftnetExplain, OptimizerNodesAndPushedColumns) {
  // Nodes that only the optimizer adds also print. Hint shows its TopK, Cache shows its key, and
  // an Expand built with a pre-filter shows it as Some.
  EXPECT_EQ(format_plan(pf::limit(pf::hint(pf::cache(pf::expand(pf::scan(), 1, col("a")), "k"), PlanHint::TopK{2}), 2), 0),
            "Limit(2)\n  Hint(TopK { n: 2 })\n    Cache(key=k)\n      Expand(edge_type=Single(\"KNOWS\"), hops=1, "
            "direction=Out, pre_filter=Some(Col { name: \"a\" }))\n        " + kScan);
  EXPECT_EQ(format_plan(pf::traverse(pf::scan()), 0),
            "Traverse(" + debug_string(pf::traverse(pf::scan()).get_if<LogicalPlan::Traverse>()->steps) + ")\n  " + kScan);
  // Explaining optimises a copy: the pushed-down columns show, the lazy graph keeps its plan.
  const LazyWeftnet lazy = lazy_people().filter_nodes(age_over(1)).select_nodes({"name"});
  // Projection pushdown narrows the scan to the reserved _id and _label, plus age, which the
  // filter reads, and name, which the projection keeps.
  EXPECT_EQ(lazy.explain(),
            "ProjectNodes([\"name\"])\n  FilterNodes(BinaryOp { left: Col { name: \"age\" }, op: Gt, right: Literal { "
            "value: Int(1) } })\n    Scan(Weftnet, node_columns=[\"_id\", \"_label\", \"age\", \"name\"], edge_columns=all)");
  // The lazy graph's own plan still reads every node column, because only the copy made for
  // explaining was optimised.
  EXPECT_EQ(format_plan(lazy.plan(), 0).find("node_columns=all") != std::string::npos, true);
}

TEST(LazyWeftnetCollect, DomainsOfEachForm) {
  // A node filter makes a node-domain plan. Only collect_nodes may materialize it; collect and
  // collect_edges name the form to use instead.
  auto nodes_plan = [] { return lazy_people().filter_nodes(age_over(26)); };
  EXPECT_EQ(nodes_plan().collect().error().message(),
            "unsupported operation: collect() requires a graph-domain plan; use collect_nodes() or collect_edges() for "
            "tabular domains");
  auto nodes = nodes_plan().collect_nodes();
  ASSERT_TRUE(nodes.ok());
  EXPECT_EQ(ids(nodes.value()), (std::vector<std::string>{"a", "d", "e"}));
  EXPECT_EQ(nodes_plan().collect_edges().error().message(),
            "unsupported operation: collect_edges() cannot materialize a node-domain or pattern-row plan");

  // Weights are 1, null, 3, 2, 5, 1. weight >= 3.0 compares the Int64 column with a Float64
  // literal and keeps rows 2 and 4, which are c->d and e->a.
  auto edges_plan = [] { return lazy_people().filter_edges(binary("weight", BinaryOp::GtEq, 3.0)); };
  EXPECT_EQ(edges_plan().collect().error().message(),
            "unsupported operation: collect() requires a graph-domain plan; use collect_nodes() or collect_edges() for "
            "tabular domains");
  EXPECT_EQ(edges_plan().collect_nodes().error().message(),
            "unsupported operation: collect_nodes() cannot materialize an edge-domain or pattern-row plan");
  auto edges = edges_plan().collect_edges();
  ASSERT_TRUE(edges.ok());
  EXPECT_EQ(arrows(edges.value()), (std::vector<std::string>{"c->d", "e->a"}));

  const Weftnet graph = people();
  // An untouched plan over a graph is graph-domain, so collect, collect_nodes and collect_edges
  // all succeed. They hand back the graph's own batches, and EXPECT_EQ compares these by pointer.
  EXPECT_EQ(LazyWeftnet::from_graph(graph).collect_nodes().value().batch(), graph.nodes().batch());
  EXPECT_EQ(LazyWeftnet::from_graph(graph).collect_edges().value().batch(), graph.edges().batch());
  EXPECT_EQ(LazyWeftnet::from_graph(graph).collect().value().nodes().batch(), graph.nodes().batch());
  // Even a graph-domain scan is refused here, because collect_pattern_rows accepts only a
  // pattern-row plan.
  EXPECT_EQ(LazyWeftnet::from_graph(graph).collect_pattern_rows().error().message(),
            "unsupported operation: collect_pattern_rows() requires a pattern-row domain plan");
}

TEST(LazyWeftnetCollect, ExecutorErrorsPassThrough) {
  // The executor's error for an unknown column comes back unchanged, with no prefix from the
  // collect form.
  EXPECT_EQ(lazy_people().filter_nodes(col("nope")).collect_nodes().error().message(), "column not found: nope");
}

TEST(LazyWeftnetCollect, WithoutAGraphEveryFormRefuses) {
  // Every collect form gives the same refusal with its own name. collect_with_options reports
  // itself as collect.
  const std::string tail = " requires physical planning/execution, which is not implemented yet";
  EXPECT_EQ(over_connector().collect().error().message(), "unsupported operation: collect" + tail);
  EXPECT_EQ(over_connector().collect_nodes().error().message(), "unsupported operation: collect_nodes" + tail);
  EXPECT_EQ(over_connector().collect_edges().error().message(), "unsupported operation: collect_edges" + tail);
  EXPECT_EQ(over_connector().collect_pattern_rows().error().message(),
            "unsupported operation: collect_pattern_rows" + tail);
  EXPECT_EQ(over_connector().limit(1).collect_with_options(OptimizerOptions{}).error().message(),
            "unsupported operation: collect" + tail);
}

TEST(LazyWeftnetCollect, DerivedGraphsShareOneCopy) {
  // from_graph keeps a shared copy of its own. The graph is destroyed here before the lazy graph
  // is used, yet the lazy graph still reads the same node batch.
  auto graph = std::make_unique<Weftnet>(people());
  const auto original_nodes = graph->nodes().batch();
  LazyWeftnet first = LazyWeftnet::from_graph(*graph);
  graph.reset();
  // copy() duplicates only the plan, so both lazy graphs point at the one shared graph.
  LazyWeftnet second = first.copy().filter_nodes(age_over(26));
  EXPECT_EQ(first.graph(), second.graph());
  EXPECT_EQ(first.graph()->nodes().batch(), original_nodes);
  // The copy's plan is independent: collecting it leaves the first lazy graph as it was.
  EXPECT_EQ(std::move(second).collect_nodes().value().num_rows(), 3u);
  EXPECT_EQ(first.explain(), kScan);
  EXPECT_EQ(first.graph().use_count(), 1);
}

TEST(InMemoryConnector, KeepsTheSourceDefaults) {
  // The connector keeps the base defaults: it has no cache key, load_nodes rejects a batch_size of
  // zero, and expand reports that it is unsupported.
  const InMemoryConnector source;
  EXPECT_EQ(debug_string(static_cast<const Connector&>(source)), "InMemoryConnector");
  EXPECT_EQ(source.cache_source_key(), std::nullopt);
  EXPECT_EQ(source.load_nodes(std::nullopt, std::nullopt, std::nullopt, 0).run().error().message(),
            "invalid config: batch_size must be greater than zero");
  EXPECT_EQ(source.expand({}, EdgeTypeSpec{EdgeTypeSpec::Any{}}, 1, Direction::Out, std::nullopt).run().error().message(),
            "unsupported operation: connector method expand is not implemented");
}

// The optimizer rewrites plans without changing what they evaluate to: each default pass on its
// own, and all of them together, against the unoptimised plan on generated graphs.
Weftnet generated_graph(unsigned seed) {
  // Every value comes from pick in a fixed call order, so a given seed always rebuilds the same
  // graph.
  std::mt19937 random(seed);
  const int node_count = 14;
  // Takes the next draw modulo n, giving a value from 0 to n-1.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string ids = "[", label_lists = "[", ages = "[", scores = "[", names = "[", flags = "[";
  const char* label_texts[] = {"[]", "[\"P\"]", "[\"C\"]", "[\"P\", \"C\"]"};
  const char* name_texts[] = {"null", "\"ann\"", "\"bob\"", "\"cy\"", "\"anna\""};
  // The scores cover null, negative zero, a value written without a decimal point (7) and 1e300,
  // so comparisons and sorts meet these values.
  const char* score_texts[] = {"null", "0.5", "-0.0", "0.0", "2.5", "7", "1e300"};
  const char* flag_texts[] = {"null", "true", "false"};
  for (int node = 0; node < node_count; ++node) {
    const std::string sep = node ? ", " : "";
    ids += sep + "\"n" + std::to_string(node) + "\"";
    label_lists += sep + label_texts[pick(4)];
    // pick(5) == 0, about one time in five, gives a null age; otherwise the age is 0 to 59.
    ages += sep + (pick(5) == 0 ? std::string("null") : std::to_string(pick(60)));
    scores += sep + score_texts[pick(7)];
    names += sep + name_texts[pick(5)];
    flags += sep + flag_texts[pick(3)];
  }
  std::string sources = "[", targets = "[", types = "[", directions = "[", weights = "[";
  // The 25 edges pick their ends independently, so self-loops and parallel edges can occur.
  // Direction codes run from 0 to 3, and about one weight in six is null.
  for (int edge = 0; edge < 25; ++edge) {
    const std::string sep = edge ? ", " : "";
    sources += sep + "\"n" + std::to_string(pick(node_count)) + "\"";
    targets += sep + "\"n" + std::to_string(pick(node_count)) + "\"";
    types += sep + (pick(2) ? "\"KNOWS\"" : "\"LIKES\"");
    directions += sep + std::to_string(pick(4));
    weights += sep + (pick(6) == 0 ? std::string("null") : std::to_string(pick(10)));
  }
  auto nodes = batch({{"_id", texts(ids + "]")},
                      {"_label", labels(label_lists + "]")},
                      {"age", json(arrow::int64(), ages + "]")},
                      {"score", json(arrow::float64(), scores + "]")},
                      {"name", texts(names + "]")},
                      {"flag", json(arrow::boolean(), flags + "]")}});
  auto edges = batch({{"_src", texts(sources + "]")},
                      {"_dst", texts(targets + "]")},
                      {"_type", texts(types + "]")},
                      {"_direction", codes(directions + "]")},
                      {"weight", json(arrow::int64(), weights + "]")}});
  return Weftnet::make(NodeFrame::from_record_batch(nodes).expect("generated nodes"),
                       EdgeFrame::from_record_batch(edges).expect("generated edges"))
      .expect("generated graph");
}

// fails says the unoptimised plan must end in an error. Every optimized plan must then produce the
// same error text.
struct RewriteCase {
  std::string name;
  std::function<LazyWeftnet(LazyWeftnet)> build;
  bool fails = false;
};

std::vector<RewriteCase> rewrite_cases() {
  using enum BinaryOp;
  return {
      {"NodeFiltersOnUserColumns",
       [](LazyWeftnet g) { return std::move(g).filter_nodes(age_over(20)).filter_nodes(binary("flag", Eq, true)); }},
      {"MergedReservedNodeFilters",
       [](LazyWeftnet g) {
         return std::move(g)
             .filter_nodes(Expr::list_contains(col("_label"), lit("P")))
             .filter_nodes(binary("_id", NotEq, "n5"));
       }},
      {"MergedReservedEdgeFilters",
       [](LazyWeftnet g) {
         return std::move(g).filter_edges(binary("_type", Eq, "KNOWS")).filter_edges(
             binary("_direction", NotEq, std::int64_t{3}));
       }},
      // The upper filter fails on the null names that the lower one removes.
      {"FilterThatFailsOnRemovedRows",
       [](LazyWeftnet g) {
         return std::move(g)
             .filter_nodes(binary("name", NotEq, ScalarValue()))
             .filter_nodes(Expr::string_op(StringOp::StartsWith, col("name"), lit("a")));
       }},
      // The inner projection removes a column the outer one names.
      {"NestedProjectionsDroppingAColumn",
       [](LazyWeftnet g) { return std::move(g).select_nodes({"name"}).select_nodes({"name", "age"}); },
       true},
      {"RepeatedProjection",
       [](LazyWeftnet g) { return std::move(g).select_edges({"weight"}).select_edges({"weight", "_type"}); }},
      {"NodeFilterBelowProjection",
       [](LazyWeftnet g) { return std::move(g).select_nodes({"age", "name"}).filter_nodes(age_over(30)); }},
      {"IdFilterBelowNarrowProjection",
       [](LazyWeftnet g) {
         // The filter reads _id and _label, which the projection to score does not name. fails is
         // left false, so the reserved columns must still be readable above the projection.
         return std::move(g).select_nodes({"score"}).filter_nodes(
             Expr::logical_or(binary("_id", Eq, "n3"), Expr::list_contains(col("_label"), lit("P"))));
       }},
      {"FilterAboveProjectionStays",
       [](LazyWeftnet g) { return std::move(g).select_nodes({"name"}).filter_nodes(binary("name", NotEq, "bob")); }},
      {"NestedNodeProjections",
       [](LazyWeftnet g) {
         return std::move(g).filter_nodes(binary("score", LtEq, 2.5)).select_nodes({"name", "age"}).select_nodes(
             {"age", "_id"});
       }},
      {"EdgeFilterProjectionSortLimit",
       [](LazyWeftnet g) {
         return std::move(g)
             .select_edges({"weight"})
             .filter_edges(binary("weight", Gt, std::int64_t{2}))
             .filter_edges(binary("_type", Eq, "KNOWS"))
             .sort("weight", true)
             .limit(4);
       }},
      {"FilterSortLimitNodes",
       [](LazyWeftnet g) {
         return std::move(g).filter_nodes(Expr::logical_not(binary("flag", Eq, false))).sort("age", false).limit(5);
       }},
      {"ProjectedSortOnText",
       [](LazyWeftnet g) { return std::move(g).select_nodes({"name"}).sort("name", true).limit(20); }},
      {"FilterAboveGraphLimit",
       [](LazyWeftnet g) { return std::move(g).limit(9).filter_nodes(binary("score", Gt, std::int64_t{0})); }},
      {"GraphLimitThenEdges", [](LazyWeftnet g) { return std::move(g).limit(7).select_edges({"weight"}); }},
      // Traversal pruning folds the node filter into a one-hop expansion; the seeds are still
      // tested and nodes behind a rejected one are still reached over more hops.
      {"NodeFilterAboveOneHopExpansion",
       [](LazyWeftnet g) {
         return std::move(g)
             .expand(EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}, 1, Direction::Out)
             .filter_nodes(age_over(20));
       }},
      {"NodeFilterAboveTwoHopExpansion",
       [](LazyWeftnet g) {
         return std::move(g)
             .filter_nodes(age_over(30))
             .expand(EdgeTypeSpec{}, 2, Direction::Both)
             .filter_nodes(binary("flag", Eq, true));
       }},
      // Pattern expansion moves the root conjuncts of `where` below the match.
      {"PatternWithWhere",
       [](LazyWeftnet g) {
         std::vector<PatternStep> steps{
             PatternStep{"a", std::nullopt, EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}, Direction::Out, "b"}};
         Pattern pattern = Pattern::with_constraints(std::move(steps), {}, {PatternStepConstraint{}}).expect("pattern");
         return std::move(g).match_pattern(
             std::move(pattern),
             Expr::logical_and(Expr::binary(Expr::pattern_col("a", "_id"), NotEq, lit("n1")),
                               Expr::binary(Expr::pattern_col("b", "_id"), NotEq, lit("n2"))));
       }},
      {"AggregationAboveFilter",
       [](LazyWeftnet g) {
         return std::move(g)
             .filter_nodes(binary("_id", NotEq, "n4"))
             .aggregate_neighbors("KNOWS", AggExpr::alias(AggExpr(AggExpr::Sum{col("weight")}), "total"));
       }},
      {"ProjectedEdgeFilterOnDirection",
       [](LazyWeftnet g) {
         // The outer filter reads _direction after select_edges({}) has projected every user
         // column away. This is expected to succeed, so the reserved edge column survives the
         // empty projection.
         return std::move(g).filter_edges(binary("_direction", LtEq, std::int64_t{1})).select_edges({}).filter_edges(
             binary("_direction", NotEq, std::int64_t{0}));
       }},
  };
}

class OptimizerPreservesResults : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(OptimizerPreservesResults, EachDefaultPassAlone) {
  // Seven positional false values switch off every optimizer flag, in the order the flags are
  // declared.
  const OptimizerOptions none{false, false, false, false, false, false, false};
  std::vector<std::pair<std::string, OptimizerOptions>> settings{{"default", OptimizerOptions{}}};
  // Each of the four passes is switched on alone. The setting is named after the first pass the
  // optimizer then lists.
  for (bool OptimizerOptions::*flag : {&OptimizerOptions::predicate_pushdown, &OptimizerOptions::projection_pushdown,
                                       &OptimizerOptions::traversal_pruning, &OptimizerOptions::pattern_expansion}) {
    OptimizerOptions alone = none;
    alone.*flag = true;
    settings.emplace_back(Optimizer(alone).pass_names().front(), alone);
  }
  for (unsigned seed = 1; seed <= 6; ++seed) {
    // The build runs on a fresh lazy graph for each seed. The rendered result of the unoptimised
    // plan is the reference.
    const LazyWeftnet lazy = GetParam().build(LazyWeftnet::from_graph(generated_graph(seed)));
    const std::string expected = render(execute(lazy.plan(), lazy.graph()));
    // rfind at position 0 is a prefix test: the reference must be an error exactly when the case
    // says it fails.
    ASSERT_EQ(expected.rfind("error", 0) == 0, GetParam().fails) << expected;
    for (const auto& [name, options] : settings) {
      // Every setting optimises the same input plan and runs over the same graph, so any
      // difference in the rendered text is a change in meaning.
      const LogicalPlan optimized = Optimizer(options).run(lazy.plan());
      EXPECT_EQ(render(execute(optimized, lazy.graph())), expected) << name << ", seed " << seed;
    }
  }
}

// Test names come from the case names, so each name must be unique and a valid gtest name.
INSTANTIATE_TEST_SUITE_P(Lazy, OptimizerPreservesResults, ::testing::ValuesIn(rewrite_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::lazy
