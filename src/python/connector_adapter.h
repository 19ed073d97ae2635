#pragma once

#include <memory>
#include <string>

#include "connect/connector.h"
#include "core/query/connector.h"

namespace quivel::py {

/// Presents a store connector as the source of a lazy plan: every operation is forwarded unchanged
/// to `inner`, whose pending results are returned as they are. Debug text
/// `BackendConnectorAdapter { inner: Neo4jConnector { ... } }` (no password is ever shown).
class BackendConnectorAdapter final : public Connector {
 public:
  explicit BackendConnectorAdapter(std::shared_ptr<const connect::Connector> inner) : inner_(std::move(inner)) {}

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
  std::shared_ptr<const connect::Connector> inner_;
};

}  // namespace quivel::py
