/*
 * Checks the exact Cypher text and parameters for node, edge and expansion queries. Node labels
 * and expansion types are written inline as quoted names. Edge-query type tests and predicate
 * literals become numbered parameters alongside skip and limit. Nodes are ordered by _id and edges
 * by elementId(r) before SKIP and LIMIT are applied.
 */
#include "connect/cypher/cypher_query_builder.h"

#include <gtest/gtest.h>

#include "connect/query_cases.h"
#include "core/query/expr_shorthands.h"

namespace quivel::connect {
namespace {

using namespace expr_shorthands;
using namespace testing;
using Case = QueryCase<CypherQuery>;

Expr age_over_30() { return gt(col("age"), lit(std::int64_t{30})); }

std::vector<Case> cypher_cases() {
  // Without filters, the WHERE line is empty and properties come back as one __props map. With
  // labels, a backtick inside a label is doubled. Requested columns are returned as given,
  // duplicates included, without repeating _id and _label. An empty label list gives WHERE false.
  return {
      {"NodesPlain", [] { return cypher_node_query(load(std::nullopt, std::nullopt, std::nullopt), 0); },
       "MATCH (n)\n\nRETURN n.`_id` AS `_id`, labels(n) AS `_label`, n { .* } AS `__props`\nORDER BY n.`_id`\n"
       "SKIP $skip LIMIT $limit",
       R"({"limit": Int(10), "skip": Int(0)})"},
      {"NodesLabelsColumnsPredicate",
       [] { return cypher_node_query(load(Names{"Person", "Com`pany"}, Names{"_id", "age", "age", "_label"}, age_over_30()), 20); },
       "MATCH (n)\nWHERE (n:`Person` OR n:`Com``pany`) AND (n.`age` > $p0)\n"
       "RETURN n.`_id` AS `_id`, labels(n) AS `_label`, n.`age` AS `age`, n.`age` AS `age`\nORDER BY n.`_id`\n"
       "SKIP $skip LIMIT $limit",
       R"({"limit": Int(10), "p0": Int(30), "skip": Int(20)})"},
      {"NodesNoLabels", [] { return cypher_node_query(load(Names{}, Names{}, std::nullopt), 0); },
       "MATCH (n)\nWHERE false\nRETURN n.`_id` AS `_id`, labels(n) AS `_label`\nORDER BY n.`_id`\n"
       "SKIP $skip LIMIT $limit",
       R"({"limit": Int(10), "skip": Int(0)})"},
      {"EdgesTypesBeforePredicate",
       [] {
         // Type tests are OR'ed and placed before the predicate, so the types take p0 and p1 and
         // the predicate's literal takes p2; 10 becomes the skip.
         return cypher_edge_query(load(Names{"KNOWS", "LIKES"}, Names{"_src", "since"}, gt(col("since"), lit(std::int64_t{2000}))), 10);
       },
       "MATCH (src)-[r]->(dst)\nWHERE (type(r) = $p0 OR type(r) = $p1) AND (r.`since` > $p2)\n"
       "RETURN src.`_id` AS `_src`, dst.`_id` AS `_dst`, type(r) AS `_type`, 0 AS `_direction`, r.`since` AS `since`\n"
       "ORDER BY elementId(r)\nSKIP $skip LIMIT $limit",
       R"({"limit": Int(10), "p0": String("KNOWS"), "p1": String("LIKES"), "p2": Int(2000), "skip": Int(10)})"},
      {"EdgesPlain", [] { return cypher_edge_query(load(std::nullopt, std::nullopt, std::nullopt), 0); },
       "MATCH (src)-[r]->(dst)\n\n"
       "RETURN src.`_id` AS `_src`, dst.`_id` AS `_dst`, type(r) AS `_type`, 0 AS `_direction`, r { .* } AS `__props`\n"
       "ORDER BY elementId(r)\nSKIP $skip LIMIT $limit",
       R"({"limit": Int(10), "skip": Int(0)})"},
      {"EdgesNoTypes", [] { return cypher_edge_query(load(Names{}, Names{}, std::nullopt), 0); },
       "MATCH (src)-[r]->(dst)\nWHERE false\n"
       "RETURN src.`_id` AS `_src`, dst.`_id` AS `_dst`, type(r) AS `_type`, 0 AS `_direction`\n"
       "ORDER BY elementId(r)\nSKIP $skip LIMIT $limit",
       R"({"limit": Int(10), "skip": Int(0)})"},
      {"ExpandOutSingle",
       [] { return cypher_expand_query(expansion(EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}, 2, Direction::Out)); },
       "MATCH (seed)\nWHERE seed.`_id` IN $seed_ids\nMATCH path = (seed)-[:`KNOWS`*1..2]->(m)\n"
       "RETURN collect(DISTINCT path) AS paths",
       R"({"seed_ids": List([String("a"), String("b")])})"},
      {"ExpandInSingle",
       [] { return cypher_expand_query(expansion(EdgeTypeSpec{EdgeTypeSpec::Single{"KNOWS"}}, 2, Direction::In)); },
       "MATCH (seed)\nWHERE seed.`_id` IN $seed_ids\nMATCH path = (seed)<-[:`KNOWS`*1..2]-(m)\n"
       "RETURN collect(DISTINCT path) AS paths",
       R"({"seed_ids": List([String("a"), String("b")])})"},
      {"ExpandBothAnyWithPredicate",
       [] { return cypher_expand_query(expansion(EdgeTypeSpec{}, 3, Direction::Both, age_over_30())); },
       "MATCH (seed)\nWHERE seed.`_id` IN $seed_ids\nMATCH path = (seed)-[*1..3]-(m)\nWHERE (m.`age` > $p0)\n"
       "RETURN collect(DISTINCT path) AS paths",
       R"({"p0": Int(30), "seed_ids": List([String("a"), String("b")])})"},
      {"ExpandNoneMultiple",
       [] {
         // Several types join as `A`|`B` in the pattern, and None traverses without direction,
         // just like Both.
         return cypher_expand_query(expansion(EdgeTypeSpec{EdgeTypeSpec::Multiple{{"A", "B"}}}, 1, Direction::None));
       },
       "MATCH (seed)\nWHERE seed.`_id` IN $seed_ids\nMATCH path = (seed)-[:`A`|`B`*1..1]-(m)\n"
       "RETURN collect(DISTINCT path) AS paths",
       R"({"seed_ids": List([String("a"), String("b")])})"},
      // No relationship has a type from an empty list.
      {"ExpandEmptyMultipleMatchesNothing",
       [] {
         // The pattern carries no type, so WHERE false is ANDed in front of the predicate.
         return cypher_expand_query(expansion(EdgeTypeSpec{EdgeTypeSpec::Multiple{}}, 1, Direction::Out, age_over_30()));
       },
       "MATCH (seed)\nWHERE seed.`_id` IN $seed_ids\nMATCH path = (seed)-[*1..1]->(m)\nWHERE false AND (m.`age` > $p0)\n"
       "RETURN collect(DISTINCT path) AS paths",
       R"({"p0": Int(30), "seed_ids": List([String("a"), String("b")])})"},
  };
}

class CypherQueries : public ::testing::TestWithParam<Case> {};

TEST_P(CypherQueries, Text) { expect_query(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Connect, CypherQueries, ::testing::ValuesIn(cypher_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quivel::connect
