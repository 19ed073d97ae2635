/*
 * Checks the exact AQL text and bind parameters that the node, edge and expansion builders produce
 * for a range of load and expansion options. Collection and graph names are bound as @@ or plain
 * parameters. Label, type and predicate values become p0, p1 and so on, in the order they are
 * written into the query. Each case gives the builder call, the expected text and the expected
 * debug form of the parameters, which expect_query compares.
 */
#include "connect/aql/aql_query_builder.h"

#include <gtest/gtest.h>

#include "connect/query_cases.h"
#include "core/query/expr_shorthands.h"

namespace quivel::connect {
namespace {

using namespace expr_shorthands;
using namespace testing;
using Case = QueryCase<AqlQuery>;

Expr age_over_30() { return gt(col("age"), lit(std::int64_t{30})); }

// The expansion cases map Out, In and Both to OUTBOUND, INBOUND and ANY; None also traverses ANY,
// and an empty type list becomes FILTER false.
std::vector<Case> aql_cases() {
  // With no labels, columns or predicate, the filter line is empty and leaves a blank line, and
  // every property except the system keys is returned under props.
  return {
      {"NodesPlain", [] { return aql_node_query("people", load(std::nullopt, std::nullopt, std::nullopt), 0); },
       "FOR v IN @@vertex_collection\n\nSORT v._key\nLIMIT @offset, @limit\n"
       "RETURN { `_id`: v._id, `_label`: v.`_label`, props: UNSET(v, ['_id', '_key', '_rev']) }",
       R"({"@vertex_collection": String("people"), "limit": Int(10), "offset": Int(0)})"},
      {"NodesLabelsColumnsPredicate",
       [] {
         // Each label is its own parameter joined by OR, and the predicate's literal follows as
         // p2. Reserved _id is not returned twice, the backtick in a`b is escaped, and 30 becomes
         // the offset.
         return aql_node_query("people", load(Names{"Person", "Company"}, Names{"_id", "age", "a`b"}, age_over_30()), 30);
       },
       "FOR v IN @@vertex_collection\nFILTER @p0 IN v.`_label` OR @p1 IN v.`_label`\nFILTER (v.`age` > @p2)\n"
       "SORT v._key\nLIMIT @offset, @limit\n"
       "RETURN { `_id`: v._id, `_label`: v.`_label`, `age`: v.`age`, `a\\`b`: v.`a\\`b` }",
       R"({"@vertex_collection": String("people"), "limit": Int(10), "offset": Int(30), "p0": String("Person"), )"
       R"("p1": String("Company"), "p2": Int(30)})"},
      {"NodesNoLabels", [] { return aql_node_query("people", load(Names{}, Names{}, std::nullopt), 0); },
       "FOR v IN @@vertex_collection\nFILTER false\nSORT v._key\nLIMIT @offset, @limit\n"
       "RETURN { `_id`: v._id, `_label`: v.`_label` }",
       R"({"@vertex_collection": String("people"), "limit": Int(10), "offset": Int(0)})"},
      {"EdgesTypesPredicate",
       [] {
         // On edges, _src reads e._from in both the filter and the return, _direction is the
         // constant 0, and requesting _src adds no extra column.
         return aql_edge_query("knows", load(Names{"KNOWS"}, Names{"_src", "since"}, gt(col("_src"), lit("a"))), 0);
       },
       "FOR e IN @@edge_collection\nFILTER e.`_type` == @p0\nFILTER (e._from > @p1)\nSORT e._key\n"
       "LIMIT @offset, @limit\nRETURN { `_src`: e._from, `_dst`: e._to, `_type`: e.`_type`, `_direction`: 0, "
       "`since`: e.`since` }",
       R"({"@edge_collection": String("knows"), "limit": Int(10), "offset": Int(0), "p0": String("KNOWS"), )"
       R"("p1": String("a")})"},
      {"EdgesPlain", [] { return aql_edge_query("knows", load(std::nullopt, std::nullopt, std::nullopt), 0); },
       "FOR e IN @@edge_collection\n\nSORT e._key\nLIMIT @offset, @limit\n"
       "RETURN { `_src`: e._from, `_dst`: e._to, `_type`: e.`_type`, `_direction`: 0, "
       "props: UNSET(e, ['_id', '_key', '_rev', '_from', '_to']) }",
       R"({"@edge_collection": String("knows"), "limit": Int(10), "offset": Int(0)})"},
      {"ExpandOutSingle",
       [] { return aql_expand_query("people", "social", expansion(EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}, 2, Direction::Out)); },
       "FOR seed IN @@vertex_collection\nFILTER seed._id IN @seed_ids\n"
       "FOR vertex, edge, path IN 1..2 OUTBOUND seed GRAPH @graph\nFILTER edge.`_type` == @p0\n"
       "RETURN { vertex: vertex, edge: edge, path: path }",
       R"({"@vertex_collection": String("people"), "graph": String("social"), "p0": String("KNOWS"), )"
       R"("seed_ids": List([String("a"), String("b")])})"},
      {"ExpandInMultipleWithPredicate",
       [] {
         // Two types give two OR'ed parameters ahead of the predicate's p2, and the predicate
         // tests the reached vertex; depth 1 gives the range 1..1.
         return aql_expand_query("people", "social",
                                 expansion(EdgeTypeSpec{EdgeTypeSpec::Multiple{{"A", "B"}}}, 1, Direction::In, age_over_30()));
       },
       "FOR seed IN @@vertex_collection\nFILTER seed._id IN @seed_ids\n"
       "FOR vertex, edge, path IN 1..1 INBOUND seed GRAPH @graph\nFILTER edge.`_type` == @p0 OR edge.`_type` == @p1\n"
       "FILTER (vertex.`age` > @p2)\nRETURN { vertex: vertex, edge: edge, path: path }",
       R"({"@vertex_collection": String("people"), "graph": String("social"), "p0": String("A"), "p1": String("B"), )"
       R"("p2": Int(30), "seed_ids": List([String("a"), String("b")])})"},
      {"ExpandBothAny", [] { return aql_expand_query("people", "social", expansion(EdgeTypeSpec{}, 3, Direction::Both)); },
       "FOR seed IN @@vertex_collection\nFILTER seed._id IN @seed_ids\n"
       "FOR vertex, edge, path IN 1..3 ANY seed GRAPH @graph\n\nRETURN { vertex: vertex, edge: edge, path: path }",
       R"({"@vertex_collection": String("people"), "graph": String("social"), "seed_ids": List([String("a"), String("b")])})"},
      {"ExpandNoneEmptyMultiple",
       [] { return aql_expand_query("people", "social", expansion(EdgeTypeSpec{EdgeTypeSpec::Multiple{}}, 1, Direction::None)); },
       "FOR seed IN @@vertex_collection\nFILTER seed._id IN @seed_ids\n"
       "FOR vertex, edge, path IN 1..1 ANY seed GRAPH @graph\nFILTER false\nRETURN { vertex: vertex, edge: edge, path: path }",
       R"({"@vertex_collection": String("people"), "graph": String("social"), "seed_ids": List([String("a"), String("b")])})"},
  };
}

class AqlQueries : public ::testing::TestWithParam<Case> {};

TEST_P(AqlQueries, Text) { expect_query(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Connect, AqlQueries, ::testing::ValuesIn(aql_cases()),
                         [](const auto& info) { return info.param.name; });

// Backslash is doubled and backtick becomes backslash-backtick, so a name cannot close the quotes
// early.
TEST(AqlQuotedIdent, EscapesBackslashAndBacktick) {
  EXPECT_EQ(aql_quoted_ident("plain"), "`plain`");
  EXPECT_EQ(aql_quoted_ident("a`b\\c"), "`a\\`b\\\\c`");
}

}  // namespace
}  // namespace quivel::connect
