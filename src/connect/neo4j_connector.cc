/*
 * Specializes the generic Store template for Neo4j: its name, its cache key, paging that is always
 * on, and the Cypher builders for pages and expansions. It then instantiates StoreConnector for
 * Neo4jConfig and CypherQuery. debug_append prints the config with the URI's user information
 * stripped and the password replaced by a fixed marker.
 */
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

using Neo4jStore = Store<Neo4jConfig, CypherQuery>;

template <>
const std::string_view Neo4jStore::kName = "Neo4jConnector";

template <>
std::string Neo4jStore::cache_source_key(const Neo4jConfig& config) {
  std::string key = "neo4j://" + strip_userinfo(config.uri);
  if (config.database) key += "?db=" + *config.database;
  return key;
}

// Cypher pages are always numbered by SKIP and LIMIT.
template <>
Result<bool> Neo4jStore::pages(const Neo4jConfig&, Table) {
  return true;
}

template <>
Result<CypherQuery> Neo4jStore::page_query(const Neo4jConfig&, Table table, const LoadRequest& load,
                                          std::uint64_t offset) {
  // The Cypher builders need no config, because the store is addressed by the connection and not
  // by the text.
  return table == Table::Nodes ? cypher_node_query(load, offset) : cypher_edge_query(load, offset);
}

template <>
Result<CypherQuery> Neo4jStore::expand_query(const Neo4jConfig&, const ExpandRequest& expand) {
  return cypher_expand_query(expand);
}

// This explicit instantiation compiles the connector once, here, for the Neo4j config and Cypher
// queries.
template class StoreConnector<Neo4jConfig, CypherQuery>;

}  // namespace quivel::connect
