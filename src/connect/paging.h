#pragma once

#include <cstdint>
#include <string_view>

#include <absl/functional/function_ref.h>

#include "core/base/result.h"

namespace quivel::connect {

/// Loads a table page by page: `fetch(offset)` returns the page of up to `batch_size` rows at
/// `offset`. While pages come back full another is asked for at the next offset, unless the full
/// page is the same as the one before (a store that ignores the offset): it adds nothing, so it
/// is dropped and the load stops. An unpaged load (`paged` false) asks once. One page is
/// returned as it is, several are concatenated in order; the first failure ends the load.
/// `Frame` is `NodeFrame` or `EdgeFrame`; `batch_size` must be positive.
template <class Frame>
Result<Frame> load_pages(std::uint64_t batch_size, bool paged,
                         absl::FunctionRef<Result<Frame>(std::uint64_t offset)> fetch);

}  // namespace quivel::connect
