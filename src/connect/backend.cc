/*
 * Defines the default write of Backend and the members of UnsupportedBackend for the Cypher, AQL
 * and SPARQL query types. Each operation ignores its query and returns a Deferred that fails only
 * when it is run. The error text comes from each query type's kStore, kNotLinked and kStub
 * constants.
 */
#include "connect/backend.h"

#include "core/base/error.h"
#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"

namespace quivel::connect {
namespace {

/// A result that fails when run. The query is dropped at the call: nothing will read it.
template <class T>
Deferred<T> failing(WNError error) {
  // The error is moved into the closure and returned as the Result each time the Deferred runs.
  return Deferred<T>([error = std::move(error)]() -> Result<T> { return error; });
}

template <class Query>
WNError not_linked() {
  // The query type's own kNotLinked text names the store whose client is missing.
  return WNError::ConnectorError{std::string(Query::kNotLinked)};
}

}  // namespace

template <class Query>
Deferred<void> Backend<Query>::write(Query) const {
  return failing<void>(
      WNError::UnsupportedOperation{std::string(Query::kStore) + " backend write() is not implemented"});
}

template <class Query>
void UnsupportedBackend<Query>::append_debug_text(std::string& out) const {
  out += Query::kStub;
}

template <class Query>
Deferred<NodeFrame> UnsupportedBackend<Query>::load_nodes(Query) const {
  return failing<NodeFrame>(not_linked<Query>());
}

template <class Query>
Deferred<EdgeFrame> UnsupportedBackend<Query>::load_edges(Query) const {
  return failing<EdgeFrame>(not_linked<Query>());
}

template <class Query>
Deferred<std::pair<NodeFrame, EdgeFrame>> UnsupportedBackend<Query>::expand(Query) const {
  return failing<std::pair<NodeFrame, EdgeFrame>>(not_linked<Query>());
}

// These explicit instantiations match the extern declarations in the header, so both templates are
// compiled here for all three dialects.
template class Backend<CypherQuery>;
template class Backend<AqlQuery>;
template class Backend<SparqlQuery>;
template class UnsupportedBackend<CypherQuery>;
template class UnsupportedBackend<AqlQuery>;
template class UnsupportedBackend<SparqlQuery>;

}  // namespace quivel::connect
