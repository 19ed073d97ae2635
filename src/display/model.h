#pragma once

// The plain data of a graph's previews and reports: the request and result of a display slice,
// the profile, the attribute and structure statistics and the glimpse. Built by the display code
// from a graph, laid out as text by the renderers; they hold copies and no reference into the
// graph.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "display/fwd.h"

namespace quivel::display {

/// Which rows a slice holds: the first and the last rows around an omission, the first rows, or
/// the last rows.
enum class DisplayView : std::uint8_t { HeadTail = 0, Head = 1, Tail = 2 };

/// How many rows of an order of `rows` rows a view shows: the first `head` and the last `tail`.
/// `HeadTail` shows every row as head rows when they are no more than `n`, else the first n/2
/// and the last n - n/2; `Head` and `Tail` show min(n, rows).
struct ShownCounts {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
};

inline ShownCounts shown_counts(DisplayView view, std::uint64_t n, std::uint64_t rows) {
  switch (view) {
    case DisplayView::HeadTail: return rows <= n ? ShownCounts{rows, 0} : ShownCounts{n / 2, n - n / 2};
    case DisplayView::Head: return {n < rows ? n : rows, 0};
    case DisplayView::Tail: return {0, n < rows ? n : rows};
  }
  return {};
}

/// The request of a display slice.
struct DisplayOptions {
  std::optional<std::uint64_t> width;  // line width in characters; absent means 100
  std::vector<std::string> attrs;      // attributes shown as columns of their own, in order
  std::optional<std::string> sort_by;  // display column whose cell text orders the rows
  std::uint64_t n = 10;                // rows asked for
  bool expand_attrs = false;           // also promote the well-known attributes that exist
  DisplayView view = DisplayView::HeadTail;
};

/// One projected row: an edge row, or an isolated node after all edges.
struct DisplayRow {
  std::uint64_t position = 0;                // edge row, or edge count + index among isolated nodes
  std::map<std::string, std::string> cells;  // display column name to cell text
  bool is_node = false;

  bool operator==(const DisplayRow&) const = default;
};

/// One fitted column and its width in characters.
struct DisplayColumn {
  std::string name;
  std::uint64_t width = 0;

  bool operator==(const DisplayColumn&) const = default;
};

/// Counts and direction label of a whole graph, the title line of every preview.
struct GraphSummary {
  std::string direction;        // "unknown", "empty", "directed", "undirected" or "mixed"
  std::uint64_t rows = 0;       // edges + isolated
  std::uint64_t nodes = 0;
  std::uint64_t edges = 0;
  std::uint64_t isolated = 0;   // nodes that are no edge's endpoint
  std::uint64_t node_labels = 0;
  std::uint64_t edge_types = 0;

  bool operator==(const GraphSummary&) const = default;
};

/// The result of a display slice: rows already cut to their columns.
struct DisplaySlice {
  std::string order;  // "Sorted" or "StableDerived"
  std::vector<DisplayColumn> columns;
  std::vector<DisplayRow> head;
  std::vector<DisplayRow> tail;
  GraphSummary summary;
  std::uint64_t omitted = 0;  // projected rows in neither head nor tail
};

/// The info report of a graph.
struct GraphInfo {
  GraphSummary summary;
  std::vector<std::string> node_labels;  // distinct, bytewise
  std::vector<std::string> edge_types;   // distinct, bytewise
  std::vector<std::string> node_attrs;   // user columns in schema order
  std::vector<std::string> edge_attrs;
  std::uint64_t self_loops = 0;
  std::uint64_t multi_edge_keys = 0;  // (src, dst, type) triples on more than one edge
  bool schema_declared = false;
};

struct SchemaFieldSummary {
  std::string name;
  std::string dtype;
  bool nullable = false;
  bool reserved = false;

  bool operator==(const SchemaFieldSummary&) const = default;
};

/// The schema report of a graph: every column of both tables.
struct SchemaSummary {
  std::vector<std::string> node_labels;
  std::vector<std::string> edge_types;
  std::vector<SchemaFieldSummary> node_fields;
  std::vector<SchemaFieldSummary> edge_fields;
  bool schema_declared = false;
};

/// Counts and samples of one user column.
struct AttributeStats {
  std::string name;  // "node.age", "edge.weight"
  std::string dtype;
  std::vector<std::string> samples;  // first three distinct value texts in row order
  std::uint64_t non_null = 0;
  std::uint64_t nulls = 0;
  std::uint64_t distinct = 0;  // distinct value texts among non-null values

  bool operator==(const AttributeStats&) const = default;
};

struct AttrStatsSummary {
  std::vector<AttributeStats> node;
  std::vector<AttributeStats> edge;
};

struct GlimpseColumn {
  std::string name;
  std::string dtype;
  std::vector<std::string> values;  // the column's cells in the sampled rows

  bool operator==(const GlimpseColumn&) const = default;
};

/// The first rows of a display slice turned on their side.
struct GlimpseSummary {
  std::vector<GlimpseColumn> columns;
  std::uint64_t rows = 0;
};

/// Degree, density and weak component figures of a graph.
struct StructureStats {
  double density = 0;
  double mean_out_degree = 0;
  double mean_in_degree = 0;
  double median_degree = 0;
  std::uint64_t max_degree = 0;
  std::uint64_t components = 0;
  double largest_component_share = 0;
};

}  // namespace quivel::display
