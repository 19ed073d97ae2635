/*
 * Tests the file helpers. PendingFile writes beside the target and replaces it only on commit,
 * replace_file follows symbolic links and writes devices in place, and read_file reports system
 * errors with their number. Every entry point refuses a path with an embedded NUL before touching
 * the disk.
 */
#include "io/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "io/io_graphs.h"

namespace quivel::io {
namespace {

TEST(PendingFile, DroppedBeforeCommitLeavesNothing) {
  testing::TempDir dir;
  testing::write_text(dir / "f", "old");
  {
    PendingFile file = PendingFile::create(dir / "f").expect("created");
    ASSERT_TRUE(file.write_all("new").ok());
    EXPECT_EQ(dir.names().size(), 2u) << "the temporary file sits beside the target";
  }
  EXPECT_EQ(testing::file_text(dir / "f"), "old");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
}

TEST(PendingFile, ReplacesThroughSymbolicLinks) {
  testing::TempDir dir;
  testing::write_text(dir / "target", "old");
  std::filesystem::create_symlink("target", dir / "link");
  ASSERT_TRUE(replace_file(dir / "link", "new").ok());
  // The link itself stays; only the file it names gets the new text.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(testing::file_text(dir / "target"), "new");
}

TEST(PendingFile, WritesDevicesInPlace) {
  ASSERT_TRUE(replace_file("/dev/null", "anything").ok());
  struct stat info {};
  ::stat("/dev/null", &info);
  // Still a character device: it was written to, not replaced by a regular file.
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(ReadFile, ReadsWholeFilesAndReportsTheSystemError) {
  testing::TempDir dir;
  const std::string text(100000, 'x');
  testing::write_text(dir / "f", text);
  EXPECT_EQ(read_file(dir / "f").expect("read")->ToString(), text);
  // The message carries the system's text and its errno.
  EXPECT_EQ(read_file(dir.path()).error().message(), "Is a directory (os error 21)");
}

template <class T>
std::string outcome(const Result<T>& result) {
  return result.ok() ? "ok" : result.error().message();
}

TEST(FileIo, PathsWithANulByteAreRefusedBeforeAnyFileIsTouched) {
  testing::TempDir dir;
  testing::write_text(dir / "keep", "old");
  // Five extra bytes, a NUL and then ".new", so a path cut at the NUL would name the existing
  // "keep".
  const std::filesystem::path cut = (dir / "keep").native() + std::string("\0.new", 5);
  const std::vector<std::pair<std::string, std::function<std::string()>>> calls = {
      {"open_for_reading", [&] { return outcome(open_for_reading(cut)); }},
      {"read_file", [&] { return outcome(read_file(cut)); }},
      {"PendingFile", [&] { return outcome(PendingFile::create(cut)); }},
      {"replace_file", [&] { return outcome(replace_file(cut, "new")); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_EQ(call(), "invalid config: path contains an embedded null byte") << name;
    EXPECT_EQ(testing::file_text(dir / "keep"), "old") << name;
    // No temporary file is left behind either.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"keep"}) << name;
  }
}

}  // namespace
}  // namespace quivel::io
