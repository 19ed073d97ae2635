/*
 * Specializes the generic Store template for ArangoDB: its name, its cache key, paging that is
 * always on, and the AQL builders for pages and traversals. It then instantiates StoreConnector
 * for ArangoConfig and AqlQuery. debug_append prints the config with the endpoint's user
 * information stripped and the password replaced by a fixed marker.
 */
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

using ArangoStore = Store<ArangoConfig, AqlQuery>;

template <>
const std::string_view ArangoStore::kName = "ArangoConnector";

template <>
std::string ArangoStore::cache_source_key(const ArangoConfig& config) {
  return "arangodb://" + strip_userinfo(config.endpoint) + "?db=" + config.database + "&graph=" + config.graph;
}

// AQL pages are always numbered by LIMIT offset, count.
template <>
Result<bool> ArangoStore::pages(const ArangoConfig&, Table) {
  return true;
}

template <>
Result<AqlQuery> ArangoStore::page_query(const ArangoConfig& config, Table table, const LoadRequest& load,
                                        std::uint64_t offset) {
  // Table::Nodes reads the vertex collection, and every other table reads the edge collection.
  return table == Table::Nodes ? aql_node_query(config.vertex_collection, load, offset)
                               : aql_edge_query(config.edge_collection, load, offset);
}

template <>
Result<AqlQuery> ArangoStore::expand_query(const ArangoConfig& config, const ExpandRequest& expand) {
  return aql_expand_query(config.vertex_collection, config.graph, expand);
}

// This explicit instantiation matches the extern declaration in the header, so the connector's
// code is compiled once, here.
template class StoreConnector<ArangoConfig, AqlQuery>;

}  // namespace quivel::connect
