#pragma once

#include <optional>
#include <string>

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

/// Filled templates over the stub backend. A load template pages only when it has both
/// "{{limit}}" and "{{offset}}"; without either it is sent once. `expand` without an expansion
/// template fails with UnsupportedOperation "SparqlConnector expand() requires expand_template
/// in SparqlConfig". Its cache key is "sparql://{endpoint}".
using SparqlConnector = StoreConnector<SparqlConfig, SparqlQuery>;
extern template class StoreConnector<SparqlConfig, SparqlQuery>;

}  // namespace quivel::connect
