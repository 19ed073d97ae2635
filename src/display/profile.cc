#include "display/profile.h"

#include <algorithm>
#include <span>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/type_name.h"
#include "core/graph/weftnet.h"
#include "core/table/reserved_columns.h"
#include "core/table/table_shape.h"
#include "display/cell_text.h"

namespace quivel::display {
namespace {

std::string direction_label(const EdgeFrame& edges) {
  const auto column = edges.column("_direction");
  if (!column) return "unknown";
  if (edges.num_rows() == 0) return "empty";
  bool directed = false;
  bool undirected = false;
  const auto& codes = static_cast<const arrow::Int8Array&>(*column);
  for (std::int64_t row = 0; row < codes.length(); ++row) {
    (codes.Value(row) == 3 ? undirected : directed) = true;
  }
  if (directed && undirected) return "mixed";
  return directed ? "directed" : "undirected";
}

std::vector<std::string> sorted_edge_types(const EdgeFrame& edges) {
  std::vector<std::string> types;
  for (std::string_view type : edges.edge_types()) types.emplace_back(type);
  std::sort(types.begin(), types.end());
  return types;
}

bool is_reserved(std::string_view name, std::span<const std::string_view> reserved) {
  return std::find(reserved.begin(), reserved.end(), name) != reserved.end();
}

std::vector<SchemaFieldSummary> field_summaries(const arrow::Schema& schema,
                                                std::span<const std::string_view> reserved) {
  std::vector<SchemaFieldSummary> fields;
  for (const auto& field : schema.fields()) {
    fields.push_back({field->name(), type_name(*field->type()), field->nullable(), is_reserved(field->name(), reserved)});
  }
  return fields;
}

}  // namespace

std::vector<std::string> user_column_names(const arrow::Schema& schema, std::span<const std::string_view> reserved) {
  std::vector<std::string> names;
  for (const auto& field : schema.fields()) {
    if (!is_reserved(field->name(), reserved)) names.push_back(field->name());
  }
  return names;
}

std::vector<AttributeStats> attr_stats(std::string_view scope, const arrow::RecordBatch& batch,
                                       std::span<const std::string_view> reserved, LineFeeds line_feeds) {
  std::vector<AttributeStats> out;
  for (int index = 0; index < batch.num_columns(); ++index) {
    const std::string& name = batch.schema()->field(index)->name();
    if (is_reserved(name, reserved)) continue;
    out.push_back(column_stats(std::string(scope) + "." + name, *batch.column(index), line_feeds));
  }
  return out;
}

std::vector<std::string_view> isolated_node_ids(const Weftnet& graph) {
  std::vector<std::string_view> ids;
  const NodeFrame& nodes = graph.nodes();
  for (std::uint32_t row = 0; row < nodes.num_rows(); ++row) {
    const std::string_view id = nodes.id_at(row);
    if (!graph.id_to_local(id)) ids.push_back(id);
  }
  return ids;
}

std::set<std::string, std::less<>> collect_node_labels(const Weftnet& graph) {
  return collect_node_labels(*graph.nodes().batch());
}

std::set<std::string, std::less<>> collect_node_labels(const arrow::RecordBatch& nodes) {
  std::set<std::string, std::less<>> labels;
  const auto column = first_column(nodes, "_label");
  if (!column || column->type_id() != arrow::Type::LIST) return labels;
  const auto& lists = static_cast<const arrow::ListArray&>(*column);
  if (lists.values()->type_id() != arrow::Type::STRING) return labels;
  const auto& items = static_cast<const arrow::StringArray&>(*lists.values());
  // The distinct labels are few: a hash set in front keeps the ordered set small work.
  absl::flat_hash_set<std::string_view> seen;
  for (std::int64_t row = 0; row < lists.length(); ++row) {
    if (lists.IsNull(row)) continue;
    for (std::int64_t item = lists.value_offset(row); item < lists.value_offset(row + 1); ++item) {
      if (items.IsNull(item)) continue;
      const std::string_view label = items.GetView(item);
      if (seen.insert(label).second) labels.emplace(label);
    }
  }
  return labels;
}

GraphSummary graph_summary(const Weftnet& graph) {
  GraphSummary summary;
  summary.direction = direction_label(graph.edges());
  summary.nodes = graph.node_count();
  summary.edges = graph.edge_count();
  summary.isolated = isolated_node_ids(graph).size();
  summary.rows = summary.edges + summary.isolated;
  summary.node_labels = collect_node_labels(graph).size();
  summary.edge_types = graph.edges().edge_types().size();
  return summary;
}

GraphInfo graph_info(const Weftnet& graph) {
  GraphInfo info;
  info.summary = graph_summary(graph);
  const EdgeFrame& edges = graph.edges();
  // Endpoints are compared through the local numbering, which is one number per id text; the
  // type index hands each type's rows, so a triple is (type, src, dst) within one type.
  const EdgeFrame::EndpointLocals& locals = edges.endpoint_locals();
  for (std::uint32_t row = 0; row < edges.num_rows(); ++row) info.self_loops += locals.src[row] == locals.dst[row];
  for (std::string_view type : edges.edge_types()) {
    absl::flat_hash_map<std::uint64_t, std::uint32_t> count_of_pair;
    for (std::uint32_t row : edges.rows_of_type(type)) {
      const std::uint64_t pair = (std::uint64_t{locals.src[row]} << 32) | locals.dst[row];
      if (++count_of_pair[pair] == 2) ++info.multi_edge_keys;
    }
  }
  const auto labels = collect_node_labels(graph);
  info.node_labels.assign(labels.begin(), labels.end());
  info.edge_types = sorted_edge_types(edges);
  info.node_attrs = user_column_names(*graph.nodes().schema(), kReservedNodeColumns);
  info.edge_attrs = user_column_names(*edges.schema(), kReservedEdgeColumns);
  info.schema_declared = graph.schema() != nullptr;
  return info;
}

SchemaSummary schema_summary(const Weftnet& graph) {
  SchemaSummary summary;
  const auto labels = collect_node_labels(graph);
  summary.node_labels.assign(labels.begin(), labels.end());
  summary.edge_types = sorted_edge_types(graph.edges());
  summary.node_fields = field_summaries(*graph.nodes().schema(), kReservedNodeColumns);
  summary.edge_fields = field_summaries(*graph.edges().schema(), kReservedEdgeColumns);
  summary.schema_declared = graph.schema() != nullptr;
  return summary;
}

AttributeStats column_stats(std::string name, const arrow::Array& column, LineFeeds line_feeds) {
  AttributeStats stats;
  stats.name = std::move(name);
  stats.dtype = type_name(*column.type());
  stats.nulls = static_cast<std::uint64_t>(column.null_count());
  stats.non_null = static_cast<std::uint64_t>(column.length()) - stats.nulls;
  absl::flat_hash_set<std::string> distinct;
  for (std::int64_t row = 0; row < column.length(); ++row) {
    if (column.IsNull(row)) continue;
    std::string text = value_text(column, row);
    if (line_feeds == LineFeeds::Escape) text = escape_line_feeds(std::move(text));
    if (stats.samples.size() < 3 && std::find(stats.samples.begin(), stats.samples.end(), text) == stats.samples.end()) {
      stats.samples.push_back(text);
    }
    distinct.insert(std::move(text));
  }
  stats.distinct = distinct.size();
  return stats;
}

AttrStatsSummary attr_stats_summary(const Weftnet& graph) {
  AttrStatsSummary summary;
  summary.node = attr_stats("node", *graph.nodes().batch(), kReservedNodeColumns, LineFeeds::Keep);
  summary.edge = attr_stats("edge", *graph.edges().batch(), kReservedEdgeColumns, LineFeeds::Keep);
  return summary;
}

}  // namespace quivel::display
