#include "io/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include <arrow/util/utf8.h>

#include "core/base/result.h"

namespace quivel::io {
namespace {

WNError os_error(int code) {
  IoFailure failure = IoFailure::from_errno(code);
  failure.message += " (os error " + std::to_string(code) + ")";
  return WNError(WNError::IoError{std::move(failure)});
}

/// Closes the descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  /// Closes now, reporting the failure of a close that flushes.
  int close() {
    const int status = ::close(fd_);
    fd_ = -1;
    return status;
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return os_error(errno);
  std::string bytes;
  struct stat info {};
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  arrow::util::InitializeUTF8();
  if (!arrow::util::ValidateUTF8(bytes)) {
    return WNError(WNError::IoError{IoFailure{IoErrorKind::InvalidData, "stream did not contain valid UTF-8", 0, false}});
  }
  return bytes;
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ignored;
  const std::filesystem::path target =
      std::filesystem::is_symlink(path, ignored) ? std::filesystem::weakly_canonical(path, ignored) : path;
  struct stat existing {};
  const bool replaces = ::stat(target.c_str(), &existing) == 0;

  // A fresh name beside the target: the rename stays inside one file system.
  std::random_device entropy;
  std::filesystem::path temporary;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 16; ++tries) {
    temporary = target;
    temporary += ".tmp-" + std::to_string(entropy());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return os_error(errno);
  }
  if (fd < 0) return os_error(EEXIST);
  Descriptor file(fd);
  const auto fail = [&](int code) {
    ::unlink(temporary.c_str());
    return os_error(code);
  };
  if (replaces && ::fchmod(file.get(), existing.st_mode & 07777) != 0) return fail(errno);
  if (Result<void> written = write_all(file.get(), bytes); !written.ok()) {
    ::unlink(temporary.c_str());
    return written;
  }
  if (::fsync(file.get()) != 0) return fail(errno);
  if (file.close() != 0) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace quivel::io
