// Large-file interfaces in the test too, for the 4 GiB size case on 32-bit.
#define _FILE_OFFSET_BITS 64

#include "support/checked_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "support/memory.h"
#include "common/time_zone.h"
#include "scratch_dir.h"

namespace landloom {
namespace {

using test::cwd_guard;
using test::read_file;
using test::scratch_dir;
using test::write_file;

// One forced exit: `action` runs in a death test's child process, which has to end with exactly
// `status` and print text matching `message`. The scratch directory comes in as an argument, so
// the lambdas in the table capture nothing.
struct death_case {
  const char* what;
  std::function<void(const scratch_dir&)> action;
  int status;
  const char* message;  // regular expression on standard error
};

// Each row is a call that must not return. The statuses tell the failures apart: 20 for a failed
// open for reading, 29 for one for writing or appending, 22 for a file that had to be new, 30 for
// a failed close, 43 for a wrong argument. In the last row 0x17 has both low bits set, so it
// counts as name mode 3, yet the message shows the whole value.
TEST(CheckedFilesDeathTest, FailuresEndWithTheirMessageAndStatus) {
  scratch_dir dir;
  write_file(dir / "existing", "text");
  const std::vector<death_case> cases = {
      {"read missing (text)", [](const scratch_dir& d) { forced_fopen_rt((d / "missing").c_str()); }, 20,
       "^cannot open \".*/missing\": doesn't exist\n$"},
      {"read missing", [](const scratch_dir& d) { forced_fopen_r((d / "missing").c_str()); }, 20,
       "^cannot open \".*/missing\": doesn't exist\n$"},
      {"read missing (binary)", [](const scratch_dir& d) { forced_fopen_rb((d / "missing").c_str()); }, 20,
       "^cannot open \".*/missing\": doesn't exist\n$"},
      {"directory for writing (text)", [](const scratch_dir& d) { forced_fopen_wt(d.path().c_str()); }, 29,
       "^cannot open \".*\": permission denied\n$"},
      {"directory for writing (binary)", [](const scratch_dir& d) { forced_fopen_wb(d.path().c_str()); }, 29,
       "permission denied"},
      {"directory for appending", [](const scratch_dir& d) { forced_fopen_w(d.path().c_str(), FOPEN_APPEND); },
       29, "permission denied"},
      {"unwritable path", [](const scratch_dir& d) { forced_fopen_wb((d / "no/such/dir").c_str()); }, 29,
       "^cannot open \".*/no/such/dir\": permission denied\n$"},
      {"must be new but exists",
       [](const scratch_dir& d) { forced_fopen_w((d / "existing").c_str(), FOPEN_MUST_BE_NEW); }, 22,
       "^cannot open \".*/existing\": already exists\n$"},
      {"must be new and append",
       [](const scratch_dir& d) { forced_fopen_w((d / "fresh").c_str(), FOPEN_MUST_BE_NEW | FOPEN_APPEND); }, 43,
       "^forced_fopen_w: illegal flag combination \\(r/o, append\\)\n$"},
      {"close with unwritable buffered data",
       [](const scratch_dir&) {
         // /dev/full opens normally but refuses every write for lack of space. The short text
         // stays in the stream's buffer, so the error first appears when the close flushes it,
         // which is the path this row is after.
         std::FILE* full = forced_fopen_wb("/dev/full");
         std::fputs("data that cannot be written", full);
         forced_fclose(full);
       },
       30, "^cannot close: disk full\\?\n$"},
      {"name mode 3", [](const scratch_dir& d) { file_sys_get_fileinfo((d / "existing").c_str(), nullptr, 3); },
       43, "^file_sys_get_fileinfo: wrong flags \\(0x03\\)\n$"},
      {"name mode 3 in the low bits",
       [](const scratch_dir& d) { file_sys_get_fileinfo((d / "existing").c_str(), nullptr, 0x17); }, 43,
       "wrong flags \\(0x17\\)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The child shares the file system with the parent, so whatever an action creates stays in
    // `dir` for the rows after it.
    EXPECT_EXIT(c.action(dir), testing::ExitedWithCode(c.status), c.message);
  }
  // The illegal flag pair must be refused before anything is opened. Had the child created the
  // file first, it would still be here.
  EXPECT_FALSE(test::file_exists(dir / "fresh"));
}

// Every stream is closed before the file is read back, because until then the text may sit in the
// stream's buffer. Appending "de" to "abc" gives "abcde", and reopening with no flags leaves only
// the "x" written afterwards.
TEST(CheckedFilesTest, WritingModesCreateAppendAndTruncate) {
  scratch_dir dir;
  const std::string log = dir / "log";
  std::FILE* stream = forced_fopen_w(log.c_str(), FOPEN_APPEND);  // missing: created
  std::fputs("abc", stream);
  forced_fclose(stream);
  stream = forced_fopen_w(log.c_str(), FOPEN_APPEND);
  std::fputs("de", stream);
  forced_fclose(stream);
  EXPECT_EQ(read_file(log), "abcde");
  stream = forced_fopen_w(log.c_str(), 0);  // existing: truncated
  std::fputs("x", stream);
  forced_fclose(stream);
  EXPECT_EQ(read_file(log), "x");

  const std::string fresh = dir / "fresh";
  stream = forced_fopen_w(fresh.c_str(), FOPEN_MUST_BE_NEW | FOPEN_BINARY);
  std::fputc(0, stream);
  std::fputc(0xFF, stream);
  forced_fclose(stream);
  // The length is given explicitly because the expected content starts with a zero byte, at which
  // a plain C string would end.
  EXPECT_EQ(read_file(fresh), std::string("\0\xFF", 2));

  stream = forced_fopen_rb(fresh.c_str());
  EXPECT_EQ(std::fgetc(stream), 0);
  // `fgetc` returns the byte as an unsigned value, so 0xFF arrives as 255 and stays distinct from
  // EOF, which the next read must give.
  EXPECT_EQ(std::fgetc(stream), 0xFF);
  EXPECT_EQ(std::fgetc(stream), EOF);
  forced_fclose(stream);
}

TEST(CheckedFilesTest, KindTests) {
  scratch_dir dir;
  write_file(dir / "empty", "");
  write_file(dir / "full", "12345");
  ASSERT_EQ(symlink((dir / "full").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "dirlink").c_str()), 0);
  // Creating a link does not require its target to exist, so this succeeds. The tests follow
  // links, and this one therefore counts as missing.
  ASSERT_EQ(symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);
  struct kind_case {
    std::string path;
    std::uint8_t exists, is_plain, size_zero;
  };
  // True is the exact byte 0xFF, not just any nonzero value. A missing path answers 0 to all three
  // questions, so it isn't reported as empty, and neither is a directory. /dev/null counts as a
  // plain, empty file.
  const std::vector<kind_case> cases = {
      {dir / "missing", 0, 0, 0},     {dir.path(), 0xFF, 0, 0},     {dir / "empty", 0xFF, 0xFF, 0xFF},
      {dir / "full", 0xFF, 0xFF, 0},  {dir / "link", 0xFF, 0xFF, 0}, {dir / "dirlink", 0xFF, 0, 0},
      {dir / "dangling", 0, 0, 0},    {"/dev/null", 0xFF, 0xFF, 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_sys_file_exists(c.path.c_str()), c.exists);
    EXPECT_EQ(file_sys_file_is_plain(c.path.c_str()), c.is_plain);
    EXPECT_EQ(file_sys_file_size_zero(c.path.c_str()), c.size_zero);
  }
}

// Runs the test body with the local time zone set to UTC.
using FileInfoTest = test::time_zone_test;

TEST_F(FileInfoTest, RecordHoldsSizeTimeAndNameByMode) {
  scratch_dir dir;
  const std::string path = dir / "five";
  write_file(path, "12345");
  const timeval times[2] = {{1709370303, 0}, {1709370303, 0}};  // 2024-03-02 09:05:03 UTC
  // The time is set after the write, which would otherwise replace it. The `chmod` below leaves
  // the modification time alone.
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);

