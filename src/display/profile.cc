#include "display/profile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <span>

#include <absl/container/flat_hash_set.h>
#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <tbb/parallel_sort.h>

#include "core/base/type_name.h"
#include "core/graph/weftnet.h"
#include "core/table/reserved_columns.h"
#include "core/table/table_shape.h"
#include "display/cell_text.h"

namespace quivel::display {
namespace {

std::string direction_label(const EdgeFrame& edges) {
  const auto column = edge_direction_codes(edges);
  if (!column.ok()) return "unknown";
  if (edges.num_rows() == 0) return "empty";
  // A count rather than flags with an early exit: the loop has no branch and vectorises.
  const arrow::Int8Array& codes = **column;
  const std::int8_t* values = codes.raw_values();
  std::uint64_t undirected_count = 0;
  for (std::int64_t row = 0; row < codes.length(); ++row) undirected_count += values[row] == 3;
  const bool undirected = undirected_count > 0;
  const bool directed = undirected_count < static_cast<std::uint64_t>(codes.length());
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

std::uint64_t isolated_node_count(const Weftnet& graph) {
  // Every endpoint of a graph's edges is one of its nodes, so the nodes with edges are exactly
  // the edge table's numbered ids.
  const std::uint32_t with_edges = graph.edges().node_count();
  return graph.node_count() > with_edges ? graph.node_count() - with_edges : 0;
}

std::set<std::string, std::less<>> collect_node_labels(const Weftnet& graph) {
  return collect_node_labels(*graph.nodes().batch());
}

std::set<std::string, std::less<>> collect_node_labels(const arrow::RecordBatch& nodes) {
  std::set<std::string, std::less<>> labels;
  const auto column = first_column(nodes, kLabelColumn);
  if (!column || column->type_id() != arrow::Type::LIST) return labels;
  const auto& lists = static_cast<const arrow::ListArray&>(*column);
  if (lists.values()->type_id() != arrow::Type::STRING) return labels;
  const auto& items = static_cast<const arrow::StringArray&>(*lists.values());
  // The distinct labels are few: a hash set in front keeps the ordered set small work, and a
  // label equal to the one before it (the common case) costs one comparison.
  absl::flat_hash_set<std::string_view> seen;
  std::string_view previous;
  bool any = false;
  const auto add = [&](std::string_view label) {
    if (any && label.size() == previous.size() && std::memcmp(label.data(), previous.data(), label.size()) == 0) return;
    previous = label;
    any = true;
    if (seen.insert(label).second) labels.emplace(label);
  };
  if (lists.null_count() == 0 && items.null_count() == 0) {
    // Node tables have neither null lists nor null labels: the rows' labels are one run of items.
    const std::int64_t end = lists.length() == 0 ? 0 : lists.value_offset(lists.length());
    for (std::int64_t item = lists.length() == 0 ? 0 : lists.value_offset(0); item < end; ++item) add(items.GetView(item));
    return labels;
  }
  for (std::int64_t row = 0; row < lists.length(); ++row) {
    if (lists.IsNull(row)) continue;
    for (std::int64_t item = lists.value_offset(row); item < lists.value_offset(row + 1); ++item) {
      if (!items.IsNull(item)) add(items.GetView(item));
    }
  }
  return labels;
}

namespace {

GraphSummary summary_with_labels(const Weftnet& graph, std::uint64_t node_labels) {
  GraphSummary summary;
  summary.direction = direction_label(graph.edges());
  summary.nodes = graph.node_count();
  summary.edges = graph.edge_count();
  summary.isolated = isolated_node_count(graph);
  summary.rows = summary.edges + summary.isolated;
  summary.node_labels = node_labels;
  summary.edge_types = graph.edges().edge_types().size();
  return summary;
}

/// Parallel edges sit side by side in the outgoing index (neighbours ascending), so the keys that
/// repeat are found run by run without hashing: a run of one edge, the common case, costs a
/// comparison.
std::uint64_t count_multi_edge_keys(const EdgeFrame& edges) {
  std::uint64_t keys = 0;
  std::vector<std::string_view> types;
  for (std::uint32_t node = 0; node < edges.node_count(); ++node) {
    const auto neighbors = edges.out_neighbors(node);
    const auto rows = edges.out_edge_ids(node);
    for (std::size_t start = 0; start < neighbors.size();) {
      std::size_t end = start + 1;
      while (end < neighbors.size() && neighbors[end] == neighbors[start]) ++end;
      if (end - start > 1) {
        types.clear();
        for (std::size_t edge = start; edge < end; ++edge) types.push_back(edges.edge_type_at(rows[edge]));
        std::sort(types.begin(), types.end());
        for (std::size_t at = 0; at < types.size();) {
          std::size_t same = at + 1;
          while (same < types.size() && types[same] == types[at]) ++same;
          keys += same - at > 1;
          at = same;
        }
      }
      start = end;
    }
  }
  return keys;
}

}  // namespace

GraphSummary graph_summary(const Weftnet& graph) {
  return summary_with_labels(graph, collect_node_labels(graph).size());
}

GraphInfo graph_info(const Weftnet& graph) {
  GraphInfo info;
  const auto labels = collect_node_labels(graph);
  info.summary = summary_with_labels(graph, labels.size());
  const EdgeFrame& edges = graph.edges();
  // Endpoints are compared through the local numbering, one number per id text.
  const EdgeFrame::EndpointLocals& locals = edges.endpoint_locals();
  for (std::uint32_t row = 0; row < edges.num_rows(); ++row) info.self_loops += locals.src[row] == locals.dst[row];
  info.multi_edge_keys = count_multi_edge_keys(edges);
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

namespace {

std::string stat_text(const arrow::Array& column, std::int64_t row, LineFeeds line_feeds) {
  std::string text = value_text(column, row);
  return line_feeds == LineFeeds::Escape ? escape_line_feeds(std::move(text)) : text;
}

/// Counts the distinct texts of the non-null values and takes the first three as samples, keyed
/// by `key_of(row)`, which must be equal for two rows exactly when their texts are. A key new to
/// the set is a text not yet among the samples, so only samples are ever rendered on the fast
/// paths.
template <class Key, class KeyOf>
void count_distinct(AttributeStats& stats, const arrow::Array& column, LineFeeds line_feeds, KeyOf key_of) {
  absl::flat_hash_set<Key> seen;
  for (std::int64_t row = 0; row < column.length(); ++row) {
    if (column.IsNull(row)) continue;
    if (seen.insert(key_of(row)).second && stats.samples.size() < 3) {
      stats.samples.push_back(stat_text(column, row, line_feeds));
    }
  }
  stats.distinct = seen.size();
}

/// As `count_distinct` for keys that are numbers: every key is kept and the distinct ones are
/// counted after a parallel sort, which beats a hash set of millions of distinct numbers.
template <class Key, class KeyOf>
void count_distinct_numbers(AttributeStats& stats, const arrow::Array& column, LineFeeds line_feeds, KeyOf key_of) {
  std::vector<Key> keys;
  keys.reserve(stats.non_null);
  std::vector<Key> sample_keys;
  for (std::int64_t row = 0; row < column.length(); ++row) {
    if (column.IsNull(row)) continue;
    const Key key = key_of(row);
    keys.push_back(key);
    if (stats.samples.size() < 3 && std::find(sample_keys.begin(), sample_keys.end(), key) == sample_keys.end()) {
      sample_keys.push_back(key);
      stats.samples.push_back(stat_text(column, row, line_feeds));
    }
  }
  tbb::parallel_sort(keys.begin(), keys.end());
  stats.distinct = static_cast<std::uint64_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

template <class ArrayType>
void count_integers(AttributeStats& stats, const arrow::Array& column, LineFeeds line_feeds) {
  const auto& typed = static_cast<const ArrayType&>(column);
  using Value = decltype(typed.Value(0));
  count_distinct_numbers<Value>(stats, column, line_feeds, [&](std::int64_t row) { return typed.Value(row); });
}

// Shortest round-trip texts are one per value, except that every NaN reads "NaN".
template <class ArrayType, class Bits>
void count_floats(AttributeStats& stats, const arrow::Array& column, LineFeeds line_feeds) {
  const auto& typed = static_cast<const ArrayType&>(column);
  count_distinct_numbers<Bits>(stats, column, line_feeds, [&](std::int64_t row) {
    const auto value = typed.Value(row);
    return std::isnan(value) ? Bits{0x7ff} : std::bit_cast<Bits>(value);
  });
}

// Keys are the texts themselves: views into the column, or, for a value whose line feeds are
// escaped, into owned copies.
template <class ArrayType>
void count_strings(AttributeStats& stats, const arrow::Array& column, LineFeeds line_feeds) {
  const auto& typed = static_cast<const ArrayType&>(column);
  std::deque<std::string> escaped;
  count_distinct<std::string_view>(stats, column, line_feeds, [&](std::int64_t row) {
    const std::string_view value = typed.GetView(row);
    if (line_feeds == LineFeeds::Keep || value.find('\n') == std::string_view::npos) return value;
    return std::string_view(escaped.emplace_back(escape_line_feeds(std::string(value))));
  });
}

}  // namespace

AttributeStats column_stats(std::string name, const arrow::Array& column, LineFeeds line_feeds) {
  AttributeStats stats;
  stats.name = std::move(name);
  stats.dtype = type_name(*column.type());
  stats.nulls = static_cast<std::uint64_t>(column.null_count());
  stats.non_null = static_cast<std::uint64_t>(column.length()) - stats.nulls;
  using arrow::Type;
  switch (column.type_id()) {
    case Type::BOOL: count_integers<arrow::BooleanArray>(stats, column, line_feeds); break;
    case Type::INT8: count_integers<arrow::Int8Array>(stats, column, line_feeds); break;
    case Type::INT16: count_integers<arrow::Int16Array>(stats, column, line_feeds); break;
    case Type::INT32: count_integers<arrow::Int32Array>(stats, column, line_feeds); break;
    case Type::INT64: count_integers<arrow::Int64Array>(stats, column, line_feeds); break;
    case Type::UINT8: count_integers<arrow::UInt8Array>(stats, column, line_feeds); break;
    case Type::UINT16: count_integers<arrow::UInt16Array>(stats, column, line_feeds); break;
    case Type::UINT32: count_integers<arrow::UInt32Array>(stats, column, line_feeds); break;
    case Type::UINT64: count_integers<arrow::UInt64Array>(stats, column, line_feeds); break;
    case Type::FLOAT: count_floats<arrow::FloatArray, std::uint32_t>(stats, column, line_feeds); break;
    case Type::DOUBLE: count_floats<arrow::DoubleArray, std::uint64_t>(stats, column, line_feeds); break;
    case Type::STRING: count_strings<arrow::StringArray>(stats, column, line_feeds); break;
    case Type::LARGE_STRING: count_strings<arrow::LargeStringArray>(stats, column, line_feeds); break;
    default:
      count_distinct<std::string>(stats, column, line_feeds,
                                  [&](std::int64_t row) { return stat_text(column, row, line_feeds); });
  }
  return stats;
}

AttrStatsSummary attr_stats_summary(const Weftnet& graph) {
  AttrStatsSummary summary;
  summary.node = attr_stats("node", *graph.nodes().batch(), kReservedNodeColumns, LineFeeds::Keep);
  summary.edge = attr_stats("edge", *graph.edges().batch(), kReservedEdgeColumns, LineFeeds::Keep);
  return summary;
}

}  // namespace quivel::display
