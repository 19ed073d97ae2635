#include "connect/sparql_connector.h"

#include "connect/sparql/sparql_query_builder.h"
#include "connect/store_connector_impl.h"

namespace quivel::connect {

void debug_append(std::string& out, const SparqlConfig& config) {
  DebugRecord(out, "SparqlConfig")
      .field("endpoint", strip_userinfo(config.endpoint))
      .field("node_template", config.node_template)
      .field("edge_template", config.edge_template)
      .field("expand_template", config.expand_template)
      .close();
}

std::string SparqlDialect::cache_source_key(const Config& config) {
  return "sparql://" + strip_userinfo(config.endpoint);
}

Result<bool> SparqlDialect::node_pages(const Config& config) { return sparql_template_pages(config.node_template); }
Result<bool> SparqlDialect::edge_pages(const Config& config) { return sparql_template_pages(config.edge_template); }

Result<SparqlQuery> SparqlDialect::node_query(const Config& config, const LoadRequest& load, std::uint64_t offset) {
  return sparql_node_query(config.node_template, load, offset);
}

Result<SparqlQuery> SparqlDialect::edge_query(const Config& config, const LoadRequest& load, std::uint64_t offset) {
  return sparql_edge_query(config.edge_template, load, offset);
}

Result<SparqlQuery> SparqlDialect::expand_query(const Config& config, const ExpandRequest& expand) {
  if (!config.expand_template) {
    return WNError(WNError::UnsupportedOperation{"SparqlConnector expand() requires expand_template in SparqlConfig"});
  }
  return sparql_expand_query(*config.expand_template, expand);
}

template class StoreConnector<SparqlDialect>;

}  // namespace quivel::connect
