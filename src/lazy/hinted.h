#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <arrow/type_fwd.h>

#include "core/query/fwd.h"
#include "lazy/fwd.h"

namespace quivel {
struct LogicalPlan;
}

namespace quivel::lazy {

/// The first `n` rows of `batch` in the order `reorder_batch` gives, with the same errors: the
/// full sort when `n` covers every row; otherwise `ColumnNotFound` for a missing column, the read
/// error of the first unreadable non-null cell in row order, or `IoError` from gathering. Reads
/// each cell once, selects the first `n` in linear time and sorts only those.
Result<std::shared_ptr<arrow::RecordBatch>> top_k_batch(const arrow::RecordBatch& batch, std::string_view by,
                                                        bool descending, std::uint64_t n);

/// A `TopK` hint over `input`: a `Sort` of a node or edge table becomes its first `n` rows
/// (`top_k_batch`), revalidated as a table; a `Sort` of a graph or of pattern rows is
/// `UnsupportedOperation` "TopK Sort requires a node or edge domain, not a graph or pattern-row
/// domain"; any other input is evaluated as if there were no hint.
Result<ExecutionValue> execute_top_k(const LogicalPlan& input, const std::shared_ptr<const Weftnet>& graph,
                                     std::uint64_t n);

/// A `LimitAware` hint over `input`: an `Expand` or a `Traverse` stops once `n` nodes (the start
/// nodes included) are met, returning the graph reached so far; their input must give nodes
/// ("LimitAware Expand" / "LimitAware Traverse cannot consume an edge or pattern-row domain").
/// Any other input is evaluated as if there were no hint.
Result<ExecutionValue> execute_limit_aware(const LogicalPlan& input, const std::shared_ptr<const Weftnet>& graph,
                                           std::uint64_t n);

/// How many seeds each pool task expands: 0 (expand serially) below two seeds per thread, else
/// the ceiling of seeds / threads.
std::size_t partition_chunk_size(std::size_t seeds, std::size_t threads);

/// A `PartitionParallel` hint over `input`: an `Expand` splits its seeds into consecutive chunks
/// (`partition_chunk_size` over the process-wide pool's thread count), walks each chunk on the
/// pool and merges the walks, giving exactly the serial result; when chunks fail, the error of
/// the first failing chunk in chunk order is returned. Pool tasks read the graph and the plan only
/// and never call into Python. Its input must give nodes ("PartitionParallel Expand cannot
/// consume an edge or pattern-row domain"); any other input is evaluated as if there were no hint.
Result<ExecutionValue> execute_partition_parallel(const LogicalPlan& input,
                                                  const std::shared_ptr<const Weftnet>& graph);

}  // namespace quivel::lazy
