/*
 * Initializes Arrow's compute kernels once per process and reports that first outcome on every
 * call.
 */
#include "core/base/arrow_runtime.h"

#include <arrow/compute/initialize.h>

namespace quivel {

Result<void> init_arrow_runtime() {
  static const arrow::Status status = arrow::compute::Initialize();
  QV_TRY(status);
  return {};
}

}  // namespace quivel
