#pragma once

#include <string>
#include <string_view>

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

/// ArangoDB's part of `StoreConnector`: AQL pages over the collections, traversals of the graph.
struct ArangoDialect {
  using Config = ArangoConfig;
  using Query = AqlQuery;
  static constexpr std::string_view kName = "ArangoConnector";

  /// "arangodb://{endpoint}?db={database}&graph={graph}".
  static std::string cache_source_key(const Config& config);
  static Result<bool> node_pages(const Config& config);
  static Result<bool> edge_pages(const Config& config);
  static Result<Query> node_query(const Config& config, const LoadRequest& load, std::uint64_t offset);
  static Result<Query> edge_query(const Config& config, const LoadRequest& load, std::uint64_t offset);
  static Result<Query> expand_query(const Config& config, const ExpandRequest& expand);
};

using ArangoConnector = StoreConnector<ArangoDialect>;
extern template class StoreConnector<ArangoDialect>;

}  // namespace quivel::connect
