/*
 * Turns a graph into display rows and the slices built from them. Positions below the edge count
 * are edge rows; the positions after them are isolated nodes, numbered in node-table order. Each
 * row becomes texts for the fixed columns, the promoted attribute columns and an "attrs" summary.
 * RowProjector looks its columns up once, but node rows can only be read after their isolated ids
 * are resolved, either all of them or just the shown positions. display_slice picks the promoted
 * names, optionally sorts every position by one column's text, keeps the head and tail positions
 * and projects only those rows. It then hands them to layout_rows for widths and cuts, and
 * display_glimpse reuses that slice column by column.
 */
#include "display/projection.h"

#include <algorithm>
#include <numeric>

#include <absl/container/flat_hash_map.h>
#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/type_name.h"
#include "core/graph/weftnet.h"
#include "core/table/reserved_columns.h"
#include "display/cell_text.h"
#include "display/profile.h"

namespace quivel::display {
namespace {

// Checked only when expand_attrs is set; each one present in either table is promoted after the
// names of options.attrs, in this order.
constexpr std::string_view kWellKnownAttrs[] = {"weight", "name", "timestamp", "status", "role"};
// Bounds for a promoted column's width; column_specs clamps the name's byte length between them.
constexpr std::uint64_t kPromotedMinWidth = 6;
constexpr std::uint64_t kPromotedMaxWidth = 16;

// A user column with its name, as read by the attrs summary.
struct NamedColumn {
  std::string_view name;
  std::shared_ptr<arrow::Array> array;
};

// The columns of batch not named in reserved, in schema order; the names are views of the schema's
// field names, so the batch must outlive the result.
template <std::size_t N>
std::vector<NamedColumn> user_columns(const arrow::RecordBatch& batch, const std::array<std::string_view, N>& reserved) {
  std::vector<NamedColumn> columns;
  for (int index = 0; index < batch.num_columns(); ++index) {
    const std::string& name = batch.schema()->field(index)->name();
    if (!is_one_of(name, reserved)) columns.push_back({name, batch.column(index)});
  }
  return columns;
}

// The node table's _label column as a list array, or null when it is missing or of another type,
// in which case callers show "-".
const arrow::ListArray* label_lists(const Weftnet& graph) {
  const auto column = graph.nodes().column(kLabelColumn);
  if (!column || column->type_id() != arrow::Type::LIST) return nullptr;
  return static_cast<const arrow::ListArray*>(column.get());
}

// Compact label text of one node row: "-" for no labels or a null first label, else the first
// label's text plus "+k" for the k others, e.g. labels [Person, Admin, Staff] give "Person+2".
std::string label_text(const arrow::ListArray& lists, std::uint32_t row) {
  const std::int64_t count = lists.value_length(row);
  if (count == 0) return "-";
  const auto& items = *lists.values();
  const std::int64_t first = lists.value_offset(row);
  std::string text = items.IsNull(first) ? std::string("-") : value_text(items, first);
  if (count > 1) text += "+" + std::to_string(count - 1);
  return text;
}

/// Cell texts of projected rows, from columns looked up once. A later cell of the same name
/// replaces an earlier one, so the text of a name is that of its last writer: "attrs", then a
/// promoted name, then the fixed column.
class RowProjector {
 public:
  // Looks up every column once. src and dst must exist as strings, and expect stops otherwise. A
  // promoted name may be absent from either table, which leaves a null entry that node_value and
  // promoted_value treat as no value.
  RowProjector(const Weftnet& graph, std::span<const std::string> promoted)
      : graph_(graph),
        promoted_(promoted),
        isolated_count_(isolated_node_count(graph)),
        labels_(label_lists(graph)),
        src_(edge_string_column(graph.edges(), kSrcColumn).expect("edge tables hold _src")),
        dst_(edge_string_column(graph.edges(), kDstColumn).expect("edge tables hold _dst")),
        edge_user_(user_columns(*graph.edges().batch(), kReservedEdgeColumns)),
        node_user_(user_columns(*graph.nodes().batch(), kReservedNodeColumns)) {
    // promoted_edge_ and promoted_node_ stay parallel to promoted_, so one index found in
    // promoted_ reads both.
    for (const std::string& name : promoted_) {
      promoted_edge_.push_back(graph.edges().column(name));
      promoted_node_.push_back(graph.nodes().column(name));
    }
  }

