#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/deferred.h"
#include "core/graph/direction.h"
#include "core/query/fwd.h"
#include "core/query/edge_type_spec.h"
#include "core/query/expr.h"

namespace quivel {

/// The source a lazy plan scans. A `Scan` holds a shared pointer to one; every operation only
/// reads the source. Apart from `cache_source_key`, the library drives none of these operations
/// itself: the in-memory executor reads the graph its lazy graph holds.
///
/// The four data operations return a `Deferred` that owns copies of its arguments and does nothing
/// until run. The defaults never succeed: they check their numeric argument when run, then report
/// that the operation is not implemented; a source overrides what it supports.
class Connector {
 public:
  virtual ~Connector() = default;

  /// Appends the source's debug text, e.g. "InMemoryConnector".
  virtual void append_debug_text(std::string& out) const = 0;

  /// A key identifying the source's data for plan caching, or nothing (the default).
  virtual std::optional<std::string> cache_source_key() const;

  /// Nodes with one of `labels`, restricted to `columns` and `predicate`, fetched `batch_size`
  /// rows at a time. Default: InvalidConfig for a zero batch size, else UnsupportedOperation.
  virtual Deferred<NodeFrame> load_nodes(std::optional<std::vector<std::string>> labels,
                                         std::optional<std::vector<std::string>> columns,
                                         std::optional<Expr> predicate, std::uint64_t batch_size) const;

  /// Edges of one of `edge_types`, as `load_nodes`.
  virtual Deferred<EdgeFrame> load_edges(std::optional<std::vector<std::string>> edge_types,
                                         std::optional<std::vector<std::string>> columns,
                                         std::optional<Expr> predicate, std::uint64_t batch_size) const;

  /// The nodes and edges reached from `seed_ids` within `hops`. Default: InvalidConfig for zero
  /// hops, else UnsupportedOperation.
  virtual Deferred<std::pair<NodeFrame, EdgeFrame>> expand(std::vector<std::string> seed_ids,
                                                           EdgeTypeSpec edge_type, std::uint32_t hops,
                                                           Direction direction,
                                                           std::optional<Expr> predicate) const;

  /// Stores `graph`. Default: UnsupportedOperation.
  virtual Deferred<void> write(std::shared_ptr<const Weftnet> graph) const;
};

void debug_append(std::string& out, const Connector& connector);

/// InvalidConfig "batch_size must be greater than zero" for zero.
Result<void> validate_batch_size(std::uint64_t batch_size);
/// InvalidConfig "hops must be greater than zero" for zero.
Result<void> validate_hops(std::uint32_t hops);
/// UnsupportedOperation "connector method {method} is not implemented".
WNError unsupported_operation(std::string_view method);

}  // namespace quivel
