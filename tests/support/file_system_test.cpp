// Path helpers, the working directory, the search along a directory list and
// the nested directory walk.
#include "support/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "support/memory.h"

namespace landloom {
namespace {

using test::cwd_guard;
using test::scratch_dir;
using test::write_file;

// Checks the three helpers that only inspect a path's text; none of these paths has to exist.
TEST(PathHelpers, AbsoluteBasenameAndExtension) {
  struct path_case {
    const char* path;
    std::uint8_t absolute;
    const char* base;
    const char* extension;
  };
  // Only '/' separates components, so the base name of the backslash path is the entire string. A
  // drive form is absolute only as letter, colon, backslash: "c:/games" and ":\\x" both miss a
  // part. The extension starts at the last dot of the base name, even when that is its first
  // character, as in ".profile".
  const std::vector<path_case> cases = {
      {"/usr/lib", 0xFF, "lib", ""},
      {"lib", 0, "lib", ""},
      {"/usr/", 0xFF, "", ""},
      {"", 0, "", ""},
      {"name.tar.gz", 0, "name.tar.gz", ".gz"},
      {"dir.x/name", 0, "name", ""},  // a dot in a directory is no extension
      {"/a/.profile", 0xFF, ".profile", ".profile"},
      {"c:\\games\\map.tavu", 0xFF, "c:\\games\\map.tavu", ".tavu"},  // drive-letter form
      {"c:/games", 0, "games", ""},
      {"c:", 0, "c:", ""},
      {":\\x", 0, ":\\x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_sys_is_abs_path(c.path), c.absolute);
    EXPECT_STREQ(basename(c.path), c.base);
    EXPECT_STREQ(file_sys_get_extension(c.path), c.extension);
  }
  const char* path = "a/b.c";
  // In "a/b.c" the base name starts at index 2 and the extension at index 3, its dot included.
  // Nothing is allocated, so the results live only as long as the argument.
  EXPECT_EQ(basename(path), path + 2);  // positions inside the argument
  EXPECT_EQ(file_sys_get_extension(path), path + 3);
}

TEST(MakeAbsPath, NormalisesComponents) {
  scratch_dir dir;
  cwd_guard guard;
  // Relative rows are resolved against the working directory, so it must be the scratch directory
  // for their expected results to hold.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  struct abs_case {
    std::string path;
    std::string result;
  };
  const std::vector<abs_case> cases = {
      {"/a/./b//c/../d/", "/a/b/d"},
      {"/a/b/..", "/a"},
      {"/", "/"},
      {"/a/..", "/"},
      {"//a//", "/a"},
      {"/a/b/../../c", "/c"},
      {"/..a/.b", "/..a/.b"},  // only "." and ".." themselves are special
      {"x/./y/..", dir.path() + "/x"},
      {".", dir.path()},
      {"", dir.path()},
      {"c:\\top/a/../b", "c:\\top/b"},
      // Longer than a path buffer once joined, but short once normalised.
      {[] {
         // 2040 times "./" plus "x" makes 4081 characters before the directory is put in front.
         // The length limit therefore has to apply to the normalised result, not to the joined
         // text.
         std::string p;
         for (int i = 0; i < 2040; ++i) p += "./";
         return p + "x";
       }(),
       dir.path() + "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    char destination[4096];
    EXPECT_EQ(file_sys_make_abs_path(c.path.c_str(), destination), destination);
    EXPECT_EQ(std::string(destination), c.result);
    // The result is copied into a string at once, because a null destination means the shared
    // buffer that the next such call overwrites.
    EXPECT_EQ(std::string(file_sys_make_abs_path(c.path.c_str(), nullptr)), c.result);
  }
  // Without a destination the module's buffer is used, the same every call.
  char* first = file_sys_make_abs_path("/p", nullptr);
  EXPECT_EQ(file_sys_make_abs_path("/q", nullptr), first);
  EXPECT_STREQ(first, "/q");
  // The longest result that fits.
  const std::string longest = "/" + std::string(4094, 'n');
  // The slash and 4094 letters make 4095 characters, which with the terminating zero fill a
  // 4096-byte buffer exactly. One letter more is fatal, as the death test below shows.
  EXPECT_EQ(std::string(file_sys_make_abs_path(longest.c_str(), nullptr)), longest);
}

TEST(WorkingDirectory, SetAndGet) {
  scratch_dir dir;
  cwd_guard guard;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  EXPECT_EQ(file_sys_set_cwd(dir.path().c_str()), 0);
  EXPECT_EQ(std::string(file_sys_get_cwd()), dir.path());
  EXPECT_EQ(file_sys_set_cwd(""), 0);  // changes nothing
  EXPECT_EQ(std::string(file_sys_get_cwd()), dir.path());
  // A failed change returns 0xFF and leaves the directory as it was; the relative "sub" on the
  // next line can be entered only from there.
  EXPECT_EQ(file_sys_set_cwd("missing"), 0xFF);
  EXPECT_EQ(file_sys_set_cwd("sub"), 0);
  EXPECT_EQ(std::string(file_sys_get_cwd()), dir / "sub");
  EXPECT_EQ(file_sys_get_cwd(), file_sys_get_cwd());  // the module's buffer
  EXPECT_EQ(file_sys_set_cwd("ab:c"), 0xFF);            // ':' not second: a plain name
  EXPECT_EQ(file_sys_mkdir(), 0);
}

TEST(SearchPlain, FirstPlainFileAlongTheList) {
  scratch_dir dir;
  cwd_guard guard;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // The order matters: mkdir creates one level at a time, so "d1" must exist before "d1/f". That
  // last directory has the name searched for, to show that directories are passed over.
  for (const char* sub : {"d1", "d2", "d3", "d1/f"}) ASSERT_EQ(mkdir(sub, 0755), 0);
  write_file(dir / "d2/f", "plain");
  write_file(dir / "d3/f", "later");
  struct search_case {
    std::string list;
    const char* name;
    std::string found;  // empty: none
  };
  // List order decides, not name order: "d3;d2" finds the copy in d3. Empty entries between
  // semicolons are skipped and do not stand for the current directory, and results come back
  // absolute and normalised even for relative entries.
  const std::vector<search_case> cases = {
      {";;" + dir.path() + "/d1;;" + dir.path() + "/d2;", "f", dir.path() + "/d2/f"},  // d1/f is a directory
      {"d3;d2", "f", dir.path() + "/d3/f"},                                          // relative entries
      {"d1/../d2/", "f", dir.path() + "/d2/f"},
      {"d1;missing", "f", ""},
      {"", "f", ""},
      {";;;", "f", ""},
      {"d2", "g", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    const char* found = file_sys_search_plain(c.name, c.list.c_str());
    // No match is a null pointer, which must not be passed to std::string, so it is turned into
    // the empty string that the table uses for none.
    EXPECT_EQ(found == nullptr ? std::string() : std::string(found), c.found);
  }
  const char* one = file_sys_search_plain("f", "d2");
  // Both searches return the same buffer, so a caller who wants to keep a result must copy it
  // before searching again.
  EXPECT_EQ(file_sys_search_plain("f", "d3"), one);  // composed_path, overwritten
}

// The names of the entries of the innermost open directory, from the first
// entry already read; the names' copies are given back.
std::set<std::string> entry_names(file_info* first, file_info* record,
                                  const std::function<void(const file_info&)>& each = nullptr) {
  // Directories are read in no guaranteed order, so the names go into a set and are compared as a
  // whole.
  std::set<std::string> names;
  // Opening a directory already delivers its first entry, so the loop handles that one before
  // asking for the next. A null first entry gives an empty set.
  for (file_info* entry = first; entry != nullptr; entry = file_sys_dir_get_next(record)) {
    EXPECT_EQ(entry, record);
    const std::string name = entry->name;
    // The callback may open deeper levels but has to close them again before returning, since the
    // next read applies to the innermost open directory. The name is released only afterwards, so
    // the callback can still read it.
    if (each) each(*entry);
    names.insert(name);
    ffree(const_cast<char*>(entry->name));
  }
  return names;
}

TEST(DirectoryWalk, NestedWalkOverATree) {
  scratch_dir dir;
  cwd_guard guard;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  write_file(dir / "a.txt", "a");
  write_file(dir / "sub/b.txt", "bb");
  // The link's target does not exist, yet the walk must still report the entry instead of dropping
  // it or stopping there.
  ASSERT_EQ(symlink("gone", (dir / "dangling").c_str()), 0);

  file_info record{};
  std::set<std::string> inner;
  std::uint8_t sub_attributes = 0, a_size = 0;
  const std::set<std::string> outer = entry_names(file_sys_opendir(dir.path().c_str(), &record), &record,
                                                  [&](const file_info& entry) {
    const std::string name = entry.name;
    if (name == "a.txt") a_size = static_cast<std::uint8_t>(entry.size);
    if (name != "sub") return;
    sub_attributes = entry.attributes;
    // One level deeper, entered by the entry's own relative name.
    file_info inner_record{};
    // The inner walk needs its own record: the outer one still holds the entry for "sub", whose
    // name entry_names releases after this callback returns.
    inner = entry_names(file_sys_opendir("sub", &inner_record), &inner_record);
    // The result is the index of the level still open, so 0 means the outer directory remains and
    // -1, as below, that none does. The outer walk must then continue correctly although the
    // working directory was left in "sub".
    EXPECT_EQ(file_sys_closedir(), 0);
    EXPECT_EQ(std::string(file_sys_get_cwd()), dir / "sub");  // closing stays in the closed level
  });
  EXPECT_EQ(outer, (std::set<std::string>{".", "..", "a.txt", "sub", "dangling"}));
  EXPECT_EQ(inner, (std::set<std::string>{".", "..", "b.txt"}));
  EXPECT_EQ(sub_attributes & FILE_ATTR_DIRECTORY, FILE_ATTR_DIRECTORY);
  EXPECT_EQ(a_size, 1);
  EXPECT_EQ(file_sys_closedir(), -1);

  // Without a record the module's own is filled.
  file_info* own = file_sys_opendir(dir.path().c_str(), nullptr);
  ASSERT_NE(own, nullptr);
  ffree(const_cast<char*>(own->name));
  // The walk and file_sys_get_fileinfo share one module record, so a call to either without a
  // record overwrites the other's result. The entry's name is therefore released first.
  EXPECT_EQ(file_sys_get_fileinfo(dir.path().c_str(), nullptr, 0), own);
  EXPECT_EQ(file_sys_closedir(), -1);
}

TEST(DirectoryWalk, UnreadableDirectoryStillOpensALevel) {
  scratch_dir dir;
  cwd_guard guard;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  file_info record{};
  EXPECT_EQ(file_sys_opendir("missing", &record), nullptr);
  EXPECT_EQ(file_sys_dir_get_next(&record), nullptr);
  EXPECT_EQ(file_sys_closedir(), -1);  // the failed open is closed like any other
  // The failed open did not change the working directory, though it did take up a level that had
  // to be closed.
  EXPECT_EQ(std::string(file_sys_get_cwd()), dir.path());
}

TEST(DirectoryWalk, TwentyNineLevelsFit) {
  scratch_dir dir;
  cwd_guard guard;
  // Depth counts opens, not distinct directories, so opening the same one 29 times fills levels 0
  // to 28. Closing then returns 27 down to -1.
  for (int level = 0; level < 29; ++level) {
    file_info* entry = file_sys_opendir(dir.path().c_str(), nullptr);
    ASSERT_NE(entry, nullptr) << level;
    ffree(const_cast<char*>(entry->name));
  }
  for (int level = 28; level >= 0; --level) ASSERT_EQ(file_sys_closedir(), level - 1);
}

TEST(FileSystemDeathTest, MisuseEndsWithItsMessageAndStatus) {
  scratch_dir dir;
  const std::string too_long_entry(4097, 'e');
  struct death_case {
    const char* what;
    std::function<void()> action;
    int status;
    const char* message;
  };
  // The limits are checked at several stages. For the search, "/" with 4093 letters is an
  // acceptable entry of 4094 characters, but adding "/name" makes 4099, beyond the 4095 that fit.
  const std::vector<death_case> cases = {
      {"dotdot under the root", [] { file_sys_make_abs_path("/..", nullptr); }, 43,
       "^file_sys_make_abs_path: dotdot directory in top level: /\\.\\.\n$"},
      {"dotdot under the root after normalising", [] { file_sys_make_abs_path("/a/../..", nullptr); }, 43,
       "^file_sys_make_abs_path: dotdot directory in top level: /a/\\.\\./\\.\\.\n$"},
      {"argument too long", [] { file_sys_make_abs_path(std::string(4097, 'a').c_str(), nullptr); }, 43,
       "^file_sys_make_abs_path: arg too long\n$"},
      {"absolute path too long for the buffer",
       [] { file_sys_make_abs_path(("/" + std::string(4095, 'a')).c_str(), nullptr); }, 43,
       "^file_sys_make_abs_path: path too long \\(4096 characters, at most 4095 fit\\)\n$"},
      {"relative path too long once joined",
       [&] {
         // Status 99 marks a failed preparation, so it cannot pass for the expected 43. The joined
         // length depends on the scratch directory's path, which is why the pattern accepts any
         // number.
         if (chdir(dir.path().c_str()) != 0) std::exit(99);
         file_sys_make_abs_path(std::string(4090, 'r').c_str(), nullptr);
       },
       43, "^file_sys_make_abs_path: path too long \\([0-9]+ characters, at most 4095 fit\\)\n$"},
      {"search-list entry too long", [&] { file_sys_search_plain("f", too_long_entry.c_str()); }, 43,
       "^file_sys_search_plain: directory entry too long \\(4097 characters\\)\n$"},
      {"search-list entry and name too long",
       [] { file_sys_search_plain("name", ("/" + std::string(4093, 'd')).c_str()); }, 43,
       "^file_sys_search_plain: path too long for \"name\" in \"/d+\"\n$"},
      {"drive letter", [] { file_sys_set_cwd("c:\\games"); }, 43,
       "^file_sys_set_cwd: No drive letters under Unix\n$"},
      {"working directory removed",
       [&] {
         const std::string gone = dir / "gone";
         // A process may remain in a directory that has been removed, but that directory no longer
         // has a path, so getcwd fails.
         if (mkdir(gone.c_str(), 0755) != 0 || chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) std::exit(99);
         file_sys_get_cwd();
       },
       18, "^file_sys_get_cwd: getcwd\\(\\) failed\n$"},
      {"thirtieth nested level",
       [&] {
         for (int level = 0; level < 29; ++level) {
           ffree(const_cast<char*>(file_sys_opendir(dir.path().c_str(), nullptr)->name));
         }
         file_sys_opendir(dir.path().c_str(), nullptr);
       },
       32, "^file_sys_opendir: nesting too deep -- aborting\n$"},
      {"close without open", [] { file_sys_closedir(); }, 42, "^file_sys_closedir: unbalanced call\n$"},
      {"one close too many",
       [&] {
         // The first close matches this open and succeeds; only the second has nothing left to
         // close.
         file_sys_opendir(dir.path().c_str(), nullptr);
         file_sys_closedir();
         file_sys_closedir();
       },
       42, "^file_sys_closedir: unbalanced call\n$"},
      {"next entry without open", [] { file_sys_dir_get_next(nullptr); }, 42,
       "^file_sys_dir_get_next: no directory open\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each action runs in its own child, so levels left open and changed working directories do
    // not carry over to the next row. The rows without an open rely on the test process itself
    // having no level open.
    EXPECT_EXIT(c.action(), testing::ExitedWithCode(c.status), c.message);
  }
}

}  // namespace
}  // namespace landloom
