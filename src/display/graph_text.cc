/*
 * Lays out a graph's display models as plain, column-aligned text. The renderers only pad and join
 * fields of models that were already built: a slice, info, schema, glimpse, attribute stats or
 * structure stats. The functions that take a Weftnet first build the matching model with
 * display_slice, display_glimpse, schema_summary, attr_stats_summary or structure_stats, then pass
 * it to its renderer. Building errors propagate as Result, except in graph_repr, which folds them
 * into the text.
 */
#include "display/graph_text.h"

#include <algorithm>

#include "core/graph/weftnet.h"
#include "display/cell_text.h"
#include "display/profile.h"
#include "display/projection.h"
#include "display/structure_stats.h"

namespace quivel::display {
namespace {

/// A column's width: its fitted width, or its name's byte length when that is more.
std::uint64_t column_width(const DisplayColumn& column) { return std::max<std::uint64_t>(column.width, column.name.size()); }

// Cells are looked up by column name; a column absent from the row's map still gets an empty,
// padded cell, so later columns stay aligned. Every cell, the last included, is followed by a
// space.
void push_display_row(std::string& out, const DisplayRow& row, std::span<const DisplayColumn> columns) {
  for (const DisplayColumn& column : columns) {
    const auto cell = row.cells.find(column.name);
    append_padded(out, cell == row.cells.end() ? std::string_view() : std::string_view(cell->second),
                  column_width(column));
    out += ' ';
  }
  out += '\n';
}

// Fixed widths rather than fitted ones: 14 for the name, 18 for the type and 8 for the
// nullability. The reserved/user flag comes last and is not padded.
void append_field_lines(std::string& out, const std::vector<SchemaFieldSummary>& fields) {
  for (const SchemaFieldSummary& field : fields) {
    out += "  ";
    append_padded(out, field.name, 14);
    out += ' ';
    append_padded(out, field.dtype, 18);
    out += ' ';
    append_padded(out, field.nullable ? "nullable" : "required", 8);
    out += ' ';
    out += field.reserved ? "reserved" : "user";
    out += '\n';
  }
}

std::string_view declared_text(bool declared) { return declared ? "declared" : "observed"; }

}  // namespace

// Header, rule and rows all use column_width, so they line up. For example, a column "src" fitted
// to width 2 is widened to 3, giving "src " in the header and "--- " in the rule. The omission
// line appears only when some rows were left out, so a slice whose rows all fit shows head rows
// alone.
std::string render_display_slice(const DisplaySlice& slice) {
  const GraphSummary& summary = slice.summary;
  std::string out = "Weftnet(rows=" + std::to_string(summary.rows) + ", nodes=" + std::to_string(summary.nodes) +
                    ", edges=" + std::to_string(summary.edges) + ", isolated=" + std::to_string(summary.isolated) +
                    ", order=" + slice.order + ")\n";
  for (const DisplayColumn& column : slice.columns) {
    append_padded(out, column.name, column_width(column));
    out += ' ';
  }
  out += '\n';
  for (const DisplayColumn& column : slice.columns) {
    out.append(column_width(column), '-');
    out += ' ';
  }
  out += '\n';
  for (const DisplayRow& row : slice.head) push_display_row(out, row, slice.columns);
  if (slice.omitted > 0) out += "... " + std::to_string(slice.omitted) + " rows omitted ...\n";
  for (const DisplayRow& row : slice.tail) push_display_row(out, row, slice.columns);
  return out;
}

Result<std::string> render_graph_view(const Weftnet& graph, DisplayOptions options) {
  // A request for 0 rows is raised to 1 before slicing; options is taken by value, so the caller's
  // copy is unchanged.
  options.n = std::max<std::uint64_t>(options.n, 1);
  QV_ASSIGN_OR_RETURN(const DisplaySlice slice, display_slice(graph, std::move(options)));
  return render_display_slice(slice);
}

// Fixed request: 10 rows, head and tail, at the default width, whatever the caller's display
// settings are.
std::string graph_repr(const Weftnet& graph) {
  DisplayOptions options;
  options.n = 10;
  options.view = DisplayView::HeadTail;
  options.width = kDefaultWidth;
  return repr_of_slice(display_slice(graph, std::move(options)));
}

std::string repr_of_slice(const Result<DisplaySlice>& slice) {
  // The slice error is kept as text inside the representation instead of being returned, so
  // printing a graph never fails.
  if (!slice.ok()) return "Weftnet(<display error: " + slice.error().message() + ">)";
  return render_display_slice(*slice);
}

std::string render_graph_info(const GraphInfo& info) {
  const GraphSummary& summary = info.summary;
  return "Graph info\n  nodes: " + std::to_string(summary.nodes) + "\n  edges: " + std::to_string(summary.edges) +
         "\n  isolated nodes: " + std::to_string(summary.isolated) + "\n  directedness: " + summary.direction +
         "\n  self loops: " + std::to_string(info.self_loops) +
         "\n  multi-edge keys: " + std::to_string(info.multi_edge_keys) +
         "\n  schema: " + std::string(declared_text(info.schema_declared)) +
         "\n\nNode labels: " + name_list(info.node_labels) + "\nEdge types: " + name_list(info.edge_types) +
         "\nNode attrs: " + name_list(info.node_attrs) + "\nEdge attrs: " + name_list(info.edge_attrs) + "\n";
}

std::string render_graph_schema(const SchemaSummary& schema) {
  std::string out = "Schema (" + std::string(declared_text(schema.schema_declared)) + ")\nNode labels: " +
                    name_list(schema.node_labels) + "\nEdge types: " + name_list(schema.edge_types) +
                    "\n\nNode fields\n";
  append_field_lines(out, schema.node_fields);
  out += "\nEdge fields\n";
  append_field_lines(out, schema.edge_fields);
  return out;
}

std::string render_glimpse(const GlimpseSummary& glimpse) {
  std::string out = "Glimpse (rows sampled: " + std::to_string(glimpse.rows) + ")\n";
  for (const GlimpseColumn& column : glimpse.columns) {
    out += "  ";
    append_padded(out, column.name, 12);
    out += ' ';
    append_padded(out, column.dtype, 18);
    out += ' ';
    out += value_list(column.values);
    out += '\n';
  }
  return out;
}

std::string render_describe_attrs(const AttrStatsSummary& stats) {
  std::string out = "Attributes\n";
  append_attribute_lines(out, "node", stats.node);
  append_attribute_lines(out, "edge", stats.edge);
  return out;
}

std::string render_structure(const StructureStats& stats) {
  // Density keeps 4 decimals and the degree figures 2. The component share is a fraction scaled to
  // a percentage, so 0.8731 prints as "87.31%".
  return "Structure\n  density: " + fixed_decimals(stats.density, 4) +
         "\n  average out-degree: " + fixed_decimals(stats.mean_out_degree, 2) +
         "\n  average in-degree: " + fixed_decimals(stats.mean_in_degree, 2) +
         "\n  median degree: " + fixed_decimals(stats.median_degree, 2) +
         "\n  max degree: " + std::to_string(stats.max_degree) +
         "\n  connected components: " + std::to_string(stats.components) +
         "\n  largest component share: " + fixed_decimals(stats.largest_component_share * 100, 2) + "%\n";
}

Result<std::string> render_graph_glimpse(const Weftnet& graph, DisplayOptions options) {
  options.n = std::max<std::uint64_t>(options.n, 1);
  QV_ASSIGN_OR_RETURN(const GlimpseSummary glimpse, display_glimpse(graph, std::move(options)));
  return render_glimpse(glimpse);
}

// The single-section modes return their section directly. All falls through the switch and builds
// the three sections by recursion in a fixed order: types, attributes, structure.
Result<std::string> describe_graph(const Weftnet& graph, DescribeMode mode) {
  switch (mode) {
    case DescribeMode::Types: {
      const SchemaSummary schema = schema_summary(graph);
      return "Types\n  node labels: " + name_list(schema.node_labels) + "\n  edge types: " +
             name_list(schema.edge_types) + "\n";
    }
    case DescribeMode::Attrs: return render_describe_attrs(attr_stats_summary(graph));
    case DescribeMode::Structure: {
      // Structure is the only section that can fail; in All mode its error aborts the whole
      // report.
      QV_ASSIGN_OR_RETURN(const StructureStats stats, structure_stats(graph));
      return render_structure(stats);
    }
    case DescribeMode::All: break;
  }
  QV_ASSIGN_OR_RETURN(const std::string types, describe_graph(graph, DescribeMode::Types));
  QV_ASSIGN_OR_RETURN(const std::string attrs, describe_graph(graph, DescribeMode::Attrs));
  QV_ASSIGN_OR_RETURN(const std::string structure, describe_graph(graph, DescribeMode::Structure));
  // Each section already ends in a line feed, so the extra "\n" leaves one empty line between
  // sections.
  return types + "\n" + attrs + "\n" + structure;
}

}  // namespace quivel::display
