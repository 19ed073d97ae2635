#pragma once

#include <filesystem>
#include <memory>

#include <arrow/type_fwd.h>

#include "io/fwd.h"

namespace quivel::io {

/// The whole content of the file at `path`, which must be valid UTF-8: `IoError` "stream did not
/// contain valid UTF-8" otherwise, and the operating system's text when the file cannot be
/// opened or read.
Result<std::shared_ptr<arrow::Buffer>> read_utf8_file(const std::filesystem::path& path);

}  // namespace quivel::io
