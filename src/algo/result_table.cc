/*
 * Builds per-node result tables and maps edge-table local indices to node rows. The template
 * `result_table` puts the input's `_id` and `_label` arrays next to a new value column in one
 * record batch, and the two typed wrappers only choose the Arrow value type. `node_rows_of_locals`
 * looks up every local index's id in parallel and leaves `kNoRow` where no node matches.
 */
#include "algo/result_table.h"

#include <memory>
#include <string>
#include <utility>

#include <arrow/array/array_primitive.h>
#include <arrow/buffer.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/base/internal_fault.h"
#include "core/graph/weftnet.h"
#include "core/table/table_shape.h"
#include "core/table/reserved_columns.h"

namespace quivel::algo {
namespace {

template <class ArrowType, class Value>
NodeFrame result_table(const NodeFrame& nodes, std::string_view column, std::vector<Value> values) {
  // The new column must line up row for row with the shared `_id` and `_label` arrays, so a count
  // mismatch stops here before any array is built.
  QV_CHECK(values.size() == nodes.num_rows(), "a result table takes one value per node row");
  const auto& schema = *nodes.schema();
  const auto label_index = first_field_index(schema, kLabelColumn);
  QV_CHECK(label_index.has_value(), "a node table has an _label field");
  const auto ids = nodes.column(kIdColumn);
  const auto labels = nodes.batch()->column(*label_index);

  const auto length = static_cast<std::int64_t>(values.size());
  // `Buffer::FromVector` takes over the vector's memory without copying, and the array length
  // counts elements, not bytes: 3 doubles make a 24-byte buffer and a length of 3.
  auto value_array = std::make_shared<arrow::NumericArray<ArrowType>>(length, arrow::Buffer::FromVector(std::move(values)));
  // The `_label` field is taken from the input schema as it stands, so its nullability and
  // metadata carry over, while `_id` and the value field are declared not nullable.
  auto result_schema = arrow::schema({arrow::field(kIdColumn, arrow::utf8(), false), schema.field(*label_index),
                                      arrow::field(std::string(column), value_array->type(), false)});
  return NodeFrame::from_valid_batch(
      arrow::RecordBatch::Make(std::move(result_schema), length, {ids, labels, std::move(value_array)}));
}

}  // namespace

NodeFrame f64_result_table(const NodeFrame& nodes, std::string_view column, std::vector<double> values) {
  return result_table<arrow::DoubleType>(nodes, column, std::move(values));
}

NodeFrame u32_result_table(const NodeFrame& nodes, std::string_view column, std::vector<std::uint32_t> values) {
  return result_table<arrow::UInt32Type>(nodes, column, std::move(values));
}

std::vector<std::uint32_t> node_rows_of_locals(const Weftnet& graph) {
  // Every slot starts as `kNoRow`, so a local index whose id finds no node row keeps that marker.
  std::vector<std::uint32_t> rows(graph.edges().node_count(), kNoRow);
  // Each task writes its own range; the id index is read-only (or built once, safely).
  oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::uint32_t>(0, graph.edges().node_count(), 4096),
                            [&](const auto& range) {
                              for (std::uint32_t local = range.begin(); local < range.end(); ++local) {
                                // Tasks write disjoint slots of `rows`, so no lock is needed; the
                                // grain of 4096 indices sets each task's share.
                                if (const auto row = graph.id_to_row(graph.local_to_id(local))) rows[local] = *row;
                              }
                            });
  return rows;
}

}  // namespace quivel::algo
