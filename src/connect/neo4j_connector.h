#pragma once

#include <optional>
#include <string>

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

/// Cypher pages over the stub backend. Its cache key is "neo4j://{uri}", then "?db={database}"
/// when a database is set (even an empty one).
using Neo4jConnector = StoreConnector<Neo4jConfig, CypherQuery>;
extern template class StoreConnector<Neo4jConfig, CypherQuery>;

}  // namespace quivel::connect
