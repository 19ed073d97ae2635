/*
 * Renders node and edge frames, held as Arrow record batches, as text: previews, glimpses,
 * schemas, info lists and describe reports. A preview asks shown_counts how many head and tail
 * rows to show. ranked_rows turns those ranks into row positions, going through
 * build_frame_row_order when a sort column is set. Column widths come from the header and the
 * shown cells only, capped when the view gives a width. Every cell goes through render_frame_cell,
 * so a null shows "-" and line feeds stay escaped.
 */
#include "display/frame_text.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/type_name.h"
#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"
#include "core/table/reserved_columns.h"
#include "core/table/table_shape.h"
#include "display/cell_text.h"
#include "display/profile.h"

namespace quivel::display {
namespace {

// Each capped column keeps at least four characters, three of text plus the ellipsis, however
// narrow the view.
constexpr std::uint64_t kMinCappedWidth = 4;
// The smallest cut for a glimpse value, used when a third of the view width would be smaller.
constexpr std::uint64_t kMinGlimpseWidth = 8;

std::string_view order_label(const FrameView& view) {
  // With no sort column, rows appear in their stored order.
  if (!view.sort_by) return "Stable";
  return view.descending ? "SortedDesc" : "SortedAsc";
}

/// IEEE total order as a signed integer: negative values have every bit but the sign flipped.
template <class Float, class Bits>
Bits total_order_key(Float value) {
  const auto bits = std::bit_cast<Bits>(value);
  using Unsigned = std::make_unsigned_t<Bits>;
  // Shifting the signed bits right by the top bit's position gives all ones for a negative value
  // and zero otherwise; made unsigned and shifted once more, that becomes every bit except the
  // sign. So positive values keep their bits, while -0.0 becomes -1 and sorts below +0.0 at 0,
  // -2.0 sorts below -1.0, and a NaN sorts past the infinity of its own sign.
  return bits ^ static_cast<Bits>(static_cast<Unsigned>(bits >> (sizeof(Bits) * 8 - 1)) >> 1);
}

// GetView yields a number, bool or string_view whose <=> is strong and converts to weak_ordering;
// strings compare byte by byte.
template <class ArrayType>
std::weak_ordering compare_values(const arrow::Array& array, std::int64_t a, std::int64_t b) {
  const auto& typed = static_cast<const ArrayType&>(array);
  return typed.GetView(a) <=> typed.GetView(b);
}

template <class ArrayType, class Bits>
std::weak_ordering compare_floats(const arrow::Array& array, std::int64_t a, std::int64_t b) {
  const auto& typed = static_cast<const ArrayType&>(array);
  return total_order_key<decltype(typed.Value(a)), Bits>(typed.Value(a)) <=>
         total_order_key<decltype(typed.Value(b)), Bits>(typed.Value(b));
}

/// Whether `type` has a comparison of its own rather than by cell text.
bool compares_typed(arrow::Type::type type) {
  using arrow::Type;
  // Any type not listed here is sorted by its rendered cell text.
  switch (type) {
    case Type::BOOL: case Type::INT8: case Type::INT16: case Type::INT32: case Type::INT64:
    case Type::UINT32: case Type::UINT64: case Type::FLOAT: case Type::DOUBLE: case Type::STRING:
      return true;
    default:
      return false;
  }
}

/// Typed comparison of two non-null cells of a type that `compares_typed` accepts.
std::weak_ordering compare_typed(const arrow::Array& array, std::int64_t a, std::int64_t b) {
  using arrow::Type;
  switch (array.type_id()) {
    case Type::BOOL: return compare_values<arrow::BooleanArray>(array, a, b);
    case Type::INT8: return compare_values<arrow::Int8Array>(array, a, b);
    case Type::INT16: return compare_values<arrow::Int16Array>(array, a, b);
    case Type::INT32: return compare_values<arrow::Int32Array>(array, a, b);
    case Type::INT64: return compare_values<arrow::Int64Array>(array, a, b);
    case Type::UINT32: return compare_values<arrow::UInt32Array>(array, a, b);
    case Type::UINT64: return compare_values<arrow::UInt64Array>(array, a, b);
    case Type::FLOAT: return compare_floats<arrow::FloatArray, std::int32_t>(array, a, b);
    case Type::DOUBLE: return compare_floats<arrow::DoubleArray, std::int64_t>(array, a, b);
    case Type::STRING: return compare_values<arrow::StringArray>(array, a, b);
    // Reached only for a type that compares_typed rejects; both callers check compares_typed
    // before calling.
    default: return std::weak_ordering::equivalent;
  }
}

/// Nulls are the lowest values and equal to each other; two values compare by `compare()`.
template <class Compare>
std::weak_ordering nulls_lowest(bool a_null, bool b_null, Compare compare) {
  // Uses b_null <=> a_null: when a is null and b is not, false <=> true is less, so a sorts first.
  // Two nulls are equal.
  if (a_null || b_null) return b_null <=> a_null;
  return compare();
}

std::weak_ordering apply_direction(std::weak_ordering order, bool descending) {
  // 0 <=> order swaps less and greater and keeps equivalent. The null rule is swapped too, so
  // nulls come first in a descending sort.
  return descending ? 0 <=> order : order;
}

std::uint64_t capped_width(std::uint64_t width, std::uint64_t columns) {
  const std::uint64_t m = std::max<std::uint64_t>(columns, 1);
  const std::uint64_t room = width > m ? width - m : 0;
  // Each column also takes one separator space. Width 80 over 5 columns leaves 75, so each column
  // gets 15; width 10 over 5 columns leaves 5, which gives 1 and is raised to 4. Zero columns
  // count as one, so the division always has a divisor.
  return std::max(kMinCappedWidth, room / m);
}

void push_frame_row(std::string& out, const arrow::RecordBatch& batch, std::uint64_t row,
                    std::span<const std::uint64_t> widths) {
  // Only columns that have a width are drawn, so a shorter widths list leaves the last columns
  // out.
  const std::size_t columns = std::min<std::size_t>(static_cast<std::size_t>(batch.num_columns()), widths.size());
  for (std::size_t index = 0; index < columns; ++index) {
    const std::string text = render_frame_cell(*batch.column(static_cast<int>(index)), static_cast<std::int64_t>(row));
    // Each cell is cut to the width and then padded back to it, so every cell of a column spans
    // the same number of characters. A space follows every cell, the last one included.
    append_padded(out, ellipsis_right(text, widths[index]), widths[index]);
    out += ' ';
  }
  out += '\n';
}

std::string frame_types(const arrow::RecordBatch& batch, std::string_view list_line) {
  std::string out = "Types\n";
  out += list_line;
  out += "  fields\n";
  for (const auto& field : batch.schema()->fields()) {
    out += "    ";
    // Names are padded to 14 characters; a longer name is kept whole and pushes its type to the
    // right.
    append_padded(out, field->name(), 14);
    out += ' ';
    out += type_name(*field->type());
    out += '\n';
  }
  return out;
}

std::vector<std::string> sorted_types(const EdgeFrame& frame) {
  std::vector<std::string> types;
  // Copied and sorted so the listing does not depend on the order in which edge_types returns the
  // types.
  for (std::string_view type : frame.edge_types()) types.emplace_back(type);
  std::sort(types.begin(), types.end());
  return types;
}

/// The row positions at the ranks [0, head) and [rows - tail, rows) of the preview order; the
/// whole order is built only when a sort asks for it.
Result<std::vector<std::uint64_t>> ranked_rows(const arrow::RecordBatch& batch, const FrameView& view,
                                               std::uint64_t head, std::uint64_t tail) {
  const std::uint64_t rows = static_cast<std::uint64_t>(batch.num_rows());
  std::vector<std::uint64_t> shown;
  if (!view.sort_by) {
    for (std::uint64_t rank = 0; rank < head; ++rank) shown.push_back(rank);
    // Without a sort, a rank is the row position, so no order vector is built. head and tail are
    // expected to sum to at most rows.
    for (std::uint64_t rank = rows - tail; rank < rows; ++rank) shown.push_back(rank);
    return shown;
  }
  QV_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> order, build_frame_row_order(batch, view.sort_by, view.descending));
  // Keeps the first head and the last tail positions of the full order.
  shown.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(head));
  shown.insert(shown.end(), order.end() - static_cast<std::ptrdiff_t>(tail), order.end());
  return shown;
}

