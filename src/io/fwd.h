/*
 * Forward-declares the io types so headers can refer to them without including their definitions.
 */
#pragma once

#include "core/base/fwd.h"
#include "core/graph/fwd.h"

namespace quivel::io {

class PendingFile;
struct WnbWriteOptions;
struct WnbReadOptions;
struct ParsedWnDocument;
struct ParsedNodeDecl;
struct ParsedEdgeDecl;
struct ColumnPlan;

}  // namespace quivel::io
