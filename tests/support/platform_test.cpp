// The POSIX side of the platform layer: what kind of file a name shows, and
// how a path splits.
#include "support/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace landloom {
namespace {

using test::scratch_dir;

TEST(PlatformTest, FileKinds) {
  scratch_dir dir;
  // The temporary stream is closed at the end of the statement, so the single byte is in the file
  // before its size is checked below.
  std::ofstream(dir / "plain") << "x";
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A relative target is resolved from the directory holding the link, not from the working
  // directory, so this one reaches the file above.
  ASSERT_EQ(symlink("plain", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("gone", (dir / "dangling").c_str()), 0);
  struct {
    std::string path;
    bool follow;
    file_kind kind;
  } cases[] = {
      {dir / "plain", true, file_kind::REGULAR},
      {dir.path(), true, file_kind::DIRECTORY},
      {"/dev/null", true, file_kind::NULL_DEVICE},
      {"/dev/zero", true, file_kind::DEVICE},
      {dir / "fifo", true, file_kind::OTHER},
      {dir / "missing", true, file_kind::MISSING},
      {dir / "link", true, file_kind::REGULAR},   // followed
      {dir / "link", false, file_kind::OTHER},    // the link itself
      {dir / "dangling", true, file_kind::MISSING},
      {dir / "dangling", false, file_kind::OTHER},
  };
  for (const auto& c : cases) {
    // With `follow` false a link is reported as itself, so the dangling one is OTHER rather than
    // MISSING.
    EXPECT_EQ(platform_file_status(c.path.c_str(), c.follow).kind, c.kind) << c.path << " follow=" << c.follow;
  }
  const file_status plain = platform_file_status((dir / "plain").c_str());
  EXPECT_EQ(plain.size, 1u);
  EXPECT_FALSE(plain.read_only);
  if (geteuid() != 0) {  // root may write anything
    chmod((dir / "plain").c_str(), 0444);
    EXPECT_TRUE(platform_file_status((dir / "plain").c_str()).read_only);
  }
}

// The directory part keeps its final slash, so appending a file name to it gives a usable path,
// and a bare name has an empty part. "dir/" is all directory. A backslash is an ordinary character
// here and splits nothing.
TEST(PlatformTest, PathsSplitAtTheLastSlash) {
  struct {
    const char* path;
    const char* directory;
    bool absolute;
  } cases[] = {
      {"map", "", false},          {"maps/map", "maps/", false}, {"/map", "/", true},
      {"/a/b/map", "/a/b/", true}, {"a\\b", "", false},         {"dir/", "dir/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform_directory_part(c.path), c.directory) << c.path;
    EXPECT_EQ(platform_path_is_absolute(c.path), c.absolute) << c.path;
  }
}

}  // namespace
}  // namespace landloom
