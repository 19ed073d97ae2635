#pragma once

#include <string>
#include <utility>

#include "connect/fwd.h"
#include "connect/query.h"
#include "core/base/deferred.h"
#include "core/table/fwd.h"

namespace quivel::connect {

/// The boundary to a store's network client: runs one query of the store's dialect (`CypherQuery`,
/// `AqlQuery` or `SparqlQuery`) and returns the rows as tables. A load query carries its own page
/// size and offset; the backend returns that page's node or edge table with the reserved columns
/// and the selected ones.
template <class Query>
class Backend {
 public:
  virtual ~Backend() = default;

  virtual void append_debug_text(std::string& out) const = 0;
  virtual Deferred<NodeFrame> load_nodes(Query query) const = 0;
  virtual Deferred<EdgeFrame> load_edges(Query query) const = 0;
  virtual Deferred<std::pair<NodeFrame, EdgeFrame>> expand(Query query) const = 0;
  /// Default: UnsupportedOperation "{store} backend write() is not implemented".
  virtual Deferred<void> write(Query query) const;
};

/// The only backend of this build: no network client is linked, so every load and expansion fails
/// with ConnectorError (e.g. "Neo4j Bolt backend is not linked in this build"). Debug text: its
/// type name ("UnsupportedNeo4jBackend").
template <class Query>
class UnsupportedBackend final : public Backend<Query> {
 public:
  void append_debug_text(std::string& out) const override;
  Deferred<NodeFrame> load_nodes(Query query) const override;
  Deferred<EdgeFrame> load_edges(Query query) const override;
  Deferred<std::pair<NodeFrame, EdgeFrame>> expand(Query query) const override;
};

template <class Query>
void debug_append(std::string& out, const Backend<Query>& backend) {
  backend.append_debug_text(out);
}

using Neo4jBackend = Backend<CypherQuery>;
using ArangoBackend = Backend<AqlQuery>;
using SparqlBackend = Backend<SparqlQuery>;
using UnsupportedNeo4jBackend = UnsupportedBackend<CypherQuery>;
using UnsupportedArangoBackend = UnsupportedBackend<AqlQuery>;
using UnsupportedSparqlBackend = UnsupportedBackend<SparqlQuery>;

extern template class Backend<CypherQuery>;
extern template class Backend<AqlQuery>;
extern template class Backend<SparqlQuery>;
extern template class UnsupportedBackend<CypherQuery>;
extern template class UnsupportedBackend<AqlQuery>;
extern template class UnsupportedBackend<SparqlQuery>;

}  // namespace quivel::connect
