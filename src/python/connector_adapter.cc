/*
 * Forwards each Connector operation to the wrapped store connector and returns its Deferred
 * results unchanged. The by-value arguments are moved into the inner call. The adapter keeps no
 * state besides inner_ and does no work of its own apart from writing debug text.
 */
#include "python/connector_adapter.h"

#include "core/base/debug_text.h"
#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"

namespace quivel::py {

void BackendConnectorAdapter::append_debug_text(std::string& out) const {
  // The inner connector writes its own debug text under the field inner, so whatever appears there
  // comes from that connector.
  DebugRecord(out, "BackendConnectorAdapter").field("inner", *inner_).close();
}

// The inner connector's key is returned unchanged, including an empty optional.
std::optional<std::string> BackendConnectorAdapter::cache_source_key() const { return inner_->cache_source_key(); }

Deferred<NodeFrame> BackendConnectorAdapter::load_nodes(std::optional<std::vector<std::string>> labels,
                                                        std::optional<std::vector<std::string>> columns,
                                                        std::optional<Expr> predicate, std::uint64_t batch_size) const {
  // Labels, columns and predicate are taken by value and moved on, so the adapter itself holds
  // none of them after the call.
  return inner_->load_nodes(std::move(labels), std::move(columns), std::move(predicate), batch_size);
}

Deferred<EdgeFrame> BackendConnectorAdapter::load_edges(std::optional<std::vector<std::string>> edge_types,
                                                        std::optional<std::vector<std::string>> columns,
                                                        std::optional<Expr> predicate, std::uint64_t batch_size) const {
  return inner_->load_edges(std::move(edge_types), std::move(columns), std::move(predicate), batch_size);
}

Deferred<std::pair<NodeFrame, EdgeFrame>> BackendConnectorAdapter::expand(std::vector<std::string> seed_ids,
                                                                          EdgeTypeSpec edge_type, std::uint32_t hops,
                                                                          Direction direction,
                                                                          std::optional<Expr> predicate) const {
  // hops and direction are plain values passed as they are, while the seed ids, edge type and
  // predicate are moved.
  return inner_->expand(std::move(seed_ids), std::move(edge_type), hops, direction, std::move(predicate));
}

Deferred<void> BackendConnectorAdapter::write(std::shared_ptr<const Weftnet> graph) const {
  // The shared pointer is moved into the inner call, so the adapter itself keeps no reference to
  // the graph.
  return inner_->write(std::move(graph));
}

}  // namespace quivel::py