  // Edges come first, so positions [0, edge_count) are edge rows and the rest are isolated-node
  // rows.
  std::uint64_t row_count() const { return graph_.edge_count() + isolated_count_; }

  /// Finds the ids of the isolated-node rows among `positions` (any order), so that `row` and
  /// `cell` can read them: one scan of the node table, from whichever end reaches them sooner,
  /// stopping at the last one needed.
  void resolve_isolated(std::span<const std::uint64_t> positions) {
    // needed holds isolated indices k, that is, position minus edge count; edge positions are
    // ignored.
    std::vector<std::uint64_t> needed;
    for (std::uint64_t position : positions) {
      if (is_node(position)) needed.push_back(position - graph_.edge_count());
    }
    if (needed.empty()) return;
    const auto [first, last] = std::minmax_element(needed.begin(), needed.end());
    // From the back, reaching the smallest needed k meets isolated_count_ - first isolated nodes;
    // from the front, reaching the largest meets last + 1. Example: 10 isolated, needed {7, 8}: 3
    // < 9, so the scan runs backwards and stops at k = 7.
    const bool from_back = isolated_count_ - *first < *last + 1;
    const std::uint64_t stop = from_back ? *first : *last;
    const std::uint32_t nodes = graph_.node_count();
    // From the back k starts one past the end and is decremented before use, so the last isolated
    // node gets isolated_count_ - 1, matching the forward numbering.
    std::uint64_t k = from_back ? isolated_count_ : 0;
    for (std::uint32_t step = 0; step < nodes; ++step) {
      const std::uint32_t row = from_back ? nodes - 1 - step : step;
      const std::string_view id = graph_.row_to_id(row);
      // A node with an edge-local number is an endpoint, not isolated, and takes no k.
      if (graph_.id_to_local(id)) continue;
      if (from_back) --k;
      if (std::find(needed.begin(), needed.end(), k) != needed.end()) isolated_.emplace(k, id);
      // Stops once the farthest needed index is recorded; nodes beyond it are never looked up.
      if (k == stop) return;
      if (!from_back) ++k;
    }
  }

  /// Reads every isolated id, for a caller that needs all rows.
  void resolve_all_isolated() {
    // Gives every isolated node its index k in node-table order, the same numbering that
    // resolve_isolated uses.
    const std::vector<std::string_view> ids = isolated_node_ids(graph_);
    for (std::uint64_t k = 0; k < ids.size(); ++k) isolated_.emplace(k, ids[k]);
  }

  bool is_node(std::uint64_t position) const { return position >= graph_.edge_count(); }

  // Fills the fixed columns, then the promoted ones, then attrs; the column order shown comes from
  // the specs, not from this map.
  DisplayRow row(std::uint64_t position) const {
    DisplayRow row{position, {}, is_node(position)};
    for (std::string_view name : kFixedColumns) row.cells.emplace(name, cell(position, name));
    for (const std::string& name : promoted_) row.cells.emplace(name, cell(position, name));
    row.cells.emplace("attrs", cell(position, "attrs"));
    return row;
  }

  /// The row's cell `name`, or the empty text when the row has no such cell.
  std::string cell(std::uint64_t position, std::string_view name) const {
    // attrs is checked first, then promoted names, so a promoted name shadows a fixed column of
    // the same name; an unknown name reaches fixed_cell and yields the empty text.
    if (name == "attrs") return attr_summary(position);
    const auto promoted = std::find(promoted_.begin(), promoted_.end(), name);
    if (promoted != promoted_.end()) {
      // A promoted column with no value on the edge or either endpoint shows "-".
      return promoted_value(position, static_cast<std::size_t>(promoted - promoted_.begin())).value_or("-");
    }
    return fixed_cell(position, name);
  }

