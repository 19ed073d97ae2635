/*
 * Supplies the SPARQL store's specialisations of Store, which the shared StoreConnector members
 * use to build and page queries from the user's templates. It also instantiates the connector
 * here, once for the program. The debug text and the cache key both pass the endpoint through
 * strip_userinfo, so user information in the endpoint never appears in either.
 */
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

using SparqlStore = Store<SparqlConfig, SparqlQuery>;

template <>
const std::string_view SparqlStore::kName = "SparqlConnector";

template <>
std::string SparqlStore::cache_source_key(const SparqlConfig& config) {
  return "sparql://" + strip_userinfo(config.endpoint);
}

template <>
Result<bool> SparqlStore::pages(const SparqlConfig& config, Table table) {
  // Only the node template decides paging for Nodes; every other table is judged by the edge
  // template.
  return sparql_template_pages(table == Table::Nodes ? config.node_template : config.edge_template);
}

template <>
Result<SparqlQuery> SparqlStore::page_query(const SparqlConfig& config, Table table, const LoadRequest& load,
                                           std::uint64_t offset) {
  return table == Table::Nodes ? sparql_node_query(config.node_template, load, offset)
                               : sparql_edge_query(config.edge_template, load, offset);
}

template <>
Result<SparqlQuery> SparqlStore::expand_query(const SparqlConfig& config, const ExpandRequest& expand) {
  // A missing template fails only when the result runs, after the connector has already checked
  // hops and seeds.
  if (!config.expand_template) {
    return WNError(WNError::UnsupportedOperation{"SparqlConnector expand() requires expand_template in SparqlConfig"});
  }
  return sparql_expand_query(*config.expand_template, expand);
}

template class StoreConnector<SparqlConfig, SparqlQuery>;

}  // namespace quivel::connect
