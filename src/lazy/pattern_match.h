#pragma once

#include <memory>
#include <optional>
#include <string>

#include <arrow/type_fwd.h>

#include "core/query/fwd.h"
#include "core/query/expr.h"
#include "core/query/pattern.h"

namespace quivel::lazy {

/// Whether a pattern alias names nodes or edges.
enum class PatternAliasKind : unsigned char { Node, Edge };

/// `Node` or `Edge`.
void debug_append(std::string& out, PatternAliasKind kind);

/// The rows of `pattern` over `graph`, one per match, starting from the nodes of `roots` (in row
/// order) that are endpoints of some edge and carry the root alias's label. Steps extend the rows
/// in order, each row keeping its candidates together:
///
/// - a step of one hop follows each edge its edge type accepts (`Out` outgoing, `In` incoming,
///   `Both` and `None` outgoing then incoming, CSR order, direction codes not read) and binds the
///   edge alias to the edge;
/// - a step of `min_hops` to `max_hops` hops binds the ends of the simple paths of that many
///   edges from the bound node (the start never revisited), each end once, in depth-first order
///   of first discovery. The search keeps one path and one set of ends, never all paths;
/// - a binding that contradicts an earlier one drops the candidate; a step without surviving
///   candidates drops the row, or when `optional` binds its aliases to nothing.
///
/// `where` keeps the rows for which it is `Bool(true)`; its `PatternCol` leaves read the bound
/// node's column (node aliases) or the bound edge's column (edge aliases), null for an alias
/// bound to nothing. The result has, for each alias in first-seen order and each field of its
/// table in schema order, a column "alias.field" of the field's own type, nullable when the field
/// is or when it holds a null.
///
/// Failures, the first of them ending the match: no steps (`InvalidConfig` "PatternMatch requires
/// at least one step"); the step checks "pattern step {} must use min_hops >= 1", "pattern step
/// {} has max_hops {} smaller than min_hops {}" (`InvalidConfig`) and "pattern step {} cannot
/// bind an edge alias across multi-hop traversal" (`UnsupportedOperation`); a step whose
/// `from_alias` is unbound when a row reaches it; label tests (`TypeMismatch` "node label column
/// must be a list, got {}", `ColumnNotFound` "_label"); `where` evaluation (`TypeMismatch`
/// "pattern where predicate must evaluate to bool, got {}", a plain `Col`, an unbound alias, a
/// field the alias's table lacks); an alias used as node and edge (`InvalidConfig` "pattern alias
/// '{}' is used as both {} and {}", checked after matching); `NodeNotFound` for an endpoint
/// without a node row. Runs on the calling thread and reads the graph only.
Result<std::shared_ptr<arrow::RecordBatch>> execute_pattern_match(const Weftnet& graph, const NodeFrame& roots,
                                                                  const Pattern& pattern,
                                                                  const std::optional<Expr>& where);

}  // namespace quivel::lazy
