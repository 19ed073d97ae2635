/*
 * Writes a graph's node and edge tables as .wn text: serialise_graph emits every node line, then
 * every edge line, into one string. Each section finds its reserved columns by name and checks
 * their Arrow types. It then walks the rows in order, writing ids, labels and edge types bare
 * through append_name and user columns as a property list in braces. The first failing row stops
 * the write with its error, so a partly built string is never returned.
 */
#include "io/wn/writer.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"
#include "core/base/type_name.h"
#include "core/table/reserved_columns.h"
#include "core/table/table_shape.h"

namespace quivel::io {
namespace {

// The first byte must be an ASCII letter and the rest ASCII letters, digits or underscores. An
// empty name fails, and so does any byte of 0x80 or above.
bool is_identifier(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !letter(name.front())) return false;
  for (const char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

/// Appends `name` unquoted, which reads back only when it is an identifier of the grammar.
Result<void> append_name(std::string& out, std::string_view what, std::string_view name) {
  // The error quotes the name with append_debug_quoted, so unprintable content shows in the
  // message.
  if (!is_identifier(name)) {
    std::string quoted;
    append_debug_quoted(quoted, name);
    return WNError(WNError::UnsupportedOperation{".wn text cannot carry the " + std::string(what) + " " + quoted +
                                                 ": ids, labels, edge types and column names must be identifiers "
                                                 "(a letter, then letters, digits or _)"});
  }
  out += name;
  return {};
}

void append_quoted(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

/// A whole value keeps one fractional digit (3.0); any other value is its shortest round-trip
/// digits, never in exponent form.
void append_float(std::string& out, double value) {
  char buffer[400];  // the longest fixed form of a double, 5e-324, has 327 characters
  // Fixed notation keeps exponent form out. Without a precision argument, to_chars gives the
  // shortest digits that read back as the same double.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  QV_CHECK(ec == std::errc(), "fixed form of a finite double");
  out.append(buffer, end);
  // A whole value prints without a point (3 gives "3"), so ".0" is added for it to read back as a
  // float rather than an integer; 1e20 becomes "100000000000000000000.0".
  if (std::trunc(value) == value) out += ".0";
}

/// One user column with the reader of its values.
struct UserColumn {
  // The name points into the batch's schema and the array into its columns, so both are valid only
  // while the batch lives.
  std::string_view name;
  const arrow::Array* array;
};

// Dispatches on the Arrow type id and casts to the matching array class. Callers skip null rows
// before calling, so Value is read without a null check.
Result<void> append_value(std::string& out, const UserColumn& column, std::int64_t row) {
  const arrow::Array& array = *column.array;
  switch (array.type_id()) {
    case arrow::Type::BOOL:
      out += static_cast<const arrow::BooleanArray&>(array).Value(row) ? "true" : "false";
      return {};
    case arrow::Type::INT8: out += std::to_string(static_cast<const arrow::Int8Array&>(array).Value(row)); return {};
    case arrow::Type::INT16: out += std::to_string(static_cast<const arrow::Int16Array&>(array).Value(row)); return {};
    case arrow::Type::INT32: out += std::to_string(static_cast<const arrow::Int32Array&>(array).Value(row)); return {};
    case arrow::Type::INT64: out += std::to_string(static_cast<const arrow::Int64Array&>(array).Value(row)); return {};
    case arrow::Type::FLOAT:
    case arrow::Type::DOUBLE: {
      // FLOAT values widen to double, so a float column is written with the shortest digits of the
      // widened double.
      const double value = array.type_id() == arrow::Type::FLOAT
                               ? static_cast<double>(static_cast<const arrow::FloatArray&>(array).Value(row))
                               : static_cast<const arrow::DoubleArray&>(array).Value(row);
      if (!std::isfinite(value)) {
        return WNError(WNError::TypeMismatch{"column " + std::string(column.name) + " row " + std::to_string(row) +
                                             " holds " + message_float(value) + ", which .wn text cannot carry"});
      }
      append_float(out, value);
      return {};
    }
    case arrow::Type::STRING:
      append_quoted(out, static_cast<const arrow::StringArray&>(array).GetView(row));
      return {};
    case arrow::Type::LIST: {
      const auto& list = static_cast<const arrow::ListArray&>(array);
      // Only lists of Utf8 are written; any other list type falls through to the unsupported-type
      // error below.
      if (list.value_type()->id() != arrow::Type::STRING) break;
      const auto& items = static_cast<const arrow::StringArray&>(*list.values());
      out += '[';
      // The row's items lie between its offset and the next row's offset. Null items are written
      // as null, and items are separated by a comma and a space.
      for (std::int64_t item = list.value_offset(row); item < list.value_offset(row + 1); ++item) {
        if (item > list.value_offset(row)) out += ", ";
        if (items.IsNull(item)) {
          out += "null";
        } else {
          append_quoted(out, items.GetView(item));
        }
      }
      out += ']';
      return {};
    }
    default: break;
  }
  return WNError(WNError::TypeMismatch{"unsupported column type for .wn serialisation: " + type_name(*array.type())});
}

/// " { a: 1, b: \"x\" }" for the row's non-null values, nothing when all are null.
Result<void> append_props(std::string& out, const std::vector<UserColumn>& columns, std::int64_t row) {
  // After the first non-null value, first changes the opening brace into a separator, so a row
  // whose values are all null writes nothing.
  bool first = true;
  for (const UserColumn& column : columns) {
    if (column.array->IsNull(row)) continue;
    out += first ? " { " : ", ";
    first = false;
    QV_TRY(append_name(out, "column name", column.name));
    out += ": ";
    QV_TRY(append_value(out, column, row));
  }
  if (!first) out += " }";
  return {};
}

template <std::size_t N>
std::vector<UserColumn> user_columns(const arrow::RecordBatch& batch, const std::array<std::string_view, N>& reserved) {
  std::vector<UserColumn> columns;
  for (int i = 0; i < batch.num_columns(); ++i) {
    const std::string& name = batch.schema()->field(i)->name();
    if (!is_one_of(name, reserved)) columns.push_back({name, batch.column(i).get()});
  }
  return columns;
}

/// The reserved Utf8 column `name`, or `ColumnNotFound` when it is missing or of another type.
Result<const arrow::StringArray*> reserved_strings(const arrow::RecordBatch& batch, std::string_view name) {
  const std::shared_ptr<arrow::Array> column = first_column(batch, name);
  if (column == nullptr || column->type_id() != arrow::Type::STRING) {
    return WNError(WNError::ColumnNotFound{std::string(name)});
  }
  return static_cast<const arrow::StringArray*>(column.get());
}

Result<std::int64_t> read_direction(const arrow::Array& column, std::int64_t row) {
  if (column.type_id() == arrow::Type::INT8) return static_cast<const arrow::Int8Array&>(column).Value(row);
  if (column.type_id() == arrow::Type::INT64) return static_cast<const arrow::Int64Array&>(column).Value(row);
  return WNError(WNError::TypeMismatch{"direction column has unexpected type " + type_name(*column.type())});
}

Result<void> append_nodes(std::string& out, const arrow::RecordBatch& nodes) {
  QV_ASSIGN_OR_RETURN(const arrow::StringArray* ids, reserved_strings(nodes, "_id"));
  const std::shared_ptr<arrow::Array> label_column = first_column(nodes, "_label");
  // _label must be a list of Utf8; any other shape is reported as ColumnNotFound.
  if (label_column == nullptr || label_column->type_id() != arrow::Type::LIST ||
      static_cast<const arrow::ListArray&>(*label_column).value_type()->id() != arrow::Type::STRING) {
    return WNError(WNError::ColumnNotFound{"_label"});
  }
  const auto& labels = static_cast<const arrow::ListArray&>(*label_column);
  const auto& label_items = static_cast<const arrow::StringArray&>(*labels.values());
  const std::vector<UserColumn> columns = user_columns(nodes, kReservedNodeColumns);
  for (std::int64_t row = 0; row < nodes.num_rows(); ++row) {
    out += '(';
    QV_TRY(append_name(out, "node id", ids->GetView(row)));
    bool first_label = true;
    // Null labels are skipped. The first written label follows ": " and later ones follow "|", so
    // labels [A, null, B] on id n1 give "(n1: A|B".
    for (std::int64_t item = labels.value_offset(row); item < labels.value_offset(row + 1); ++item) {
      if (label_items.IsNull(item)) continue;
      out += first_label ? ": " : "|";
      first_label = false;
      QV_TRY(append_name(out, "label", label_items.GetView(item)));
    }
    QV_TRY(append_props(out, columns, row));
    out += ")\n";
  }
  // The blank line separates nodes from edges and is left out when there are no nodes, so an empty
  // graph gives empty text.
  if (nodes.num_rows() > 0) out += '\n';
  return {};
}

Result<void> append_edges(std::string& out, const arrow::RecordBatch& edges) {
  QV_ASSIGN_OR_RETURN(const arrow::StringArray* sources, reserved_strings(edges, "_src"));
  QV_ASSIGN_OR_RETURN(const arrow::StringArray* targets, reserved_strings(edges, "_dst"));
  QV_ASSIGN_OR_RETURN(const arrow::StringArray* types, reserved_strings(edges, "_type"));
  const std::shared_ptr<arrow::Array> directions = first_column(edges, "_direction");
  // _direction is fetched without a type check; read_direction checks its type on each row.
  if (directions == nullptr) return WNError(WNError::ColumnNotFound{"_direction"});
  const std::vector<UserColumn> columns = user_columns(edges, kReservedEdgeColumns);
  // Opening and closing arrow by direction code; code 1 draws the arrow from the right.
  constexpr std::string_view kOpen[] = {"-[", "<-[", "<-[", "--["};
  constexpr std::string_view kClose[] = {"]->", "]-", "]->", "]--"};
  for (std::int64_t row = 0; row < edges.num_rows(); ++row) {
    QV_ASSIGN_OR_RETURN(const std::int64_t code, read_direction(*directions, row));
    // The range check keeps the index into kOpen and kClose in bounds.
    if (code < 0 || code > 3) return WNError(WNError::InvalidDirection{code});
    // For src a, dst b and type R: code 0 gives "a -[R]-> b", code 1 swaps the ends to give "b
    // <-[R]- a", code 2 gives "a <-[R]-> b" and code 3 gives "a --[R]-- b".
    const std::string_view left = code == 1 ? targets->GetView(row) : sources->GetView(row);
    const std::string_view right = code == 1 ? sources->GetView(row) : targets->GetView(row);
    QV_TRY(append_name(out, "node id", left));
    out += ' ';
    out += kOpen[code];
    QV_TRY(append_name(out, "edge type", types->GetView(row)));
    out += kClose[code];
    out += ' ';
    QV_TRY(append_name(out, "node id", right));
    QV_TRY(append_props(out, columns, row));
    out += '\n';
  }
  return {};
}

}  // namespace

// Nodes are written before edges; the first error from either section is returned in place of any
// text.
Result<std::string> serialise_graph(const Weftnet& graph) {
  std::string out;
  QV_TRY(append_nodes(out, *graph.nodes().batch()));
  QV_TRY(append_edges(out, *graph.edges().batch()));
  return out;
}

}  // namespace quivel::io