/// What a describe report says of one kind of table besides its fields and attributes.
struct FrameDescription {
  // The scope passed to the attribute report, such as node or edge.
  std::string_view scope;
  std::span<const std::string_view> reserved;
  std::string types_lines;      // under "Types", before the fields
  std::string structure_lines;  // under "Structure", after rows and columns
};

std::string describe_frame(const arrow::RecordBatch& batch, DescribeMode mode, const FrameDescription& description) {
  switch (mode) {
    case DescribeMode::Types: return frame_types(batch, description.types_lines);
    case DescribeMode::Attrs: return render_frame_attr_describe(description.scope, batch, description.reserved);
    case DescribeMode::Structure:
      // structure_lines follow the row and column counts and must end in a line feed themselves.
      return "Structure\n  rows: " + std::to_string(batch.num_rows()) +
             "\n  columns: " + std::to_string(batch.num_columns()) + "\n" + description.structure_lines;
    case DescribeMode::All: break;
  }
  // All builds each section with one recursive call and joins them. Each section ends in a line
  // feed, so the added "\n" leaves a blank line between sections.
  return describe_frame(batch, DescribeMode::Types, description) + "\n" +
         describe_frame(batch, DescribeMode::Attrs, description) + "\n" +
         describe_frame(batch, DescribeMode::Structure, description);
}

}  // namespace

