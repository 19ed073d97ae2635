#include "io/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include <arrow/buffer.h>

namespace quivel::io {
namespace {

WNError os_error(int code) { return WNError(WNError::IoError{IoFailure::from_errno(code)}); }

// The system reads a path up to its first NUL: the rest would be dropped without a word.
Result<void> check_path(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) {
    return WNError(WNError::InvalidConfig{"path contains an embedded null byte"});
  }
  return {};
}

// Follows symbolic links by hand, so a link whose target does not exist yet still names the file
// to create. Gives up after as many hops as the kernel allows and leaves the last path.
std::filesystem::path resolve_links(std::filesystem::path path) {
  constexpr int kMaxHops = 40;
  std::error_code error;
  for (int hop = 0; hop < kMaxHops && std::filesystem::is_symlink(path, error); ++hop) {
    const std::filesystem::path link = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

int close_descriptor(int& descriptor) {
  const int result = descriptor >= 0 ? ::close(descriptor) : 0;
  descriptor = -1;
  return result;
}

}  // namespace

WNError library_error(std::string message) {
  return WNError(WNError::IoError{IoFailure{IoErrorKind::Other, std::move(message), 0, true}});
}

Result<int> open_for_reading(const std::filesystem::path& path) {
  QV_TRY(check_path(path));
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return os_error(errno);
  return descriptor;
}

Result<std::shared_ptr<arrow::Buffer>> read_file(const std::filesystem::path& path) {
  QV_ASSIGN_OR_RETURN(const int descriptor, open_for_reading(path));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{descriptor};

  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return os_error(errno);
  // A regular file is read at its size; anything else grows the buffer until the end of input.
  std::int64_t capacity = S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) + 1 : 1 << 16;
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::ResizableBuffer> buffer, arrow::AllocateResizableBuffer(capacity));
  std::int64_t size = 0;
  while (true) {
    if (size == capacity) {
      capacity *= 2;
      QV_TRY(buffer->Resize(capacity, false));
    }
    const ssize_t got = ::read(descriptor, buffer->mutable_data() + size, static_cast<std::size_t>(capacity - size));
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (got == 0) break;
    size += got;
  }
  QV_TRY(buffer->Resize(size, false));
  return std::shared_ptr<arrow::Buffer>(std::move(buffer));
}

PendingFile::PendingFile(std::filesystem::path target, std::filesystem::path temporary, int descriptor)
    : target_(std::move(target)), temporary_(std::move(temporary)), descriptor_(descriptor) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      committed_(std::exchange(other.committed_, true)) {}

PendingFile::~PendingFile() {
  close_descriptor(descriptor_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

Result<PendingFile> PendingFile::create(const std::filesystem::path& path) {
  QV_TRY(check_path(path));
  const std::filesystem::path target = resolve_links(path);
  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return os_error(errno);
    return PendingFile(target, {}, descriptor);
  }

  // Replacing a file is allowed where writing it would be: a file the caller may not write stays.
  if (exists && ::access(target.c_str(), W_OK) != 0) return os_error(errno);

  // The name is unique within the process by the counter and across processes by the pid;
  // O_EXCL makes a clash with a stray file a retry instead of an overwrite. (The stem starts as
  // a string of its own: GCC 12 warns falsely about `"." + string` here.)
  static std::atomic<std::uint64_t> counter{0};
  const std::string stem =
      std::string(".").append(target.filename().native()) + ".tmp-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path temporary = target.parent_path() / (stem + std::to_string(counter++));
    // 0666 lets the umask decide, as for a file created in place.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return os_error(errno);
    }
    PendingFile pending(target, temporary, descriptor);
    if (exists && ::fchmod(descriptor, info.st_mode & 07777) != 0) return os_error(errno);
    return pending;
  }
  return os_error(EEXIST);
}

Result<void> PendingFile::write_all(std::string_view bytes) {
  QV_CHECK(descriptor_ >= 0, "write to a released or committed file");
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

int PendingFile::release_descriptor() { return std::exchange(descriptor_, -1); }

Result<void> PendingFile::commit() {
  QV_CHECK(!committed_, "file committed twice");
  if (close_descriptor(descriptor_) != 0) return os_error(errno);
  if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) return os_error(errno);
  committed_ = true;
  return {};
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  QV_ASSIGN_OR_RETURN(PendingFile file, PendingFile::create(path));
  QV_TRY(file.write_all(bytes));
  return file.commit();
}

}  // namespace quivel::io
