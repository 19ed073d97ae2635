#pragma once

#include <string>

#include "connect/query.h"
#include "connect/store_connector.h"

namespace quivel::connect {

/// Where and as whom to reach an ArangoDB graph. Nothing is validated.
struct ArangoConfig {
  std::string endpoint;
  std::string database;
  std::string graph;
  std::string vertex_collection;
  std::string edge_collection;
  std::string username;
  std::string password;
};

/// `ArangoConfig { endpoint: ..., ..., username: "root", password: "<redacted>" }`: the password
/// is never shown, nor user information inside the endpoint.
void debug_append(std::string& out, const ArangoConfig& config);

/// AQL pages over the collections and traversals of the graph, over the stub backend. Its cache
/// key is "arangodb://{endpoint}?db={database}&graph={graph}".
using ArangoConnector = StoreConnector<ArangoConfig, AqlQuery>;
extern template class StoreConnector<ArangoConfig, AqlQuery>;

}  // namespace quivel::connect
