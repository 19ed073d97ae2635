#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <arrow/type_fwd.h>

#include "core/query/plan.h"
#include "lazy/fwd.h"

namespace quivel::lazy {

/// The node that `hint` evaluates its own way, or nullptr when the hint changes nothing and its
/// input is evaluated as if there were no hint: a `Sort` under `TopK`, an `Expand` or a
/// `Traverse` under `LimitAware`, an `Expand` under `PartitionParallel`.
const LogicalPlan* hinted_node(const LogicalPlan::Hint& hint);

/// The value of `hinted_node(hint)` (which must exist) computed from `input`, the value of that
/// node's own input:
/// - `TopK`: the sorted node or edge table's first `n` rows (`sort_nodes`, `sort_edges` with a
///   limit of `n`); a graph or pattern rows are `UnsupportedOperation` "TopK Sort requires a node
///   or edge domain, not a graph or pattern-row domain".
/// - `LimitAware`: the expansion or traversal stops once `n` nodes (the start nodes included) are
///   met, giving the graph reached so far; its input must give nodes ("LimitAware Expand" /
///   "LimitAware Traverse cannot consume an edge or pattern-row domain").
/// - `PartitionParallel`: the expansion splits its seeds into consecutive chunks
///   (`partition_chunk_size` over the process-wide pool's thread count), walks each chunk on the
///   pool and merges the walks, giving exactly the serial result; when chunks fail, the error of
///   the first failing chunk in chunk order is returned. Pool tasks read the graph and the plan
///   only and never call into Python. Its input must give nodes ("PartitionParallel Expand cannot
///   consume an edge or pattern-row domain").
Result<ExecutionValue> apply_hint(const LogicalPlan::Hint& hint, ExecutionValue input, const Weftnet& graph);

/// How many seeds each pool task expands: 0 (expand serially) below two seeds per thread, else
/// the ceiling of seeds / threads.
std::size_t partition_chunk_size(std::size_t seeds, std::size_t threads);

}  // namespace quivel::lazy
