#pragma once

// The texts of a node or edge table: row previews, glimpse, schema, info and describe, built
// straight from the table's record batch. Only the rows a preview or glimpse shows are rendered;
// a sort orders row positions with typed comparisons and renders texts only for the types that
// compare as text. Read-only; safe to call from several threads at once.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/base/result.h"
#include "core/table/fwd.h"
#include "display/model.h"

namespace quivel::display {

/// The sections of a describe report.
enum class DescribeMode : std::uint8_t { All, Types, Attrs, Structure };

/// The mode named exactly (case-sensitive) "all", "types", "attrs" or "structure", or nothing.
std::optional<DescribeMode> parse_describe_mode(std::string_view mode);
/// The message of a refused mode: "unsupported describe mode: {}; expected one of: ...".
std::string unsupported_describe_mode(std::string_view mode);

/// What a preview or glimpse of a table shows.
struct FrameView {
  DisplayView view = DisplayView::HeadTail;
  std::uint64_t n = 10;                   // rows; 0 is taken as 1
  std::optional<std::string> sort_by;     // column whose values order the rows
  bool descending = false;
  std::optional<std::uint64_t> width;     // line width; absent means no cut
};

/// The cell text of a preview: "-" for a null, else the value with line feeds as backslash-n.
std::string render_frame_cell(const arrow::Array& array, std::int64_t row);

/// Typed order of two cells: nulls lowest; booleans, signed and unsigned integers (UInt32,
/// UInt64) by value; floats by IEEE total order; Utf8 by bytes; every other type by the bytes of
/// its cell text. `descending` reverses the result.
std::weak_ordering compare_frame_cells(const arrow::Array& array, std::int64_t a, std::int64_t b, bool descending);

/// Row positions in preview order: as they are without `sort_by`, else sorted stably by that
/// column (ties by position, also descending). `ColumnNotFound` for a column the batch lacks.
Result<std::vector<std::uint64_t>> build_frame_row_order(const arrow::RecordBatch& batch,
                                                         const std::optional<std::string>& sort_by, bool descending);

/// Title, header, rule, the selected rows and "... {} rows omitted ...". Columns are as wide as
/// their longest shown text or name (no upper limit), capped by `width` when given.
Result<std::string> render_frame_preview(std::string_view title, const arrow::RecordBatch& batch, FrameView view);

/// The preview of a node table, titled "NodeFrame(rows=.., columns=.., order=..)".
Result<std::string> render_node_frame_view(const NodeFrame& frame, FrameView view);
/// The preview of an edge table, titled "EdgeFrame(rows=.., columns=.., nodes=.., order=..)".
Result<std::string> render_edge_frame_view(const EdgeFrame& frame, FrameView view);

/// The first `view.n` rows in order, one line per column with its type and values.
Result<std::string> render_frame_glimpse(std::string_view title, const arrow::RecordBatch& batch, FrameView view);

/// One line per field: name, type, "nullable"/"required" and "reserved"/"user".
std::string render_frame_schema(std::string_view title, const arrow::Schema& schema,
                                std::span<const std::string_view> reserved);

std::string node_frame_info(const NodeFrame& frame);
std::string edge_frame_info(const EdgeFrame& frame);

/// The attribute lines of one side of a describe report: "  {scope}: (none)", or "  {scope}" and
/// one line per column with its counts and samples.
void append_attribute_lines(std::string& out, std::string_view scope, const std::vector<AttributeStats>& stats);

/// The "Attributes" section of a table: one line per user column with counts and samples.
std::string render_frame_attr_describe(std::string_view scope, const arrow::RecordBatch& batch,
                                       std::span<const std::string_view> reserved);

std::string describe_node_frame(const NodeFrame& frame, DescribeMode mode);
std::string describe_edge_frame(const EdgeFrame& frame, DescribeMode mode);

}  // namespace quivel::display