 private:
  // Requires an earlier resolve_isolated or resolve_all_isolated covering this position; otherwise
  // the check fails.
  std::string_view node_id(std::uint64_t position) const {
    const auto found = isolated_.find(position - graph_.edge_count());
    QV_CHECK(found != isolated_.end(), "isolated node row read before it was resolved");
    return found->second;
  }
  std::string_view src(std::uint64_t row) const { return src_->GetView(static_cast<std::int64_t>(row)); }
  std::string_view dst(std::uint64_t row) const { return dst_->GetView(static_cast<std::int64_t>(row)); }

  // Looks the id up in the node table; "-" when the id is no node or the labels are absent.
  std::string type_of(std::string_view id) const {
    const auto row = graph_.id_to_row(id);
    if (!row || !labels_) return "-";
    return label_text(*labels_, *row);
  }

  // Edge rows take src, rel and dst from the edge; a node row shows its id under src and its
  // labels under src_type, and "-" under rel, dst and dst_type.
  std::string fixed_cell(std::uint64_t position, std::string_view name) const {
    const bool node = is_node(position);
    if (name == "#") return std::to_string(position);
    if (name == "kind") return node ? "NODE" : "EDGE";
    if (name == "src") return std::string(node ? node_id(position) : src(position));
    if (name == "rel") return node ? "-" : std::string(graph_.edges().edge_type_at(static_cast<std::uint32_t>(position)));
    if (name == "dst") return node ? "-" : std::string(dst(position));
    if (name == "src_type") return type_of(node ? node_id(position) : src(position));
    if (name == "dst_type") return node ? "-" : type_of(dst(position));
    return {};
  }

  // nullopt when the column is missing, the id is not a node, or format_cell_value gives nothing.
  std::optional<std::string> node_value(const arrow::Array* column, std::string_view id) const {
    if (!column) return std::nullopt;
    const auto row = graph_.id_to_row(id);
    if (!row) return std::nullopt;
    return format_cell_value(*column, *row);
  }

  // A node row reads only the node column. An edge row falls back in order through the edge's own
  // value, then its source node's, then its destination's, and the first present value wins.
  std::optional<std::string> promoted_value(std::uint64_t position, std::size_t index) const {
    const arrow::Array* node_column = promoted_node_[index].get();
    if (is_node(position)) return node_value(node_column, node_id(position));
    if (const auto& edge_column = promoted_edge_[index]) {
      if (auto text = format_cell_value(*edge_column, static_cast<std::int64_t>(position))) return text;
    }
    if (auto text = node_value(node_column, src(position))) return text;
    return node_value(node_column, dst(position));
  }

  bool is_promoted(std::string_view name) const {
    return std::find(promoted_.begin(), promoted_.end(), name) != promoted_.end();
  }

  // The edge's own values, then the source node's, then the destination's, each name once.
  std::string attr_summary(std::uint64_t position) const {
    std::vector<std::string_view> listed;
    std::string text;
    // Adds name=value unless the name is promoted (it has its own column) or already listed, so an
    // edge value hides same-named node values; a value format_cell_value gives nothing for adds
    // nothing.
    const auto add = [&](std::string_view name, const arrow::Array& column, std::int64_t row) {
      if (is_promoted(name) || std::find(listed.begin(), listed.end(), name) != listed.end()) return;
      const auto value = format_cell_value(column, row);
      if (!value) return;
      if (!text.empty()) text += ", ";
      text += name;
      text += '=';
      text += *value;
      listed.push_back(name);
    };
    const auto add_node = [&](std::string_view id) {
      const auto row = graph_.id_to_row(id);
      if (!row) return;
      for (const NamedColumn& column : node_user_) add(column.name, *column.array, *row);
    };
    // Example: an edge weight=2 from a node name=A to a node name=B yields "weight=2, name=A"; B's
    // name is skipped as already listed.
    if (is_node(position)) {
      add_node(node_id(position));
    } else {
      for (const NamedColumn& column : edge_user_) add(column.name, *column.array, static_cast<std::int64_t>(position));
      add_node(src(position));
      add_node(dst(position));
    }
    return text.empty() ? "-" : text;
  }

