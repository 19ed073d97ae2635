#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "io/fwd.h"

namespace quivel::io {

// Whole-file reads and writes of UTF-8 text. Operating-system failures are `IoError` whose text
// is the system's description followed by " (os error N)".

/// The file's bytes, which must be valid UTF-8 (else `IoError` "stream did not contain valid
/// UTF-8").
Result<std::string> read_utf8_file(const std::filesystem::path& path);

/// Replaces the file at `path` (or creates it) with `bytes`, all or nothing: the bytes go to a
/// new file in the same folder, which is flushed to disk and then renamed over `path`, so a
/// failure at any step leaves the previous file as it was. A symbolic link at `path` is
/// followed and its target replaced. The new file keeps the mode of the file it replaces; a
/// new one gets the usual mode for new files.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quivel::io