  file_info record{};
  ASSERT_EQ(file_sys_get_fileinfo(path.c_str(), &record, 1), &record);
  // This compares pointers, not text: mode 1 stores the caller's own pointer, so the name is valid
  // only as long as the caller's string.
  EXPECT_EQ(record.name, path.c_str());
  EXPECT_EQ(record.size, 5u);
  EXPECT_EQ(record.mtime, 1709370303u);
  EXPECT_EQ(record.year, 2024);
  EXPECT_EQ(record.month, 3);
  EXPECT_EQ(record.day, 2);
  EXPECT_EQ(record.hour, 9);
  EXPECT_EQ(record.minute, 5);
  EXPECT_EQ(record.second, 3);
  EXPECT_EQ(record.attributes, 0);

  EXPECT_EQ(file_sys_get_fileinfo(path.c_str(), &record, 0)->name, nullptr);
  EXPECT_EQ(file_sys_get_fileinfo(path.c_str(), &record, 4)->name, nullptr);  // low two bits only
  EXPECT_EQ(file_sys_get_fileinfo(path.c_str(), &record, 5)->name, path.c_str());
  // Mode 2 gives the record its own copy, which the caller must release. The string counter shows
  // that the copy was made through the counted allocator, exactly once.
  const unsigned long strings_before = no_of_strings;
  const file_info* copied = file_sys_get_fileinfo(path.c_str(), &record, 2);
  EXPECT_NE(copied->name, path.c_str());
  EXPECT_STREQ(copied->name, path.c_str());
  EXPECT_EQ(no_of_strings, strings_before + 1);
  ffree(const_cast<char*>(copied->name));

