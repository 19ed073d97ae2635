#pragma once

// The texts of a graph, laid out from its display models: the row table of previews and the
// representation, info, schema, glimpse and the describe report. Read-only.

#include <string>

#include "core/base/result.h"
#include "core/graph/fwd.h"
#include "display/frame_text.h"
#include "display/model.h"

namespace quivel::display {

/// Title, header, rule, head rows, "... {} rows omitted ...", tail rows. A column is at least as
/// wide as its name's bytes; every cell is padded to its column, without a limit.
std::string render_display_slice(const DisplaySlice& slice);

/// The row table of `display_slice` with `options` (n = 0 taken as 1).
Result<std::string> render_graph_view(const Weftnet& graph, DisplayOptions options);

/// The representation: the head-and-tail table of 10 rows at width 100, or
/// "Weftnet(<display error: {}>)" with the error's message. Never fails.
std::string graph_repr(const Weftnet& graph);
/// The representation of a slice, or of the error that prevented it.
std::string repr_of_slice(const Result<DisplaySlice>& slice);

std::string render_graph_info(const GraphInfo& info);
std::string render_graph_schema(const SchemaSummary& schema);
std::string render_glimpse(const GlimpseSummary& glimpse);
std::string render_describe_attrs(const AttrStatsSummary& stats);
std::string render_structure(const StructureStats& stats);

/// The glimpse of `display_glimpse` with `options` (n = 0 taken as 1).
Result<std::string> render_graph_glimpse(const Weftnet& graph, DisplayOptions options);

/// The describe report: "types", "attrs", "structure", or all three separated by empty lines.
Result<std::string> describe_graph(const Weftnet& graph, DescribeMode mode);

}  // namespace quivel::display
