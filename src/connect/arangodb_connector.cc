#include "connect/arangodb_connector.h"

#include "connect/aql/aql_query_builder.h"
#include "connect/store_connector_impl.h"

namespace quivel::connect {

void debug_append(std::string& out, const ArangoConfig& config) {
  DebugRecord(out, "ArangoConfig")
      .field("endpoint", strip_userinfo(config.endpoint))
      .field("database", config.database)
      .field("graph", config.graph)
      .field("vertex_collection", config.vertex_collection)
      .field("edge_collection", config.edge_collection)
      .field("username", config.username)
      .field("password", "<redacted>")
      .close();
}

std::string ArangoDialect::cache_source_key(const Config& config) {
  return "arangodb://" + strip_userinfo(config.endpoint) + "?db=" + config.database + "&graph=" + config.graph;
}

// AQL pages are always numbered by LIMIT offset, count.
Result<bool> ArangoDialect::node_pages(const Config&) { return true; }
Result<bool> ArangoDialect::edge_pages(const Config&) { return true; }

Result<AqlQuery> ArangoDialect::node_query(const Config& config, const LoadRequest& load, std::uint64_t offset) {
  return aql_node_query(config.vertex_collection, load, offset);
}

Result<AqlQuery> ArangoDialect::edge_query(const Config& config, const LoadRequest& load, std::uint64_t offset) {
  return aql_edge_query(config.edge_collection, load, offset);
}

Result<AqlQuery> ArangoDialect::expand_query(const Config& config, const ExpandRequest& expand) {
  return aql_expand_query(config.vertex_collection, config.graph, expand);
}

template class StoreConnector<ArangoDialect>;

}  // namespace quivel::connect