  // Without a record the module's own is filled, the same one every call.
  file_info* own = file_sys_get_fileinfo(path.c_str(), nullptr, 0);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, &record);
  EXPECT_EQ(file_sys_get_fileinfo(dir.path().c_str(), nullptr, 0), own);
  // A missing file gives a null result even when the caller supplies a record, so the result has
  // to be tested before use.
  EXPECT_EQ(file_sys_get_fileinfo((dir / "missing").c_str(), &record, 0), nullptr);
}

TEST_F(FileInfoTest, AttributesHiddenDirectoryAndReadOnly) {
  scratch_dir dir;
  // Declared after `dir` so that it is destroyed first: the process leaves the scratch directory
  // before that is removed.
  cwd_guard guard;
  // The hidden attribute depends on the first character of the path, so the cases need relative
  // names, which resolve only from inside the directory.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  write_file("x", "");
  ASSERT_EQ(chmod("x", 0644), 0);
  write_file(".dotted", "");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  write_file("locked", "");
  ASSERT_EQ(chmod("locked", 0444), 0);
  struct attribute_case {
    std::string path;
    std::uint8_t attributes;
  };
  const std::vector<attribute_case> cases = {
      {"x", 0},
      {"./x", FILE_ATTR_HIDDEN},  // the path as passed begins with '.'
      {".dotted", FILE_ATTR_HIDDEN},
      {dir / ".dotted", 0},  // only the first character of the path counts
      {"sub", FILE_ATTR_DIRECTORY},
      {"./sub", FILE_ATTR_DIRECTORY | FILE_ATTR_HIDDEN},
      {"locked", FILE_ATTR_READ_ONLY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const file_info* record = file_sys_get_fileinfo(c.path.c_str(), nullptr, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->attributes, c.attributes);
  }
}

TEST_F(FileInfoTest, ReadOnlyFollowsTheWritePermissionThatApplies) {
  scratch_dir dir;
  const std::string path = dir / "owned";
  write_file(path, "");
  // The offsets guarantee ids different from the process's own user and group, so the later rows
  // reach the group and others' bits.
  const uid_t other_user = getuid() + 4242;
  const gid_t other_group = getgid() + 4243;
  struct permission_case {
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::uint8_t read_only;
  };
  // Exactly one permission class decides, even if another would allow writing. With a foreign
  // owner but the process's own group, mode 0202 lets the owner and others write, yet the group
  // bit 0020 is clear, so the file is read-only. The first two rows keep the process's own ids and
  // come first, so they are checked even where a later `chown` is refused.
  const std::vector<permission_case> cases = {
      {getuid(), getgid(), 0200, 0},
      {getuid(), getgid(), 0022, FILE_ATTR_READ_ONLY},  // owner: only the owner bit counts
      {other_user, getgid(), 0020, 0},
      {other_user, getgid(), 0202, FILE_ATTR_READ_ONLY},  // group member: only the group bit
      {other_user, other_group, 0002, 0},
      {other_user, other_group, 0220, FILE_ATTR_READ_ONLY},  // neither: the others' bit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    if (chown(path.c_str(), c.owner, c.group) != 0) GTEST_SKIP() << "changing the owner needs privileges";
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(file_sys_get_fileinfo(path.c_str(), nullptr, 0)->attributes & FILE_ATTR_READ_ONLY, c.read_only);
  }
}

TEST_F(FileInfoTest, SizeOfFourGigabytesOrMoreKeepsTheLow32Bits) {
  scratch_dir dir;
  const std::string path = dir / "huge";
  write_file(path, "");
  // Extending with `truncate` writes no data. The size 2^32 + 7 needs 33 bits, and its low 32 bits
  // are the 7 expected below. The `1LL` keeps the shift out of plain int, where it would overflow.
  if (truncate(path.c_str(), (1LL << 32) + 7) != 0) GTEST_SKIP() << "no sparse 4 GiB file here";
  const file_info* record = file_sys_get_fileinfo(path.c_str(), nullptr, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->size, 7u);
  // Needs no assertion, since a failed open or close would end the test process.
  forced_fclose(forced_fopen_rb(path.c_str()));
  // Exactly 4 GiB shows as size 0 in the record, but the file is not empty.
  ASSERT_EQ(truncate(path.c_str(), 1LL << 32), 0);
  EXPECT_EQ(file_sys_get_fileinfo(path.c_str(), nullptr, 0)->size, 0u);
  // The emptiness test must look at the full size: going by the record's 32-bit field, it would
  // take this file for an empty one.
  EXPECT_EQ(file_sys_file_size_zero(path.c_str()), 0);
}

}  // namespace
}  // namespace landloom
