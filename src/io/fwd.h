#pragma once

#include "core/graph/fwd.h"

namespace quivel::io {

class PendingFile;
struct WnbWriteOptions;
struct WnbReadOptions;

}  // namespace quivel::io
