#pragma once

#include <memory>
#include <string>

#include "connect/backend.h"
#include "connect/connector.h"
#include "connect/query.h"

namespace quivel::connect {

/// A connector of one store, its `Dialect` giving the configuration type, the query type and the
/// store's query texts (`Neo4jDialect`, `ArangoDialect`, `SparqlDialect`). Loads check the batch
/// size, then page through the backend (`load_pages`), building every page's query afresh;
/// `expand` checks hops, then seeds, then sends one query; `write` is refused without calling the
/// backend. Immutable; the results it returns share its configuration and backend, so they may
/// outlive it.
template <class Dialect>
class StoreConnector final : public Connector {
 public:
  using Config = typename Dialect::Config;
  using Query = typename Dialect::Query;

  /// The connector over its store's stub backend, which fails every call as not linked.
  explicit StoreConnector(Config config);
  /// The connector over `backend`: a real client, or a fake in tests.
  StoreConnector(Config config, std::shared_ptr<const Backend<Query>> backend);

  const Config& config() const { return *config_; }

  /// `Neo4jConnector { config: ..., backend: UnsupportedNeo4jBackend }`.
  void append_debug_text(std::string& out) const override;
  std::optional<std::string> cache_source_key() const override;
  Deferred<NodeFrame> load_nodes(std::optional<std::vector<std::string>> labels,
                                 std::optional<std::vector<std::string>> columns, std::optional<Expr> predicate,
                                 std::uint64_t batch_size) const override;
  Deferred<EdgeFrame> load_edges(std::optional<std::vector<std::string>> edge_types,
                                 std::optional<std::vector<std::string>> columns, std::optional<Expr> predicate,
                                 std::uint64_t batch_size) const override;
  Deferred<std::pair<NodeFrame, EdgeFrame>> expand(std::vector<std::string> seed_ids, EdgeTypeSpec edge_type,
                                                   std::uint32_t hops, Direction direction,
                                                   std::optional<Expr> predicate) const override;
  Deferred<void> write(std::shared_ptr<const Weftnet> graph) const override;

 private:
  using PagesOf = Result<bool> (*)(const Config&);
  using BuildQuery = Result<Query> (*)(const Config&, const LoadRequest&, std::uint64_t offset);
  template <class Frame>
  using FetchOf = Deferred<Frame> (Backend<Query>::*)(Query) const;

  /// The pending load shared by nodes and edges: whether the store pages, how each page's query
  /// is built and which backend operation runs it.
  template <class Frame>
  Deferred<Frame> paged_load(LoadRequest load, PagesOf pages, BuildQuery build, FetchOf<Frame> fetch) const;

  std::shared_ptr<const Config> config_;
  std::shared_ptr<const Backend<Query>> backend_;
};

}  // namespace quivel::connect
