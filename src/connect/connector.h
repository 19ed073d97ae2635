#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connect/fwd.h"
#include "core/base/deferred.h"
#include "core/graph/direction.h"
#include "core/query/edge_type_spec.h"
#include "core/query/expr.h"

namespace quivel::connect {

/// A graph store presented as a source of nodes and edges: the connectors' own interface, with the
/// operations of the query model's source interface (`quivel::Connector`), which an adapter in the
/// Python layer forwards to. Every data operation returns at once a `Deferred` that owns its
/// arguments and whatever of the connector it needs; checks, query building and backend calls
/// all happen when it is run. Implementations are immutable and may be shared between threads.
class Connector {
 public:
  virtual ~Connector() = default;

  virtual void append_debug_text(std::string& out) const = 0;

  /// The key identifying the store's data; never carries credentials.
  virtual std::optional<std::string> cache_source_key() const = 0;

  /// Nodes with any of `labels` (all when absent, none when empty), the reserved columns and
  /// `columns` (all properties when absent), passing `predicate`, fetched `batch_size` rows a page.
  virtual Deferred<NodeFrame> load_nodes(std::optional<std::vector<std::string>> labels,
                                         std::optional<std::vector<std::string>> columns,
                                         std::optional<Expr> predicate, std::uint64_t batch_size) const = 0;

  /// Edges of any of `edge_types`, as `load_nodes`.
  virtual Deferred<EdgeFrame> load_edges(std::optional<std::vector<std::string>> edge_types,
                                         std::optional<std::vector<std::string>> columns,
                                         std::optional<Expr> predicate, std::uint64_t batch_size) const = 0;

  /// The nodes and edges reached from `seed_ids` within `hops` steps, in one query.
  virtual Deferred<std::pair<NodeFrame, EdgeFrame>> expand(std::vector<std::string> seed_ids, EdgeTypeSpec edge_type,
                                                           std::uint32_t hops, Direction direction,
                                                           std::optional<Expr> predicate) const = 0;

  /// Not implemented by any store: the result fails with UnsupportedOperation.
  virtual Deferred<void> write(std::shared_ptr<const Weftnet> graph) const = 0;
};

void debug_append(std::string& out, const Connector& connector);

}  // namespace quivel::connect
