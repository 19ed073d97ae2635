#pragma once

#include "core/base/fwd.h"

namespace quivel::io {

struct ParsedWnDocument;
struct ParsedNodeDecl;
struct ParsedEdgeDecl;
struct ColumnPlan;

}  // namespace quivel::io
