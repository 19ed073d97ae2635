/*
 * Forward declarations of the display model structs, so headers can name them by reference or
 * pointer without including the model.
 */
#pragma once

#include "core/base/fwd.h"

namespace quivel::display {

struct DisplayOptions;
struct DisplaySlice;
struct DisplayRow;
struct DisplayColumn;
struct ColumnSpec;
struct GraphSummary;
struct GraphInfo;
struct SchemaSummary;
struct AttrStatsSummary;
struct GlimpseSummary;
struct StructureStats;

}  // namespace quivel::display