  const Weftnet& graph_;
  std::span<const std::string> promoted_;
  std::uint64_t isolated_count_;
  // Isolated index k to node id, filled only by the resolve methods.
  absl::flat_hash_map<std::uint64_t, std::string_view> isolated_;
  // Null when the node table has no list-typed _label column.
  const arrow::ListArray* labels_;
  std::shared_ptr<arrow::StringArray> src_, dst_;
  std::vector<NamedColumn> edge_user_, node_user_;
  std::vector<std::shared_ptr<arrow::Array>> promoted_edge_, promoted_node_;
};

// True for "attrs", the fixed columns and promoted names; column_dtype passes no promoted names,
// so only the first two count there.
bool is_display_column(std::string_view name, std::span<const std::string> promoted) {
  return name == "attrs" || std::find(std::begin(kFixedColumns), std::end(kFixedColumns), name) != std::end(kFixedColumns) ||
         std::find(promoted.begin(), promoted.end(), name) != promoted.end();
}

/// The projection positions in display order: sorted by the bytes of their `sort_by` cell, ties
/// by position; nothing when the order is the projection's own.
std::optional<std::vector<std::uint64_t>> sorted_positions(RowProjector& projector, const DisplayOptions& options,
                                                          std::span<const std::string> promoted) {
  const std::uint64_t rows = projector.row_count();
  // A name that is no display column gives every row the empty key: the order stays.
  if (!options.sort_by || rows < 2 || !is_display_column(*options.sort_by, promoted)) return std::nullopt;
  // The keys cover node rows too, so every isolated id must be known before any cell is read.
  projector.resolve_all_isolated();
  std::vector<std::string> keys(rows);
  for (std::uint64_t position = 0; position < rows; ++position) keys[position] = projector.cell(position, *options.sort_by);
  std::vector<std::uint64_t> order(rows);
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  // For equal keys, stable_sort keeps ascending position; keys compare as std::string, i.e.
  // bytewise.
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) { return keys[a] < keys[b]; });
  return order;
}

}  // namespace

// Each spec is a name, a priority, a minimum width, a maximum width and a cut mode; layout_rows
// drops higher priorities first and never drops #, src, rel, dst or attrs.
std::vector<ColumnSpec> column_specs(std::span<const std::string> promoted) {
  std::vector<ColumnSpec> specs = {
      {"#", 0, 2, 6, TruncationMode::Right},          {"kind", 3, 4, 4, TruncationMode::Right},
      {"src", 0, 3, 18, TruncationMode::Right},       {"rel", 0, 3, 18, TruncationMode::Middle},
      {"dst", 0, 3, 18, TruncationMode::Right},       {"src_type", 2, 8, 14, TruncationMode::Right},
      {"dst_type", 2, 8, 14, TruncationMode::Right},
  };
  for (const std::string& name : promoted) {
    // Example: "timestamp" (9 bytes) gets min 9, "w" gets 6, a 20-byte name gets 16, so min never
    // exceeds max.
    const std::uint64_t min_width = std::min(std::max<std::uint64_t>(kPromotedMinWidth, name.size()), kPromotedMaxWidth);
    specs.push_back({name, 1, min_width, kPromotedMaxWidth, TruncationMode::Right});
  }
  specs.push_back({"attrs", 0, 12, 48, TruncationMode::AttrList});
  return specs;
}

std::vector<std::string> promoted_attrs(const Weftnet& graph, const DisplayOptions& options) {
  std::vector<std::string> promoted;
  const auto add = [&](std::string_view name) {
    // Keeps the first occurrence, so a well-known name already given in options.attrs is not added
    // again.
    if (std::find(promoted.begin(), promoted.end(), name) == promoted.end()) promoted.emplace_back(name);
  };
  for (const std::string& name : options.attrs) add(name);
  if (options.expand_attrs) {
    for (std::string_view name : kWellKnownAttrs) {
      if (graph.edges().column(name) || graph.nodes().column(name)) add(name);
    }
  }
  return promoted;
}

