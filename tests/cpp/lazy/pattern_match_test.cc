/*
 * Drives execute_pattern_match directly over small graphs. Its rows, rendered as space-joined cell
 * texts, or its error message are compared against expected values in match order. Patterns are
 * built from StepSpec lists, each holding one step with its direction, optional flag and hop
 * range, plus label constraints per alias. Table-driven cases cover labels, edge aliases,
 * directions, optional steps, variable hops and where clauses, and failure cases cover rejected
 * patterns and predicates. Standalone tests check output schemas and column types, a label column
 * that is not a list, and that multi-hop search stays bounded on a complete graph.
 */
#include "lazy/pattern_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/query/expr.h"
#include "core/query/expr_shorthands.h"
#include "lazy/walk_fixture.h"

namespace quivel::lazy {
namespace {

using namespace walk_fixture;

// One pattern step together with its constraint. An empty type matches any edge type, and the
// defaults give a required single outgoing hop.
struct StepSpec {
  std::string from;
  std::optional<std::string> edge;
  std::string type;  // empty: any type
  std::string to;
  Direction direction = Direction::Out;
  bool optional = false;
  std::uint32_t min_hops = 1, max_hops = 1;
};

// Steps and constraints are pushed in lockstep, so constraint i belongs to step i. Bad hop counts
// and unbound aliases are accepted here; the failure cases show execute_pattern_match reporting
// them.
Pattern pattern_of(const std::vector<StepSpec>& specs, PatternNodeConstraints labels = {}) {
  std::vector<PatternStep> steps;
  std::vector<PatternStepConstraint> constraints;
  for (const auto& spec : specs) {
    const EdgeTypeSpec type = spec.type.empty() ? EdgeTypeSpec{EdgeTypeSpec::Any{}}
                                                : EdgeTypeSpec{EdgeTypeSpec::Single{spec.type}};
    steps.push_back(PatternStep{spec.from, spec.edge, type, spec.direction, spec.to});
    constraints.push_back(PatternStepConstraint{spec.optional, spec.min_hops, spec.max_hops});
  }
  return Pattern::with_constraints(std::move(steps), std::move(labels), std::move(constraints)).expect("pattern");
}

// Local shorthands: pcol reads a field of a bound alias, and lit makes an Int64 literal.
Expr pcol(std::string alias, std::string field) { return Expr::pattern_col(std::move(alias), std::move(field)); }
Expr lit(std::int64_t value) { return Expr::literal(ScalarValue(value)); }
using expr_shorthands::gt;

// KNOWS p->q twice, q->p, r->p; LIVES q->r. `weight` is a user column of nodes and of edges.
// `iso` has no edges.
Weftnet people(std::shared_ptr<arrow::DataType> label_type = arrow::list(arrow::utf8())) {
  // Labels take the given list type, so one test can swap in a list whose item field is not
  // nullable. Nodes and edges both have a weight column, which node and edge aliases read
  // separately.
  auto nodes = batch({{"_id", texts(R"(["p", "q", "r", "s", "iso"])")},
                      {"_label", json(label_type, R"([["Person"], ["Person", "X"], ["City"], [], ["Person"]])")},
                      {"age", json(arrow::int64(), "[40, 20, null, 35, 50]")},
                      {"weight", json(arrow::int64(), "[10, 20, 30, 40, 50]")}});
  // Row 3 (r->p) carries direction code 3 and row 4 (q->p) code 1. The cases below still treat
  // both as outgoing KNOWS edges of r and q: WhereOnEdgeAlias binds them as r 4 and q 5.
  auto edges = batch({{"_src", texts(R"(["p", "p", "q", "r", "q"])")},
                      {"_dst", texts(R"(["q", "q", "r", "p", "p"])")},
                      {"_type", texts(R"(["KNOWS", "KNOWS", "LIVES", "KNOWS", "KNOWS"])")},
                      {"_direction", codes("[0, 0, 0, 3, 1]")},
                      {"weight", json(arrow::int64(), "[1, 2, 3, 4, 5]")}});
  return Weftnet::make(NodeFrame::from_record_batch(nodes).expect("nodes"),
                       EdgeFrame::from_record_batch(edges).expect("edges"))
      .expect("graph");
}

// p->q, q->r, p->r in that row order; then the path x->y->z->w and the cycle c1->c2->c1.
Weftnet hops() {
  // p reaches r both directly and through q, which checks that each end is reported once. The
  // cycle checks that the start is never reached again.
  return graph_of({"p", "q", "r", "x", "y", "z", "w", "c1", "c2"},
                  {{"p", "q"}, {"q", "r"}, {"p", "r"}, {"x", "y"}, {"y", "z"}, {"z", "w"}, {"c1", "c2"}, {"c2", "c1"}});
}

// An empty roots list means every node. rows holds cells joined by single spaces, or a single
// "error: " entry. where and graph default to no predicate and people().
struct MatchCase {
  std::string name;
  std::function<Pattern()> pattern;
  std::vector<std::string> roots;  // empty: every node
  std::vector<std::string> columns;
  std::vector<std::string> rows;  // or one error message
  std::function<std::optional<Expr>()> where = [] { return std::nullopt; };
  std::function<Weftnet()> graph = [] { return people(); };
};

std::vector<MatchCase> match_cases() {
  // OptionalStep traced: p has no LIVES edge and keeps a row of nulls. q binds edge 3 to r, whose
  // age is null. s, which no edge touches, gives no row at all. WhereOnEdgeAlias traced: of the
  // KNOWS weights 1, 2, 4, 5, only 1 fails weight > 1, so rows come out grouped by root as p 2, q
  // 5, r 4.
  const std::vector<std::string> ab{"a._id", "b._id"};
  return {
      // Root label: only p and q; iso is no endpoint and starts nothing. Parallel edges give one
      // row each.
      {"RootLabel", [] { return pattern_of({{"a", {}, "KNOWS", "b"}}, {{"a", {"Person"}}}); }, {}, ab,
       {"p q", "p q", "q p"}},
      {"TargetLabel", [] { return pattern_of({{"a", {}, "", "b"}}, {{"b", {"X"}}}); }, {}, ab, {"p q", "p q"}},
      {"ConstraintWithoutLabel", [] { return pattern_of({{"a", {}, "LIVES", "b"}}, {{"a", {}}}); }, {}, ab, {"q r"}},
      // An edge alias binds each parallel edge and reads the edge's own columns, while node
      // aliases read node columns of the same name.
      {"EdgeAliasReadsEdges", [] { return pattern_of({{"a", "e", "KNOWS", "b"}}); }, {"p"},
       {"a._id", "a.weight", "e.weight", "e._direction", "b.weight"}, {"p 10 1 0 20", "p 10 2 0 20"}},
      // Rebinding a closes the triangle only at the starting node.
      {"Triangle",
       [] { return pattern_of({{"a", {}, "KNOWS", "b"}, {"b", {}, "LIVES", "c"}, {"c", {}, "KNOWS", "a"}}); }, {},
       {"a._id", "b._id", "c._id"}, {"p q r", "p q r"}},
      {"DistinctAliasesMayShareANode",
       [] { return pattern_of({{"x", {}, "KNOWS", "y"}, {"y", {}, "KNOWS", "z"}}); }, {"q"},
       {"x._id", "y._id", "z._id"}, {"q p q", "q p q"}},
      {"InStep", [] { return pattern_of({{"a", "e", "KNOWS", "b", Direction::In}}); }, {"p"},
       {"a._id", "e.weight", "b._id"}, {"p 5 q", "p 4 r"}},
      {"BothStep", [] { return pattern_of({{"a", {}, "KNOWS", "b", Direction::Both}}); }, {"q"}, ab,
       {"q p", "q p", "q p"}},
      {"NoneStepIsBoth", [] { return pattern_of({{"a", {}, "KNOWS", "b", Direction::None}}); }, {"r"}, ab, {"r p"}},
      // Optional steps bind nothing when nothing survives; a later step from that alias drops the
      // row unless it is optional too.
      {"OptionalStep", [] { return pattern_of({{"a", "e", "LIVES", "b", Direction::Out, true}}); }, {"p", "q", "s"},
       {"a._id", "e.weight", "b._id", "b.age"}, {"p null null null", "q 3 r null"}},
      {"RequiredAfterOptional",
       [] { return pattern_of({{"a", {}, "LIVES", "b", Direction::Out, true}, {"b", {}, "KNOWS", "c"}}); }, {"p", "q"},
       {"a._id", "b._id", "c._id"}, {"q r p"}},
      {"OptionalAfterOptional",
       [] {
         // Both steps are optional. p has no LIVES edge, so neither b nor c binds and its row
         // survives as p null null. q follows q->r and then r->p.
         return pattern_of(
             {{"a", {}, "LIVES", "b", Direction::Out, true}, {"b", {}, "KNOWS", "c", Direction::Out, true}});
       },
       {"p", "q"}, {"a._id", "b._id", "c._id"}, {"p null null", "q r p"}},
      // An optional step whose alias is already bound elsewhere drops the row.
      {"OptionalConflictDrops",
       [] { return pattern_of({{"a", {}, "KNOWS", "b"}, {"b", {}, "OTHER", "a", Direction::Out, true}}); }, {"r"},
       ab, {}},
      // Variable hops: simple paths, each end once, depth first.
      {"OneToTwoHops", [] { return pattern_of({{"a", {}, "", "b", Direction::Out, false, 1, 2}}); }, {"p"}, ab,
       {"p q", "p r"}, [] { return std::nullopt; }, hops},
      {"TwoToThreeHops", [] { return pattern_of({{"a", {}, "", "b", Direction::Out, false, 2, 3}}); }, {"x"}, ab,
       {"x z", "x w"}, [] { return std::nullopt; }, hops},
      {"CycleNeverRevisitsStart", [] { return pattern_of({{"a", {}, "", "b", Direction::Out, false, 1, 5}}); },
       {"c1"}, ab, {"c1 c2"}, [] { return std::nullopt; }, hops},
      {"VariableHopsBothWays", [] { return pattern_of({{"a", {}, "", "b", Direction::Both, false, 2, 2}}); }, {"q"},
       ab, {"q p", "q r"}, [] { return std::nullopt; }, hops},
      // Where: null ages and aliases bound to nothing fail a comparison without error.
      {"WhereKeepsTrueRows", [] { return pattern_of({{"a", {}, "KNOWS", "b"}}); }, {}, ab, {"p q", "p q"},
       [] { return std::optional(gt(pcol("a", "age"), lit(30))); }},
      {"WhereOnEdgeAlias", [] { return pattern_of({{"a", "e", "KNOWS", "b"}}); }, {}, {"a._id", "e.weight"},
       {"p 2", "q 5", "r 4"}, [] { return std::optional(gt(pcol("e", "weight"), lit(1))); }},
      {"WhereOnUnboundOptional", [] { return pattern_of({{"a", {}, "LIVES", "b", Direction::Out, true}}); }, {}, ab,
       {}, [] { return std::optional(gt(pcol("b", "age"), lit(0))); }},
  };
}

// Roots are the whole node frame or the named seeds, and the pattern and where clause are built
// fresh on each run. An error becomes a single row, so it compares like any other result.
std::vector<std::string> match(const MatchCase& c) {
  const auto graph = c.graph();
  const auto roots = c.roots.empty() ? graph.nodes() : seeds(graph, c.roots);
  const auto outcome = execute_pattern_match(graph, roots, c.pattern(), c.where());
  if (!outcome.ok()) return {"error: " + outcome.error().message()};
  return rows_of(*outcome.value(), c.columns);
}

class PatternMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatching, RowsInMatchOrder) { EXPECT_EQ(match(GetParam()), GetParam().rows); }

INSTANTIATE_TEST_SUITE_P(Lazy, PatternMatching, ::testing::ValuesIn(match_cases()),
                         [](const auto& info) { return info.param.name; });

struct FailureCase {
  std::string name;
  std::function<Pattern()> pattern;
  std::function<std::optional<Expr>()> where;
  std::string message;
  std::vector<std::string> roots = {};
};

std::vector<FailureCase> failure_cases() {
  const auto no_where = [] { return std::nullopt; };
  // The shared pattern binds the edge alias e, so where clauses can try both node fields and edge
  // fields against it.
  const auto knows = [] { return pattern_of({{"a", "e", "KNOWS", "b"}}); };
  return {
      {"NoSteps", [] { return pattern_of({}); }, no_where, "invalid config: PatternMatch requires at least one step"},
      {"MinHopsZero",
       [] { return pattern_of({{"a", {}, "", "b"}, {"b", {}, "", "c", Direction::Out, false, 0, 1}}); }, no_where,
       "invalid config: pattern step 1 must use min_hops >= 1"},
      {"MaxBelowMin", [] { return pattern_of({{"a", {}, "", "b", Direction::Out, false, 3, 2}}); }, no_where,
       "invalid config: pattern step 0 has max_hops 2 smaller than min_hops 3"},
      {"EdgeAliasOverHops", [] { return pattern_of({{"a", "e", "", "b", Direction::Out, false, 1, 2}}); }, no_where,
       "unsupported operation: pattern step 0 cannot bind an edge alias across multi-hop traversal"},
      {"UnboundFrom", [] { return pattern_of({{"a", {}, "KNOWS", "b"}, {"zz", {}, "", "c"}}); }, no_where,
       "invalid config: pattern step requires alias 'zz' to be bound before execution"},
      {"WhereNotBool", knows, [] { return std::optional(lit(1)); },
       "type mismatch: pattern where predicate must evaluate to bool, got Int(1)"},
      {"WherePlainColumn", knows, [] { return std::optional(gt(Expr::col("age"), lit(30))); },
       "unsupported operation: plain column reference 'age' is not supported in PatternMatch where clauses"},
      {"WhereUnknownAlias", knows, [] { return std::optional(gt(pcol("zz", "age"), lit(30))); },
       "invalid config: pattern predicate requires alias 'zz' to be bound"},
      // An edge alias reads edge columns only: `age` lives on nodes.
      {"EdgeAliasNodeField", knows, [] { return std::optional(gt(pcol("e", "age"), lit(30))); },
       "column not found: age"},
      {"NodeAliasEdgeField", knows, [] { return std::optional(gt(pcol("a", "_src"), lit(30))); },
       "column not found: _src"},
      // Checked after matching, so even a match without rows fails.
      {"AliasOfBothKinds", [] { return pattern_of({{"a", "e", "KNOWS", "b"}, {"b", {}, "KNOWS", "e"}}); }, no_where,
       "invalid config: pattern alias 'e' is used as both Edge and Node", {"iso"}},
  };
}

class PatternMatchFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PatternMatchFailure, EndsTheMatch) {
  const auto& c = GetParam();
  const auto graph = people();
  // Every failure runs over people(), from all nodes unless the case names roots.
  const auto roots = c.roots.empty() ? graph.nodes() : seeds(graph, c.roots);
  const auto outcome = execute_pattern_match(graph, roots, c.pattern(), c.where());
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(Lazy, PatternMatchFailure, ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(PatternMatching, ColumnsPerAliasInSchemaOrder) {
  // Columns come per alias in order of first appearance: a, e, b, zz, c. Node aliases get every
  // node column and the edge alias every edge column, each prefixed with the alias. iso has no
  // edges, so no row reaches the step from zz, and the unbound alias that UnboundFrom rejects
  // raises nothing here.
  const auto graph = people();
  // No row reaches the unbound second step, so the match is an empty batch with every column.
  const auto outcome = execute_pattern_match(graph, seeds(graph, {"iso"}),
                                             pattern_of({{"a", "e", "KNOWS", "b"}, {"zz", {}, "", "c"}}), std::nullopt);
  ASSERT_TRUE(outcome.ok()) << outcome.error().message();
  EXPECT_EQ(outcome.value()->num_rows(), 0);
  EXPECT_EQ(outcome.value()->schema()->field_names(),
            (std::vector<std::string>{"a._id", "a._label", "a.age", "a.weight", "e._src", "e._dst", "e._type",
                                      "e._direction", "e.weight", "b._id", "b._label", "b.age", "b.weight", "zz._id",
                                      "zz._label", "zz.age", "zz.weight", "c._id", "c._label", "c.age", "c.weight"}));
}

TEST(PatternMatching, ColumnsKeepTheFieldTypes) {
  // A label list whose item field is not the nullable "item" comes out with the node table's own
  // type; nullability follows the field or the nulls the column holds.
  const auto label_type = arrow::list(arrow::field("label", arrow::utf8(), false));
  const auto graph = people(label_type);
  // Neither p nor r has an outgoing LIVES edge, so the optional b stays unbound on both rows.
  // b._id must therefore be nullable.
  const auto outcome = execute_pattern_match(graph, seeds(graph, {"p", "r"}),
                                             pattern_of({{"a", {}, "LIVES", "b", Direction::Out, true}}), std::nullopt);
  ASSERT_TRUE(outcome.ok()) << outcome.error().message();
  const auto& schema = *outcome.value()->schema();
  EXPECT_TRUE(schema.GetFieldByName("a._label")->type()->Equals(*label_type));
  EXPECT_TRUE(schema.GetFieldByName("b._label")->type()->Equals(*label_type));
  EXPECT_TRUE(schema.GetFieldByName("b._id")->nullable());
  // The rendered cells still carry the list type with its non-nullable label item.
  EXPECT_EQ(rows_of(*outcome.value(), {"a._id", "a._label"}),
            (std::vector<std::string>{"p list<label: string not null>[Person]",
                                      "r list<label: string not null>[City]"}));
}

TEST(PatternMatching, LabelColumnMustBeAList) {
  const auto plain = people();
  // Column 1 is _label. It is replaced by plain strings and the graph is rebuilt through
  // from_valid_batch around the same edges.
  auto nodes = plain.nodes().batch()->SetColumn(1, arrow::field("_label", arrow::utf8()),
                                                texts(R"(["P", "P", "C", "", "P"])")).ValueOrDie();
  const auto graph = Weftnet::make(NodeFrame::from_valid_batch(nodes), plain.edges()).expect("graph");
  // The label constraint on a makes the matcher read labels. It rejects the string column and
  // names p's value in the message.
  const auto outcome = execute_pattern_match(graph, graph.nodes(), pattern_of({{"a", {}, "", "b"}}, {{"a", {"P"}}}),
                                             std::nullopt);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message(), "type mismatch: node label column must be a list, got String(\"P\")");
}

TEST(PatternMatching, VariableHopsStayBoundedOnDenseGraphs) {
  // A complete directed graph of 12 nodes has about 12! simple paths of length 11 from a node;
  // the search stops once every other node has been found.
  std::vector<std::string> ids;
  std::vector<EdgeSpec> edges;
  // Twelve nodes n0 to n11, with an edge each way between every pair: 132 edges in all.
  for (int i = 0; i < 12; ++i) {
    ids.emplace_back(1, 'n');
    ids.back() += std::to_string(i);
  }
  for (const auto& from : ids) {
    for (const auto& to : ids) {
      if (from != to) edges.push_back({from, to});
    }
  }
  const auto graph = graph_of(ids, edges);
  // From n0, every other node is one hop away. With 1 to 11 hops, 11 rows mean each other node
  // appears exactly once as b.
  const auto outcome = execute_pattern_match(
      graph, seeds(graph, {"n0"}), pattern_of({{"a", {}, "", "b", Direction::Out, false, 1, 11}}), std::nullopt);
  ASSERT_TRUE(outcome.ok()) << outcome.error().message();
  EXPECT_EQ(outcome.value()->num_rows(), 11);
}

}  // namespace
}  // namespace quivel::lazy
