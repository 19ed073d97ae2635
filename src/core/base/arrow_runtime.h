#pragma once

#include "core/base/result.h"

namespace quivel {

/// Registers Arrow's compute kernels (take, filter, concat, cast). Idempotent and thread-safe;
/// the module calls it at import, before any operation runs.
Result<void> init_arrow_runtime();

}  // namespace quivel
