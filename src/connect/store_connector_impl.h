#pragma once

// The members of `StoreConnector`, included only by the file of each dialect, which instantiates
// its connector there.

#include "connect/paging.h"
#include "connect/store_connector.h"
#include "core/base/debug_text.h"
#include "core/base/error.h"
#include "core/query/connector.h"
#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"

namespace quivel::connect {

template <class Dialect>
StoreConnector<Dialect>::StoreConnector(Config config)
    : StoreConnector(std::move(config), std::make_shared<const UnsupportedBackend<Query>>()) {}

template <class Dialect>
StoreConnector<Dialect>::StoreConnector(Config config, std::shared_ptr<const Backend<Query>> backend)
    : config_(std::make_shared<const Config>(std::move(config))), backend_(std::move(backend)) {}

template <class Dialect>
void StoreConnector<Dialect>::append_debug_text(std::string& out) const {
  DebugRecord(out, Dialect::kName).field("config", *config_).field("backend", *backend_).close();
}

template <class Dialect>
std::optional<std::string> StoreConnector<Dialect>::cache_source_key() const {
  return Dialect::cache_source_key(*config_);
}

template <class Dialect>
template <class Frame>
Deferred<Frame> StoreConnector<Dialect>::paged_load(LoadRequest load, PagesOf pages, BuildQuery build,
                                                    FetchOf<Frame> fetch) const {
  return Deferred<Frame>([config = config_, backend = backend_, load = std::move(load), pages, build,
                          fetch]() -> Result<Frame> {
    QV_TRY(validate_batch_size(load.batch_size));
    QV_ASSIGN_OR_RETURN(const bool paged, pages(*config));
    return load_pages<Frame>(load.batch_size, paged, [&](std::uint64_t offset) -> Result<Frame> {
      QV_ASSIGN_OR_RETURN(Query query, build(*config, load, offset));
      return ((*backend).*fetch)(std::move(query)).run();
    });
  });
}

template <class Dialect>
Deferred<NodeFrame> StoreConnector<Dialect>::load_nodes(std::optional<std::vector<std::string>> labels,
                                                        std::optional<std::vector<std::string>> columns,
                                                        std::optional<Expr> predicate,
                                                        std::uint64_t batch_size) const {
  return paged_load<NodeFrame>({std::move(labels), std::move(columns), std::move(predicate), batch_size},
                               &Dialect::node_pages, &Dialect::node_query, &Backend<Query>::load_nodes);
}

template <class Dialect>
Deferred<EdgeFrame> StoreConnector<Dialect>::load_edges(std::optional<std::vector<std::string>> edge_types,
                                                        std::optional<std::vector<std::string>> columns,
                                                        std::optional<Expr> predicate,
                                                        std::uint64_t batch_size) const {
  return paged_load<EdgeFrame>({std::move(edge_types), std::move(columns), std::move(predicate), batch_size},
                               &Dialect::edge_pages, &Dialect::edge_query, &Backend<Query>::load_edges);
}

template <class Dialect>
Deferred<std::pair<NodeFrame, EdgeFrame>> StoreConnector<Dialect>::expand(std::vector<std::string> seed_ids,
                                                                          EdgeTypeSpec edge_type, std::uint32_t hops,
                                                                          Direction direction,
                                                                          std::optional<Expr> predicate) const {
  ExpandRequest request{std::move(seed_ids), std::move(edge_type), hops, direction, std::move(predicate)};
  return Deferred<std::pair<NodeFrame, EdgeFrame>>(
      [config = config_, backend = backend_,
       request = std::move(request)]() -> Result<std::pair<NodeFrame, EdgeFrame>> {
        QV_TRY(validate_hops(request.hops));
        if (request.seed_ids.empty()) {
          return WNError(WNError::InvalidConfig{"expand requires at least one seed node id"});
        }
        QV_ASSIGN_OR_RETURN(Query query, Dialect::expand_query(*config, request));
        return backend->expand(std::move(query)).run();
      });
}

template <class Dialect>
Deferred<void> StoreConnector<Dialect>::write(std::shared_ptr<const Weftnet>) const {
  return Deferred<void>([]() -> Result<void> {
    return WNError(WNError::UnsupportedOperation{std::string(Dialect::kName) + " write() is not implemented yet"});
  });
}

}  // namespace quivel::connect