std::optional<DescribeMode> parse_describe_mode(std::string_view mode) {
  // Names match exactly and are case-sensitive. Any other text gives nullopt, which the caller can
  // report with unsupported_describe_mode.
  if (mode == "all") return DescribeMode::All;
  if (mode == "types") return DescribeMode::Types;
  if (mode == "attrs") return DescribeMode::Attrs;
  if (mode == "structure") return DescribeMode::Structure;
  return std::nullopt;
}

std::string unsupported_describe_mode(std::string_view mode) {
  return "unsupported describe mode: " + std::string(mode) + "; expected one of: all, types, attrs, structure";
}

std::string render_frame_cell(const arrow::Array& array, std::int64_t row) {
  // Preview and glimpse cells show "-" for a null.
  return format_cell_value(array, row).value_or("-");
}

std::weak_ordering compare_frame_cells(const arrow::Array& array, std::int64_t a, std::int64_t b, bool descending) {
  // Nulls are settled before any cell is read. Typed columns then compare values, and the rest
  // compare rendered text, rendering both cells on every call.
  const auto order = nulls_lowest(array.IsNull(a), array.IsNull(b), [&] {
    return compares_typed(array.type_id()) ? compare_typed(array, a, b)
                                           : std::weak_ordering(render_frame_cell(array, a) <=> render_frame_cell(array, b));
  });
  return apply_direction(order, descending);
}

Result<std::vector<std::uint64_t>> build_frame_row_order(const arrow::RecordBatch& batch,
                                                         const std::optional<std::string>& sort_by, bool descending) {
  std::vector<std::uint64_t> order(static_cast<std::size_t>(batch.num_rows()));
  // Starts as 0..rows-1, which is also the result when no sort column is given.
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  if (!sort_by) return order;
  const auto column = first_column(batch, *sort_by);
  // A sort column that is absent from the batch fails the whole render with ColumnNotFound.
  if (!column) return WNError(WNError::ColumnNotFound{*sort_by});
  const arrow::Array& array = *column;
  if (compares_typed(array.type_id())) {
    // stable_sort keeps equal cells, nulls among them, in their stored row order; the comparator
    // returns true only for strictly less.
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
      return compare_frame_cells(array, static_cast<std::int64_t>(a), static_cast<std::int64_t>(b), descending) < 0;
    });
    return order;
  }
  // Types compared by text render each cell once, not once per comparison.
  std::vector<std::optional<std::string>> texts(order.size());
  // texts is indexed by row position while the sort moves positions, so each cell is rendered once
  // rather than once per comparison. A null stays nullopt.
  for (std::uint64_t row = 0; row < order.size(); ++row) texts[row] = format_cell_value(array, static_cast<std::int64_t>(row));
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
    const auto& left = texts[a];
    const auto& right = texts[b];
    // Uses the same null rule and direction as compare_frame_cells, with texts compared byte by
    // byte.
    const auto order = nulls_lowest(!left, !right, [&] { return std::weak_ordering(*left <=> *right); });
    return apply_direction(order, descending) < 0;
  });
  return order;
}

