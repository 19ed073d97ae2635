#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <arrow/type_fwd.h>

#include "core/base/result.h"
#include "io/fwd.h"

namespace quivel::io {

/// `IoError` wrapping a failure of another library (zstd, LZ4, JSON, Parquet) with its own text.
WNError library_error(std::string message);

// Every function here that takes a path refuses one holding a NUL byte, which the operating
// system would take as its end, and so open another file: `InvalidConfig` "path contains an
// embedded null byte", before any file is touched.

/// A descriptor of the file at `path` opened for reading, which the caller closes. `IoError` with
/// the operating system's text when it cannot be opened.
Result<int> open_for_reading(const std::filesystem::path& path);

/// The whole content of the file at `path`, read into one 64-byte aligned buffer. `IoError` with
/// the operating system's text when the file cannot be opened or read.
Result<std::shared_ptr<arrow::Buffer>> read_file(const std::filesystem::path& path);

/// The next content of the file at `path`, written to a temporary file in the same folder and
/// moved over the path by `commit`, so a failed write leaves the old file as it was. Dropped
/// before `commit`, it removes the temporary file. The committed file has the mode of the file it
/// replaces, or 0666 less the umask when the path is new. A path that names a symbolic link
/// replaces the link's target; a file the caller may not write fails as writing it would; a path
/// that names something other than a regular file (a device, a pipe) cannot be replaced and is
/// written in place instead, truncated first. A replaced file gets a new inode: other hard links
/// keep the old content, and the owner is the writer.
///
/// Not thread-safe; one writer per instance. Costs one extra rename over a plain write.
class PendingFile {
 public:
  static Result<PendingFile> create(const std::filesystem::path& path);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();

  /// Writes all of `bytes` at the current end.
  Result<void> write_all(std::string_view bytes);

  /// Hands the open descriptor to a stream that closes it itself (Arrow's file streams); the
  /// file is still committed or removed by this object.
  int release_descriptor();

  /// Closes the file (if still held) and moves it over the path.
  Result<void> commit();

 private:
  PendingFile(std::filesystem::path target, std::filesystem::path temporary, int descriptor);

  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty when writing in place
  int descriptor_ = -1;
  bool committed_ = false;
};

/// Writes `bytes` to `path` through a `PendingFile`: the file holds either its old content or all
/// of `bytes`.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quivel::io