std::optional<std::string> node_type(const Weftnet& graph, std::string_view id) {
  const auto row = graph.id_to_row(id);
  const arrow::ListArray* labels = label_lists(graph);
  if (!row || !labels) return std::nullopt;
  return label_text(*labels, *row);
}

Result<std::vector<DisplayRow>> project_rows(const Weftnet& graph, std::span<const std::string> promoted) {
  RowProjector projector(graph, promoted);
  // Every row is read, so all isolated ids are resolved up front.
  projector.resolve_all_isolated();
  std::vector<DisplayRow> rows;
  rows.reserve(projector.row_count());
  for (std::uint64_t position = 0; position < projector.row_count(); ++position) rows.push_back(projector.row(position));
  return rows;
}

Result<DisplaySlice> display_slice(const Weftnet& graph, DisplayOptions options) {
  DisplaySlice slice;
  slice.summary = graph_summary(graph);
  const std::vector<std::string> promoted = promoted_attrs(graph, options);
  RowProjector projector(graph, promoted);
  // Sorting happens before the cut, so head and tail are taken in sorted order.
  const std::optional<std::vector<std::uint64_t>> order = sorted_positions(projector, options, promoted);
  const auto position_at = [&](std::uint64_t index) { return order ? (*order)[index] : index; };

  const std::uint64_t rows = projector.row_count();
  const auto [head, tail] = shown_counts(options.view, options.n, rows);
  // shown lists the head positions, then the tail positions; the first head entries go to
  // slice.head and the rest to slice.tail.
  std::vector<std::uint64_t> shown;
  for (std::uint64_t index = 0; index < head; ++index) shown.push_back(position_at(index));
  for (std::uint64_t index = rows - tail; index < rows; ++index) shown.push_back(position_at(index));
  // Resolves only the shown node rows; when sorting ran, all are already resolved.
  projector.resolve_isolated(shown);
  for (std::uint64_t index = 0; index < shown.size(); ++index) {
    (index < head ? slice.head : slice.tail).push_back(projector.row(shown[index]));
  }
  slice.omitted = rows - head - tail;

  // layout_rows may drop columns and cuts every kept cell to its column's width in place.
  slice.columns = layout_rows(options.width, column_specs(promoted), slice.head, slice.tail);
  // "Sorted" whenever sort_by is set, even when the name matched no column or fewer than two rows
  // left the order unchanged.
  slice.order = options.sort_by ? "Sorted" : "StableDerived";
  return slice;
}

std::string column_dtype(const Weftnet& graph, std::string_view name) {
  // The position column counts rows; the other display columns hold texts, and attributes report
  // their source column's Arrow type, the edge table first.
  if (name == "#") return "UInt64";
  if (is_display_column(name, {})) return "Utf8";
  if (const auto column = graph.edges().column(name)) return type_name(*column->type());
  if (const auto column = graph.nodes().column(name)) return type_name(*column->type());
  return "Utf8";
}

Result<GlimpseSummary> display_glimpse(const Weftnet& graph, DisplayOptions options) {
  options.view = DisplayView::Head;
  // The slice's cells are already cut to their widths, so glimpse values are the shown texts, and
  // only columns kept by the layout appear.
  QV_ASSIGN_OR_RETURN(const DisplaySlice slice, display_slice(graph, std::move(options)));
  GlimpseSummary glimpse;
  glimpse.rows = slice.head.size();
  for (const DisplayColumn& column : slice.columns) {
    GlimpseColumn entry{column.name, column_dtype(graph, column.name), {}};
    for (const DisplayRow& row : slice.head) {
      const auto cell = row.cells.find(column.name);
      if (cell != row.cells.end()) entry.values.push_back(cell->second);
    }
    glimpse.columns.push_back(std::move(entry));
  }
  return glimpse;
}

}  // namespace quivel::display
