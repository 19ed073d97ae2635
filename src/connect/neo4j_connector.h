#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "connect/query.h"
#include "connect/store_connector.h"

namespace quivel::connect {

/// Where and as whom to reach a Neo4j database. Nothing is validated.
struct Neo4jConfig {
  std::string uri;
  std::string user;
  std::string password;
  std::optional<std::string> database;
};

/// `Neo4jConfig { uri: "bolt://host", user: "neo4j", password: "<redacted>", database: None }`:
/// the password is never shown, nor user information inside the uri.
void debug_append(std::string& out, const Neo4jConfig& config);

/// Neo4j's part of `StoreConnector`: Cypher pages over the stub backend.
struct Neo4jDialect {
  using Config = Neo4jConfig;
  using Query = CypherQuery;
  static constexpr std::string_view kName = "Neo4jConnector";

  /// "neo4j://{uri}", then "?db={database}" when a database is set (even an empty one).
  static std::string cache_source_key(const Config& config);
  static Result<bool> node_pages(const Config& config);
  static Result<bool> edge_pages(const Config& config);
  static Result<Query> node_query(const Config& config, const LoadRequest& load, std::uint64_t offset);
  static Result<Query> edge_query(const Config& config, const LoadRequest& load, std::uint64_t offset);
  static Result<Query> expand_query(const Config& config, const ExpandRequest& expand);
};

using Neo4jConnector = StoreConnector<Neo4jDialect>;
extern template class StoreConnector<Neo4jDialect>;

}  // namespace quivel::connect
