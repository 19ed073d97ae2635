#include "connect/store_connector.h"

#include <gtest/gtest.h>

#include <memory>

#include "connect/arangodb_connector.h"
#include "connect/neo4j_connector.h"
#include "connect/sparql_connector.h"
#include "core/base/debug_text.h"
#include "core/base/error.h"
#include "core/query/expr_shorthands.h"
#include "core/table/edge_frame.h"
#include "core/table/frame_batches.h"
#include "core/table/node_frame.h"

namespace quivel::connect {
namespace {

using namespace expr_shorthands;
using quivel::testing::edges;
using quivel::testing::nodes;
using Names = std::vector<std::string>;

/// Serves pages of the given sizes in turn (the last size again once they run out) and records
/// every query. Node ids are "n{offset + row}", edges "s{offset + row}" -> "d...", so pages
/// served at different offsets differ; `ignore_offset` serves every page from offset 0.
template <class Query>
class PagedBackend final : public Backend<Query> {
 public:
  PagedBackend(std::vector<std::uint32_t> sizes, std::function<std::uint64_t(const Query&)> offset_of,
               bool ignore_offset = false)
      : sizes_(std::move(sizes)), offset_of_(std::move(offset_of)), ignore_offset_(ignore_offset) {}

  std::shared_ptr<std::vector<Query>> queries = std::make_shared<std::vector<Query>>();

  void append_debug_text(std::string& out) const override { out += "PagedBackend"; }
  Deferred<NodeFrame> load_nodes(Query query) const override {
    const auto [offset, size] = serve(std::move(query));
    Names ids;
    for (std::uint32_t row = 0; row < size; ++row) ids.push_back(cat({"n", std::to_string(offset + row)}));
    return Deferred<NodeFrame>([ids]() -> Result<NodeFrame> { return nodes(ids); });
  }
  Deferred<EdgeFrame> load_edges(Query query) const override {
    const auto [offset, size] = serve(std::move(query));
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::uint32_t row = 0; row < size; ++row) {
      pairs.emplace_back(cat({"s", std::to_string(offset + row)}), cat({"d", std::to_string(offset + row)}));
    }
    return Deferred<EdgeFrame>([pairs]() -> Result<EdgeFrame> { return edges(pairs); });
  }
  Deferred<std::pair<NodeFrame, EdgeFrame>> expand(Query query) const override {
    queries->push_back(std::move(query));
    return Deferred<std::pair<NodeFrame, EdgeFrame>>(
        []() -> Result<std::pair<NodeFrame, EdgeFrame>> { return std::pair(nodes({"a"}), edges({})); });
  }

 private:
  std::pair<std::uint64_t, std::uint32_t> serve(Query query) const {
    const std::uint64_t offset = ignore_offset_ ? 0 : offset_of_(query);
    const std::size_t call = queries->size();
    queries->push_back(std::move(query));
    return {offset, sizes_[std::min(call, sizes_.size() - 1)]};
  }

