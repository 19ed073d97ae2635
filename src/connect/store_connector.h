#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "connect/backend.h"
#include "connect/connector.h"
#include "connect/query.h"
#include "core/base/result.h"

namespace quivel::connect {

/// Which table a load reads.
enum class Table : unsigned char { Nodes, Edges };

/// What one store (its configuration `Config`, its dialect's `Query`) supplies to its connector.
/// Each store's file specialises every member.
template <class Config, class Query>
struct Store {
  /// The connector's name in debug texts and refusals ("Neo4jConnector").
  static const std::string_view kName;
  /// The key identifying the store's data; never carries credentials.
  static std::string cache_source_key(const Config& config);
  /// Whether loads of `table` page (true) or are sent once (false), or why they cannot be sent.
  static Result<bool> pages(const Config& config, Table table);
  /// The query of the page of `load` at `offset`.
  static Result<Query> page_query(const Config& config, Table table, const LoadRequest& load, std::uint64_t offset);
  /// The one query of an expansion whose hops and seeds are checked already.
  static Result<Query> expand_query(const Config& config, const ExpandRequest& expand);
};

/// The connector of one store. Loads check the batch size, then page through the backend
/// (`load_pages`), building every page's query afresh; `expand` checks hops, then seeds, then
/// sends one query; `write` is refused without calling the backend. Immutable; the pending
/// results it returns share its configuration and backend, so they may outlive it.
template <class Config, class Query>
class StoreConnector final : public Connector {
 public:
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
  using OwnStore = Store<Config, Query>;

  /// The pending load of `table`, whose pages the backend operation `fetch` returns.
  template <class Frame>
  Deferred<Frame> paged_load(Table table, LoadRequest load, Deferred<Frame> (Backend<Query>::*fetch)(Query) const) const;

  std::shared_ptr<const Config> config_;
  std::shared_ptr<const Backend<Query>> backend_;
};

}  // namespace quivel::connect
