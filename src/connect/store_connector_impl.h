/*
 * Defines the StoreConnector members shared by every store, each driven by its Store
 * specialisation. Each public operation packs its arguments into a request and returns a Deferred
 * whose body captures the shared configuration and backend pointers, so nothing is checked or sent
 * until it runs. Loads go through paged_load; expansion checks hops, then seeds, then builds one
 * query; write is always refused.
 */
#pragma once

// The members of `StoreConnector`, included only by the file of each store, which specialises
// `Store` and instantiates its connector there.

#include "connect/paging.h"
#include "connect/store_connector.h"
#include "core/base/debug_text.h"
#include "core/base/error.h"
#include "core/query/connector.h"
#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"

namespace quivel::connect {

// Delegates to the two-argument constructor, with a new UnsupportedBackend for Query as the
// backend.
template <class Config, class Query>
StoreConnector<Config, Query>::StoreConnector(Config config)
    : StoreConnector(std::move(config), std::make_shared<const UnsupportedBackend<Query>>()) {}

// The config is moved into a shared const object, so pending results can keep it alive after the
// connector is gone.
template <class Config, class Query>
StoreConnector<Config, Query>::StoreConnector(Config config, std::shared_ptr<const Backend<Query>> backend)
    : config_(std::make_shared<const Config>(std::move(config))), backend_(std::move(backend)) {}

template <class Config, class Query>
void StoreConnector<Config, Query>::append_debug_text(std::string& out) const {
  DebugRecord(out, OwnStore::kName).field("config", *config_).field("backend", *backend_).close();
}

template <class Config, class Query>
std::optional<std::string> StoreConnector<Config, Query>::cache_source_key() const {
  return OwnStore::cache_source_key(*config_);
}

template <class Config, class Query>
template <class Frame>
Deferred<Frame> StoreConnector<Config, Query>::paged_load(Table table, LoadRequest load,
                                                          Deferred<Frame> (Backend<Query>::*fetch)(Query) const) const {
  // Captures copies of the shared pointers rather than this, which lets the Deferred outlive the
  // connector; every check below happens only when it runs.
  return Deferred<Frame>([config = config_, backend = backend_, table, load = std::move(load), fetch]() -> Result<Frame> {
    QV_TRY(validate_batch_size(load.batch_size));
    // The paged flag is computed once per load; an error from pages stops the load before any
    // query is built.
    QV_ASSIGN_OR_RETURN(const bool paged, OwnStore::pages(*config, table));
    // The reference capture is used only inside this run, while config, load and backend are still
    // alive.
    return load_pages<Frame>(load.batch_size, paged, [&](std::uint64_t offset) -> Result<Frame> {
      QV_ASSIGN_OR_RETURN(Query query, OwnStore::page_query(*config, table, load, offset));
      // Calls the chosen backend operation through the member pointer and runs its Deferred
      // immediately, inside this page's call.
      return ((*backend).*fetch)(std::move(query)).run();
    });
  });
}

template <class Config, class Query>
Deferred<NodeFrame> StoreConnector<Config, Query>::load_nodes(std::optional<std::vector<std::string>> labels,
                                                              std::optional<std::vector<std::string>> columns,
                                                              std::optional<Expr> predicate,
                                                              std::uint64_t batch_size) const {
  // The braces build a LoadRequest in field order: filters, columns, predicate, batch size.
  return paged_load<NodeFrame>(Table::Nodes, {std::move(labels), std::move(columns), std::move(predicate), batch_size},
                               &Backend<Query>::load_nodes);
}

template <class Config, class Query>
Deferred<EdgeFrame> StoreConnector<Config, Query>::load_edges(std::optional<std::vector<std::string>> edge_types,
                                                              std::optional<std::vector<std::string>> columns,
                                                              std::optional<Expr> predicate,
                                                              std::uint64_t batch_size) const {
  return paged_load<EdgeFrame>(Table::Edges,
                               {std::move(edge_types), std::move(columns), std::move(predicate), batch_size},
                               &Backend<Query>::load_edges);
}

template <class Config, class Query>
Deferred<std::pair<NodeFrame, EdgeFrame>> StoreConnector<Config, Query>::expand(std::vector<std::string> seed_ids,
                                                                                EdgeTypeSpec edge_type,
                                                                                std::uint32_t hops, Direction direction,
                                                                                std::optional<Expr> predicate) const {
  ExpandRequest request{std::move(seed_ids), std::move(edge_type), hops, direction, std::move(predicate)};
  return Deferred<std::pair<NodeFrame, EdgeFrame>>(
      [config = config_, backend = backend_,
       request = std::move(request)]() -> Result<std::pair<NodeFrame, EdgeFrame>> {
        // An invalid hop count is reported even when there are no seeds, and both checks come
        // before any store-specific refusal from expand_query.
        QV_TRY(validate_hops(request.hops));
        if (request.seed_ids.empty()) {
          return WNError(WNError::InvalidConfig{"expand requires at least one seed node id"});
        }
        QV_ASSIGN_OR_RETURN(Query query, OwnStore::expand_query(*config, request));
        return backend->expand(std::move(query)).run();
      });
}

template <class Config, class Query>
Deferred<void> StoreConnector<Config, Query>::write(std::shared_ptr<const Weftnet>) const {
  // Refuses at run time without keeping the graph or touching the backend, e.g. "SparqlConnector
  // write() is not implemented yet".
  return Deferred<void>([]() -> Result<void> {
    return WNError(WNError::UnsupportedOperation{cat({OwnStore::kName, " write() is not implemented yet"})});
  });
}

}  // namespace quivel::connect