Result<std::string> render_frame_preview(std::string_view title, const arrow::RecordBatch& batch, FrameView view) {
  // An n below 1 is raised to 1, so a preview always asks for at least one row.
  const std::uint64_t n = std::max<std::uint64_t>(view.n, 1);
  const std::uint64_t rows = static_cast<std::uint64_t>(batch.num_rows());
  const auto [head, tail] = shown_counts(view.view, n, rows);
  QV_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> shown, ranked_rows(batch, view, head, tail));

  const int columns = batch.num_columns();
  std::vector<std::uint64_t> widths;
  for (int index = 0; index < columns; ++index) {
    // A column is as wide as its name or its widest shown cell, counted in characters; rows that
    // are not shown never widen it.
    std::uint64_t width = char_count(batch.schema()->field(index)->name());
    for (std::uint64_t row : shown) {
      width = std::max(width, char_count(render_frame_cell(*batch.column(index), static_cast<std::int64_t>(row))));
    }
    // When the view gives a width, the per-column cap applies to the header and the cells alike.
    if (view.width) width = std::min(width, capped_width(*view.width, static_cast<std::uint64_t>(columns)));
    widths.push_back(width);
  }

  std::string out(title);
  out += '\n';
  for (int index = 0; index < columns; ++index) {
    // Names are cut like cells, so a capped column's name may end in an ellipsis.
    append_padded(out, ellipsis_right(batch.schema()->field(index)->name(), widths[index]), widths[index]);
    out += ' ';
  }
  out += '\n';
  for (std::uint64_t width : widths) {
    // Draws a dashed rule as wide as each column, separated like the cells.
    out.append(width, '-');
    out += ' ';
  }
  out += '\n';
  // shown holds the head rows first and then the tail rows, so its first head entries are printed
  // above the omitted line.
  for (std::uint64_t index = 0; index < head; ++index) push_frame_row(out, batch, shown[index], widths);
  // With rows 100, head 5 and tail 5, the line reports 90 rows omitted. Nothing is printed when
  // head and tail cover every row.
  if (const std::uint64_t omitted = rows - head - tail; omitted > 0) {
    out += "... " + std::to_string(omitted) + " rows omitted ...\n";
  }
  for (std::uint64_t index = head; index < shown.size(); ++index) push_frame_row(out, batch, shown[index], widths);
  return out;
}

Result<std::string> render_node_frame_view(const NodeFrame& frame, FrameView view) {
  // The title reads, for example, NodeFrame(rows=3, columns=2, order=SortedAsc).
  const std::string title = "NodeFrame(rows=" + std::to_string(frame.num_rows()) +
                            ", columns=" + std::to_string(frame.batch()->num_columns()) + ", order=" +
                            std::string(order_label(view)) + ")";
  return render_frame_preview(title, *frame.batch(), std::move(view));
}

Result<std::string> render_edge_frame_view(const EdgeFrame& frame, FrameView view) {
  const std::string title = "EdgeFrame(rows=" + std::to_string(frame.num_rows()) +
                            ", columns=" + std::to_string(frame.batch()->num_columns()) +
                            ", nodes=" + std::to_string(frame.node_count()) + ", order=" +
                            std::string(order_label(view)) + ")";
  return render_frame_preview(title, *frame.batch(), std::move(view));
}

Result<std::string> render_frame_glimpse(std::string_view title, const arrow::RecordBatch& batch, FrameView view) {
  // sampled is n clamped to 1..rows, so an empty batch samples 0 rows and every column lists "-".
  const std::uint64_t sampled =
      std::min<std::uint64_t>(std::max<std::uint64_t>(view.n, 1), static_cast<std::uint64_t>(batch.num_rows()));
  // Only head ranks are needed, so tail is 0; with a sort, the full order is still built.
  QV_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> order, ranked_rows(batch, view, sampled, 0));
  std::string out = std::string(title) + " glimpse (rows sampled: " + std::to_string(sampled) + ")\n";
  for (int index = 0; index < batch.num_columns(); ++index) {
    const auto& field = *batch.schema()->field(index);
    std::vector<std::string> values;
    for (std::uint64_t rank = 0; rank < sampled; ++rank) {
      std::string text = render_frame_cell(*batch.column(index), static_cast<std::int64_t>(order[rank]));
      // A view width cuts each sample to a third of that width, and to no fewer than 8 characters:
      // width 60 gives 20, and width 12 gives 8.
      if (view.width) text = ellipsis_right(text, std::max(kMinGlimpseWidth, *view.width / 3));
      values.push_back(std::move(text));
    }
    out += "  ";
    append_padded(out, field.name(), 12);
    out += ' ';
    append_padded(out, type_name(*field.type()), 18);
    out += ' ';
    // Samples are joined by " | " after the name, padded to 12, and the type, padded to 18.
    out += value_list(values);
    out += '\n';
  }
  return out;
}