  std::vector<std::uint32_t> sizes_;
  std::function<std::uint64_t(const Query&)> offset_of_;
  bool ignore_offset_;
};

std::uint64_t cypher_skip(const CypherQuery& query) {
  return static_cast<std::uint64_t>(std::get<std::int64_t>(query.params.at("skip").value));
}

Neo4jConfig neo4j_config(std::optional<std::string> database = std::nullopt) {
  return {"bolt://user:secret@db.example:7687/x", "neo4j", "secret", std::move(database)};
}

struct PagingCase {
  std::string name;
  std::vector<std::uint32_t> sizes;
  bool ignore_offset;
  std::vector<std::uint64_t> offsets;  // the offsets asked for
  std::uint32_t rows;                  // rows of the result
};

class Neo4jPaging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Neo4jPaging, NodesAndEdges) {
  const auto& c = GetParam();
  for (bool edge_load : {false, true}) {
    auto backend = std::make_shared<PagedBackend<CypherQuery>>(c.sizes, cypher_skip, c.ignore_offset);
    const Neo4jConnector connector(neo4j_config(), backend);
    const auto rows = edge_load ? connector.load_edges(std::nullopt, std::nullopt, std::nullopt, 10).run().value().num_rows()
                                : connector.load_nodes(std::nullopt, std::nullopt, std::nullopt, 10).run().value().num_rows();
    EXPECT_EQ(rows, c.rows);
    std::vector<std::uint64_t> offsets;
    for (const auto& query : *backend->queries) offsets.push_back(cypher_skip(query));
    EXPECT_EQ(offsets, c.offsets);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Connect, Neo4jPaging,
    ::testing::Values(PagingCase{"ShortLastPage", {10, 10, 3}, false, {0, 10, 20}, 23},
                      PagingCase{"EmptyLastPage", {10, 0}, false, {0, 10}, 10},
                      PagingCase{"OneShortPage", {4}, false, {0}, 4},
                      // A store that ignores the offset repeats its first page: the repeat adds
                      // nothing, so the load stops instead of asking forever.
                      PagingCase{"RepeatedFullPage", {10}, true, {0, 10}, 10}),
    [](const auto& info) { return info.param.name; });

TEST(StoreConnector, EveryPageRestartsParameterNumbering) {
  auto backend = std::make_shared<PagedBackend<CypherQuery>>(std::vector<std::uint32_t>{2, 1}, cypher_skip);
  const Neo4jConnector connector(neo4j_config(), backend);
  ASSERT_TRUE(connector.load_nodes(Names{"P"}, std::nullopt, gt(col("age"), lit(std::int64_t{3})), 2).run().ok());
  ASSERT_EQ(backend->queries->size(), 2u);
  for (std::size_t page = 0; page < 2; ++page) {
    EXPECT_EQ(debug_string((*backend->queries)[page].params),
              R"({"limit": Int(2), "p0": Int(3), "skip": Int()" + std::to_string(page * 2) + ")}");
  }
}

std::uint64_t sparql_offset(const SparqlQuery& query) {
  const std::size_t at = query.text.rfind("OFFSET ");
  return std::stoull(query.text.substr(at + 7));
}

SparqlConfig sparql_config(std::string node_template) {
  return {"https://u:p@sparql.example/q", std::move(node_template), "SELECT {{projection}} WHERE { {{filters}} }",
          std::nullopt};
}

TEST(SparqlPaging, PagesATemplateWithLimitAndOffset) {
  auto backend = std::make_shared<PagedBackend<SparqlQuery>>(std::vector<std::uint32_t>{5, 5, 2}, sparql_offset);
  const SparqlConnector connector(sparql_config("SELECT {{projection}} WHERE { {{filters}} } LIMIT {{limit}} OFFSET {{offset}}"),
                                  backend);
  EXPECT_EQ(connector.load_nodes(std::nullopt, std::nullopt, std::nullopt, 5).run().value().num_rows(), 12u);
  ASSERT_EQ(backend->queries->size(), 3u);
  EXPECT_TRUE(backend->queries->back().text.ends_with("LIMIT 5 OFFSET 10"));
}

TEST(SparqlPaging, SendsATemplateWithoutPagingOnce) {
  // Every page of such a template would be the same query; a full answer is all there is.
  auto backend = std::make_shared<PagedBackend<SparqlQuery>>(std::vector<std::uint32_t>{5}, [](const SparqlQuery&) {
    return std::uint64_t{0};
  });
  const SparqlConnector connector(sparql_config("SELECT {{projection}} WHERE { {{filters}} }"), backend);
  EXPECT_EQ(connector.load_nodes(std::nullopt, std::nullopt, std::nullopt, 5).run().value().num_rows(), 5u);
  EXPECT_EQ(backend->queries->size(), 1u);
  EXPECT_EQ(connector.load_edges(std::nullopt, std::nullopt, std::nullopt, 5).run().value().num_rows(), 5u);
  EXPECT_EQ(backend->queries->size(), 2u);
}

TEST(SparqlPaging, RefusesATemplateWithOnlyOnePagingPlaceholder) {
  auto backend = std::make_shared<PagedBackend<SparqlQuery>>(std::vector<std::uint32_t>{5}, sparql_offset);
  const SparqlConnector connector(sparql_config("SELECT {{projection}} WHERE { {{filters}} } LIMIT {{limit}}"), backend);
  EXPECT_EQ(connector.load_nodes(std::nullopt, std::nullopt, std::nullopt, 5).run().error().message(),
            "invalid config: SPARQL template must contain both {{limit}} and {{offset}} placeholders or neither");
  EXPECT_TRUE(backend->queries->empty());
}

// What every connector reports through its stub backend and its own checks, in order.
struct OutcomeCase {
  std::string name;
  std::function<std::string(const Connector&)> run;
  std::string neo4j, arango, sparql;
};

template <class T>
std::string outcome(Deferred<T> pending) {
  auto result = std::move(pending).run();
  return result.ok() ? "ok" : result.error().message();
}

std::vector<OutcomeCase> outcome_cases() {
  const std::string neo4j_stub = "connector error: Neo4j Bolt backend is not linked in this build";
  const std::string arango_stub = "connector error: ArangoDB HTTP backend is not linked in this build";
  const std::string sparql_stub = "connector error: SPARQL HTTP backend is not linked in this build";
  const auto seeds = Names{"a"};
  return {
      {"ZeroBatch", [](const Connector& c) { return outcome(c.load_nodes(std::nullopt, std::nullopt, std::nullopt, 0)); },
       "invalid config: batch_size must be greater than zero", "invalid config: batch_size must be greater than zero",
       "invalid config: batch_size must be greater than zero"},
      {"LoadNodes", [](const Connector& c) { return outcome(c.load_nodes(Names{"P"}, std::nullopt, std::nullopt, 5)); },
       neo4j_stub, arango_stub, sparql_stub},
      {"LoadEdges", [](const Connector& c) { return outcome(c.load_edges(std::nullopt, Names{}, std::nullopt, 5)); },
       neo4j_stub, arango_stub, sparql_stub},
      {"BadPredicateBeforeBackend",
       [](const Connector& c) {
         return outcome(c.load_edges(std::nullopt, std::nullopt, bin(col("_id"), BinaryOp::Eq, lit("x")), 5));
       },
       "type mismatch: edge predicate cannot reference node column _id",
       "type mismatch: edge predicate cannot reference node column _id",
       "type mismatch: edge predicate cannot reference node column _id"},
      {"ExpandZeroHopsNoSeeds",
       [](const Connector& c) { return outcome(c.expand({}, EdgeTypeSpec{}, 0, Direction::Out, std::nullopt)); },
       "invalid config: hops must be greater than zero", "invalid config: hops must be greater than zero",
       "invalid config: hops must be greater than zero"},
      {"ExpandNoSeeds", [](const Connector& c) { return outcome(c.expand({}, EdgeTypeSpec{}, 1, Direction::Out, std::nullopt)); },
       "invalid config: expand requires at least one seed node id",
       "invalid config: expand requires at least one seed node id",
       "invalid config: expand requires at least one seed node id"},
      {"Expand", [seeds](const Connector& c) { return outcome(c.expand(seeds, EdgeTypeSpec{}, 1, Direction::Out, std::nullopt)); },
       neo4j_stub, arango_stub,
       "unsupported operation: SparqlConnector expand() requires expand_template in SparqlConfig"},
      {"Write", [](const Connector& c) { return outcome(c.write(nullptr)); },
       "unsupported operation: Neo4jConnector write() is not implemented yet",
       "unsupported operation: ArangoConnector write() is not implemented yet",
       "unsupported operation: SparqlConnector write() is not implemented yet"},
  };
}

class StubOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(StubOutcomes, InOrder) {
  const auto& c = GetParam();
  EXPECT_EQ(c.run(Neo4jConnector(neo4j_config())), c.neo4j);
  EXPECT_EQ(c.run(ArangoConnector(ArangoConfig{"http://db", "d", "g", "v", "e", "root", "pw"})), c.arango);
  EXPECT_EQ(c.run(SparqlConnector(sparql_config("SELECT {{projection}} WHERE { {{filters}} }"))), c.sparql);
}

INSTANTIATE_TEST_SUITE_P(Connect, StubOutcomes, ::testing::ValuesIn(outcome_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(StoreConnector, PendingResultsOwnTheirArguments) {
  Deferred<NodeFrame> pending = [] {
    const Neo4jConnector connector(neo4j_config());
    Names labels = {"P"};
    return connector.load_nodes(labels, std::nullopt, gt(col("age"), lit(std::int64_t{1})), 5);
  }();
  EXPECT_EQ(std::move(pending).run().error().message(), "connector error: Neo4j Bolt backend is not linked in this build");
}

TEST(StubBackend, WriteDefaultsToUnsupported) {
  EXPECT_EQ(outcome(UnsupportedNeo4jBackend().write(CypherQuery{})),
            "unsupported operation: Neo4j backend write() is not implemented");
  EXPECT_EQ(outcome(UnsupportedArangoBackend().write(AqlQuery{})),
            "unsupported operation: Arango backend write() is not implemented");
  EXPECT_EQ(outcome(UnsupportedSparqlBackend().write(SparqlQuery{})),
            "unsupported operation: SPARQL backend write() is not implemented");
}

// Debug texts and cache keys never show a password, in its field or inside an address.
TEST(StoreConnector, DebugTextsAndKeysHideCredentials) {
  const Neo4jConnector neo4j(neo4j_config());
  EXPECT_EQ(debug_string(static_cast<const Connector&>(neo4j)),
            R"(Neo4jConnector { config: Neo4jConfig { uri: "bolt://db.example:7687/x", user: "neo4j", )"
            R"(password: "<redacted>", database: None }, backend: UnsupportedNeo4jBackend })");
  EXPECT_EQ(neo4j.cache_source_key(), "neo4j://bolt://db.example:7687/x");
  EXPECT_EQ(Neo4jConnector(neo4j_config("")).cache_source_key(), "neo4j://bolt://db.example:7687/x?db=");
  EXPECT_EQ(Neo4jConnector(neo4j_config("graph")).cache_source_key(), "neo4j://bolt://db.example:7687/x?db=graph");

  const ArangoConnector arango(ArangoConfig{"http://root:pw@arango:8529", "d", "g", "v", "e", "root", "pw"});
  EXPECT_EQ(debug_string(static_cast<const Connector&>(arango)),
            R"(ArangoConnector { config: ArangoConfig { endpoint: "http://arango:8529", database: "d", graph: "g", )"
            R"(vertex_collection: "v", edge_collection: "e", username: "root", password: "<redacted>" }, )"
            R"(backend: UnsupportedArangoBackend })");
  EXPECT_EQ(arango.cache_source_key(), "arangodb://http://arango:8529?db=d&graph=g");

  const SparqlConnector sparql(SparqlConfig{"https://u:p@sparql.example/q?x=a@b", "N", "E", "X"});
  EXPECT_EQ(debug_string(static_cast<const Connector&>(sparql)),
            R"(SparqlConnector { config: SparqlConfig { endpoint: "https://sparql.example/q?x=a@b", )"
            R"(node_template: "N", edge_template: "E", expand_template: Some("X") }, backend: UnsupportedSparqlBackend })");
  EXPECT_EQ(sparql.cache_source_key(), "sparql://https://sparql.example/q?x=a@b");
}

TEST(StripUserinfo, RemovesOnlyTheAuthoritysUserinfo) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bolt://host:7687", "bolt://host:7687"},
      {"bolt://u:p@host", "bolt://host"},
      {"http://u:p@w@host/path@x", "http://host/path@x"},
      {"u:p@host", "host"},
      {"http://host/?q=a@b#c@d", "http://host/?q=a@b#c@d"},
      {"", ""},
  };
  for (const auto& [uri, stripped] : cases) EXPECT_EQ(strip_userinfo(uri), stripped) << uri;
}

TEST(SelectedColumns, SkipsReservedNamesAndKeepsRepeats) {
  const std::array<std::string_view, 2> reserved = {"_id", "_label"};
  EXPECT_EQ(selected_columns(Names{"_id", "age", "age", "_x"}, reserved),
            (std::vector<std::string_view>{"age", "age", "_x"}));
  EXPECT_TRUE(selected_columns(std::nullopt, reserved).empty());
}

}  // namespace
}  // namespace quivel::connect
