#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "connect/query.h"
#include "connect/store_connector.h"

namespace quivel::connect {

/// A SPARQL endpoint and the user's query templates, whose placeholders the connector fills.
/// Nothing is validated here; a template is checked when a query is built from it.
struct SparqlConfig {
  std::string endpoint;
  std::string node_template;
  std::string edge_template;
  std::optional<std::string> expand_template;
};

/// `SparqlConfig { endpoint: ..., node_template: ..., edge_template: ..., expand_template: None }`,
/// without user information inside the endpoint.
void debug_append(std::string& out, const SparqlConfig& config);

/// SPARQL's part of `StoreConnector`: filled templates. A load template pages only when it has
/// both "{{limit}}" and "{{offset}}"; without either it is sent once.
struct SparqlDialect {
  using Config = SparqlConfig;
  using Query = SparqlQuery;
  static constexpr std::string_view kName = "SparqlConnector";

  /// "sparql://{endpoint}".
  static std::string cache_source_key(const Config& config);
  static Result<bool> node_pages(const Config& config);
  static Result<bool> edge_pages(const Config& config);
  static Result<Query> node_query(const Config& config, const LoadRequest& load, std::uint64_t offset);
  static Result<Query> edge_query(const Config& config, const LoadRequest& load, std::uint64_t offset);
  /// UnsupportedOperation "SparqlConnector expand() requires expand_template in SparqlConfig"
  /// without an expansion template.
  static Result<Query> expand_query(const Config& config, const ExpandRequest& expand);
};

using SparqlConnector = StoreConnector<SparqlDialect>;
extern template class StoreConnector<SparqlDialect>;

}  // namespace quivel::connect