std::string render_frame_schema(std::string_view title, const arrow::Schema& schema,
                                std::span<const std::string_view> reserved) {
  std::string out = std::string(title) + " schema\n";
  for (const auto& field : schema.fields()) {
    out += "  ";
    append_padded(out, field->name(), 14);
    out += ' ';
    append_padded(out, type_name(*field->type()), 24);
    out += ' ';
    append_padded(out, field->nullable() ? "nullable" : "required", 8);
    out += ' ';
    // A field is reserved when its name equals one of the reserved names; every other field is a
    // user field.
    out += std::find(reserved.begin(), reserved.end(), field->name()) != reserved.end() ? "reserved" : "user";
    out += '\n';
  }
  return out;
}

std::string node_frame_info(const NodeFrame& frame) {
  const arrow::RecordBatch& batch = *frame.batch();
  // The reserved columns line lists the fixed reserved names, whether or not the batch holds them.
  return "NodeFrame info\n  rows: " + std::to_string(batch.num_rows()) +
         "\n  columns: " + std::to_string(batch.num_columns()) +
         "\n  reserved columns: " + name_list(kReservedNodeColumns) +
         "\n  labels: " + name_list(collect_node_labels(batch)) +
         "\n  user columns: " + name_list(user_column_names(*batch.schema(), kReservedNodeColumns)) + "\n";
}

std::string edge_frame_info(const EdgeFrame& frame) {
  const arrow::RecordBatch& batch = *frame.batch();
  return "EdgeFrame info\n  rows: " + std::to_string(batch.num_rows()) +
         "\n  columns: " + std::to_string(batch.num_columns()) +
         "\n  unique node ids: " + std::to_string(frame.node_count()) +
         "\n  edge types: " + name_list(sorted_types(frame)) +
         "\n  user columns: " + name_list(user_column_names(*batch.schema(), kReservedEdgeColumns)) + "\n";
}

void append_attribute_lines(std::string& out, std::string_view scope, const std::vector<AttributeStats>& stats) {
  out += "  ";
  out += scope;
  // An empty statistics list still prints the scope line, with (none) on it.
  if (stats.empty()) {
    out += ": (none)\n";
    return;
  }
  out += '\n';
  for (const AttributeStats& column : stats) {
    out += "    ";
    append_padded(out, column.name, 18);
    out += ' ';
    append_padded(out, column.dtype, 16);
    out += " non-null=" + std::to_string(column.non_null) + " null=" + std::to_string(column.nulls) +
           " distinct=" + std::to_string(column.distinct) + " samples=" + value_list(column.samples) + "\n";
  }
}

std::string render_frame_attr_describe(std::string_view scope, const arrow::RecordBatch& batch,
                                       std::span<const std::string_view> reserved) {
  std::string out = "Attributes\n";
  append_attribute_lines(out, scope, attr_stats(scope, batch, reserved, LineFeeds::Escape));
  return out;
}

std::string describe_node_frame(const NodeFrame& frame, DescribeMode mode) {
  // Labels are collected once and feed both the Types and the Structure lines.
  const auto labels = collect_node_labels(*frame.batch());
  return describe_frame(*frame.batch(), mode,
                        {"node", kReservedNodeColumns, "  labels: " + name_list(labels) + "\n",
                         "  distinct labels: " + std::to_string(labels.size()) + "\n"});
}

std::string describe_edge_frame(const EdgeFrame& frame, DescribeMode mode) {
  // All the section texts are built before mode is checked, including those the mode does not
  // print.
  return describe_frame(*frame.batch(), mode,
                        {"edge", kReservedEdgeColumns, "  edge types: " + name_list(sorted_types(frame)) + "\n",
                         "  unique node ids: " + std::to_string(frame.node_count()) +
                             "\n  edge type count: " + std::to_string(frame.edge_types().size()) + "\n"});
}

}  // namespace quivel::display
