#include "lazy/sort_and_limit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/record_batch.h>

#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"
#include "core/base/result.h"
#include "core/table/table_ops.h"
#include "core/table/table_shape.h"
#include "core/graph/weftnet.h"
#include "lazy/cell_reader.h"
#include "lazy/value.h"

namespace quivel::lazy {
namespace {

template <class T>
const T& as(const arrow::Array& array) {
  return static_cast<const T&>(array);
}

// Below one kept row in this many, the kept rows are selected with a heap.
constexpr std::size_t kHeapSelectionRatio = 64;

// `values` in ascending (or descending) key order with ties in position order, cut to the first
// `needed`. Cutting selects those and sorts only them: the keys with their positions are a strict
// total order, so the selection is exactly the prefix of the full stable sort. A few rows are
// kept in a heap whose last row most candidates fail to beat in one comparison; more are
// selected with nth_element.
template <class Key>
void order_values(std::vector<std::pair<Key, std::uint32_t>>& values, bool descending, std::size_t needed) {
  const auto order = [descending](const auto& a, const auto& b) {
    return descending ? b.first < a.first : a.first < b.first;
  };
  if (needed >= values.size()) {
    std::stable_sort(values.begin(), values.end(), order);
    return;
  }
  const auto before = [&order](const auto& a, const auto& b) {
    return order(a, b) || (!order(b, a) && a.second < b.second);
  };
  const auto end = values.begin() + static_cast<std::ptrdiff_t>(needed);
  if (needed == 0) {
    // nothing is kept
  } else if (needed <= values.size() / kHeapSelectionRatio) {
    std::make_heap(values.begin(), end, before);
    for (auto candidate = end; candidate != values.end(); ++candidate) {
      if (!before(*candidate, values.front())) continue;
      std::pop_heap(values.begin(), end, before);
      *(end - 1) = *candidate;
      std::push_heap(values.begin(), end, before);
    }
    std::sort_heap(values.begin(), end, before);
  } else {
    std::nth_element(values.begin(), end - 1, values.end(), before);
    std::sort(values.begin(), end, before);
  }
  values.resize(needed);
}

// The first `limit` positions of a column in the executor's row order (`row_order`): non-null
// cells, stably sorted by `key` when `Key` orders them (lists never do), then NaN cells, then null
// cells; descending reverses the three groups and the key order but not the position order of
// ties. Keys are typed, so no cell is copied into a `Value`.
template <class Key>
std::vector<std::uint32_t> order_positions(const arrow::Array& column, const std::vector<Key>& keys, bool descending,
                                           std::size_t limit) {
  // Keys travel with their positions so the sort reads contiguous memory.
  std::vector<std::pair<Key, std::uint32_t>> values;
  std::vector<std::uint32_t> nans, nulls;
  values.reserve(static_cast<std::size_t>(column.length()));
  for (std::int64_t row = 0; row < column.length(); ++row) {
    const auto position = static_cast<std::uint32_t>(row);
    if (column.IsNull(row)) {
      nulls.push_back(position);
    } else if constexpr (std::is_floating_point_v<Key>) {
      if (std::isnan(keys[row])) {
        nans.push_back(position);
      } else {
        values.emplace_back(keys[row], position);
      }
    } else if constexpr (std::is_same_v<Key, std::monostate>) {
      values.emplace_back(Key{}, position);  // an unordered column has no keys to read
    } else {
      values.emplace_back(keys[row], position);
    }
  }
  // Ascending: values, NaN, nulls. Descending: nulls, NaN, values.
  const std::size_t before_values = descending ? nulls.size() + nans.size() : 0;
  const std::size_t needed = limit - std::min(limit, before_values);
  if constexpr (std::is_same_v<Key, std::monostate>) {
    values.resize(std::min(needed, values.size()));
  } else {
    order_values(values, descending, needed);
  }
  std::vector<std::uint32_t> order;
  order.reserve(std::min(limit, static_cast<std::size_t>(column.length())));
  const auto append_values = [&] {
    for (const auto& value : values) order.push_back(value.second);
  };
  const auto append = [&](const std::vector<std::uint32_t>& group) {
    order.insert(order.end(), group.begin(), group.begin() + static_cast<std::ptrdiff_t>(
                                                                  std::min(group.size(), limit - std::min(limit, order.size()))));
  };
  descending ? append(nulls) : append_values();
  append(nans);
  descending ? append_values() : append(nulls);
  return order;
}

// The first `limit` positions in the order of a column whose cells read as `Key` through the
// array's `GetView`.
template <class Key, class ArrayType>
std::vector<std::uint32_t> order_by_cells(const arrow::Array& column, bool descending, std::size_t limit) {
  const auto& typed = as<ArrayType>(column);
  std::vector<Key> keys(static_cast<std::size_t>(column.length()));
  for (std::int64_t row = 0; row < column.length(); ++row) keys[row] = static_cast<Key>(typed.GetView(row));
  return order_positions(column, keys, descending, limit);
}

Result<std::vector<std::uint32_t>> sorted_positions(const arrow::Array& column, std::string_view name, bool descending,
                                                    std::size_t limit) {
  switch (column.type_id()) {
    case arrow::Type::INT8: return order_by_cells<std::int64_t, arrow::Int8Array>(column, descending, limit);
    case arrow::Type::INT64: return order_by_cells<std::int64_t, arrow::Int64Array>(column, descending, limit);
    case arrow::Type::DOUBLE: return order_by_cells<double, arrow::DoubleArray>(column, descending, limit);
    case arrow::Type::BOOL: return order_by_cells<bool, arrow::BooleanArray>(column, descending, limit);
    case arrow::Type::STRING: return order_by_cells<std::string_view, arrow::StringArray>(column, descending, limit);
    default: break;
  }
  // Lists of texts are never ordered; any other type fails on its first non-null cell with the
  // reader's own error.
  const CellReader reader(column, name);
  for (std::int64_t row = 0; row < column.length(); ++row) {
    if (!column.IsNull(row)) {
      QV_TRY(reader.read(row));
    }
  }
  return order_positions<std::monostate>(column, {}, descending, limit);
}

Result<std::shared_ptr<arrow::BooleanArray>> prefix_mask(std::int64_t rows, std::int64_t kept) {
  arrow::BooleanBuilder builder;
  QV_TRY(builder.Reserve(rows));
  for (std::int64_t row = 0; row < rows; ++row) builder.UnsafeAppend(row < kept);
  std::shared_ptr<arrow::BooleanArray> mask;
  QV_TRY(builder.Finish(&mask));
  return mask;
}

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> reorder_batch(const arrow::RecordBatch& batch, std::string_view by,
                                                          bool descending, std::uint64_t limit) {
  const auto column = first_column(batch, by);
  if (!column) return WNError(WNError::ColumnNotFound{std::string(by)});
  const auto rows = static_cast<std::uint64_t>(batch.num_rows());
  QV_ASSIGN_OR_RETURN(const auto order,
                      sorted_positions(*column, by, descending, static_cast<std::size_t>(std::min(limit, rows))));
  QV_ASSIGN_OR_RETURN(auto sorted, take_batch(batch, order));
  return sorted;
}

Result<NodeFrame> sort_nodes(const NodeFrame& frame, std::string_view by, bool descending, std::uint64_t limit) {
  QV_ASSIGN_OR_RETURN(auto batch, reorder_batch(*frame.batch(), by, descending, limit));
  return NodeFrame::from_record_batch(std::move(batch));
}

Result<EdgeFrame> sort_edges(const EdgeFrame& frame, std::string_view by, bool descending, std::uint64_t limit) {
  QV_ASSIGN_OR_RETURN(auto batch, reorder_batch(*frame.batch(), by, descending, limit));
  return EdgeFrame::from_record_batch(std::move(batch));
}

NodeFrame limit_nodes(const NodeFrame& frame, std::uint64_t n) {
  return frame.slice(0, static_cast<std::uint32_t>(std::min<std::uint64_t>(n, frame.num_rows())));
}

Result<EdgeFrame> limit_edges(const EdgeFrame& frame, std::uint64_t n) {
  const std::int64_t rows = frame.num_rows();
  QV_ASSIGN_OR_RETURN(const auto mask, prefix_mask(rows, static_cast<std::int64_t>(std::min<std::uint64_t>(n, rows))));
  return frame.filter(*mask);
}

Result<Weftnet> limit_graph(const Weftnet& graph, std::uint64_t n) {
  const std::uint32_t kept = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, graph.node_count()));
  std::vector<std::string> ids;
  ids.reserve(kept);
  for (std::uint32_t row = 0; row < kept; ++row) ids.emplace_back(graph.row_to_id(row));
  return graph.subgraph(ids);
}

}  // namespace quivel::lazy
