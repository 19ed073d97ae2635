#include "connect/neo4j_connector.h"

#include "connect/cypher/cypher_query_builder.h"
#include "connect/store_connector_impl.h"

namespace quivel::connect {

void debug_append(std::string& out, const Neo4jConfig& config) {
  DebugRecord(out, "Neo4jConfig")
      .field("uri", strip_userinfo(config.uri))
      .field("user", config.user)
      .field("password", "<redacted>")
      .field("database", config.database)
      .close();
}

std::string Neo4jDialect::cache_source_key(const Config& config) {
  std::string key = "neo4j://" + strip_userinfo(config.uri);
  if (config.database) key += "?db=" + *config.database;
  return key;
}

// Cypher pages are always numbered by SKIP and LIMIT.
Result<bool> Neo4jDialect::node_pages(const Config&) { return true; }
Result<bool> Neo4jDialect::edge_pages(const Config&) { return true; }

Result<CypherQuery> Neo4jDialect::node_query(const Config&, const LoadRequest& load, std::uint64_t offset) {
  return cypher_node_query(load, offset);
}

Result<CypherQuery> Neo4jDialect::edge_query(const Config&, const LoadRequest& load, std::uint64_t offset) {
  return cypher_edge_query(load, offset);
}

Result<CypherQuery> Neo4jDialect::expand_query(const Config&, const ExpandRequest& expand) {
  return cypher_expand_query(expand);
}

template class StoreConnector<Neo4jDialect>;

}  // namespace quivel::connect
