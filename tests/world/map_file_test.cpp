// The map file: header, word layout, sizes, replacement, and that a failed
// write never leaves a damaged map at the destination.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <array>
#include <cstdint>
#include <string>

#include "common/test_support.h"
#include "world/map_file.h"
#include "world/world.h"

namespace landloom {
namespace {

std::uint32_t word_at(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 3])) << 24;
}

struct size_case {
  std::uint32_t lx, ly;
  std::size_t bytes;
};

TEST(MapFile, HeaderAndLengthForEverySize) {
  constexpr std::array<size_case, 6> sizes = {{{30, 46, 5544}, {40, 52, 8344}, {50, 60, 12024},
                                               {60, 70, 16824}, {75, 82, 24624}, {100, 96, 38424}}};
  std::string dir = test::make_temp_dir();
  for (const size_case& s : sizes) {
    test::fresh_grid(s.lx, s.ly);
    std::string path = dir + "/map " + std::to_string(s.lx);
    write_map_to_file(path.c_str());
    std::string bytes = test::read_file(path);
    ASSERT_EQ(bytes.size(), s.bytes) << s.lx;
    EXPECT_EQ(bytes.substr(0, 8), std::string("tAvuMap\0", 8));
    EXPECT_EQ(word_at(bytes, 8), 0u);
    EXPECT_EQ(word_at(bytes, 12), 0u);
    EXPECT_EQ(word_at(bytes, 16), s.lx);
    EXPECT_EQ(word_at(bytes, 20), s.ly);
  }
}

TEST(MapFile, WordsCarryTheFileBitsAndUnassignedStaysAllOnes) {
  std::string dir = test::make_temp_dir();
  test::fresh_grid(30, 46);
  world[0] = GRASSLAND;
  world[1] = COAST | RIVER | COMPUTER_START;
  std::string path = dir + "/landloom.tavu map";
  write_map_to_file(path.c_str());
  std::string bytes = test::read_file(path);
  EXPECT_EQ(bytes.substr(24, 4), std::string("\x02\x00\x00\x78", 4));
  EXPECT_EQ(word_at(bytes, 28), 0x78400081u);
  EXPECT_EQ(word_at(bytes, 32), 0xFFFFFFFFu);
  EXPECT_EQ(word_at(bytes, 24 + 4 * 1379), 0xFFFFFFFFu);
}

TEST(MapFile, SecondWriteReplacesTheFile) {
  std::string dir = test::make_temp_dir();
  std::string path = dir + "/landloom.tavu map";
  test::write_file(path, std::string(100000, 'x'));
  test::fresh_grid(30, 46);
  write_map_to_file(path.c_str());
  world[0] = HILLS;
  write_map_to_file(path.c_str());
  std::string bytes = test::read_file(path);
  EXPECT_EQ(bytes.size(), 5544u);
  EXPECT_EQ(word_at(bytes, 24), 0x7800000Au);
}

// The two ways a map is written: an unnamed file linked into place, and the
// named temporary file of file systems without unnamed files.
struct writing_way {
  const char* name;
  bool unnamed;
};
constexpr std::array<writing_way, 2> kWays = {{{"unnamed file", true}, {"named temporary file", false}}};

// Selects a way for one scope of a test.
class way_in_use {
 public:
  explicit way_in_use(const writing_way& way) { map_file_use_unnamed_files_for_test(way.unnamed); }
  ~way_in_use() { map_file_use_unnamed_files_for_test(true); }
};

TEST(MapFile, ReplacingKeepsPermissionsAndSymbolicLinks) {
  for (const writing_way& way : kWays) {
    SCOPED_TRACE(way.name);
    way_in_use in_use(way);
    std::string dir = test::make_temp_dir();
    test::fresh_grid(30, 46);
    world[0] = HILLS;
    std::string target = dir + "/maps/current.map";
    std::filesystem::create_directory(dir + "/maps");
    test::write_file(target, "old map");
    chmod(target.c_str(), 0640);
    std::string link = dir + "/landloom.tavu map";
    ASSERT_EQ(symlink("maps/current.map", link.c_str()), 0);
    write_map_to_file(link.c_str());
    struct stat status;
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced by a plain file";
    std::string bytes = test::read_file(target);
    ASSERT_EQ(bytes.size(), 5544u);
    EXPECT_EQ(word_at(bytes, 24), 0x7800000Au);
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/maps"), {}), 1) << "a temporary file was left";
    // A new map gets the permissions of a plainly created file.
    const mode_t mask = umask(027);
    write_map_to_file((dir + "/new.map").c_str());
    umask(mask);
    ASSERT_EQ(stat((dir + "/new.map").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3) << "a temporary file was left";
  }
}

TEST(MapFileDeathTest, FailuresEndWithTheCheckedStatuses) {
  std::string dir = test::make_temp_dir();
  test::fresh_grid(30, 46);
  std::string missing_dir = dir + "/no such dir/landloom.tavu map";
  EXPECT_EXIT(write_map_to_file(missing_dir.c_str()), testing::ExitedWithCode(29),
              "cannot open \".*no such dir/landloom.tavu map\": permission denied\n");
  EXPECT_EXIT(write_map_to_file(dir.c_str()), testing::ExitedWithCode(29), "permission denied");
  EXPECT_EXIT(write_map_to_file("/dev/full"), testing::ExitedWithCode(30), "cannot close: disk full\\?\n");
  // A device named as the map is written in place, never replaced or removed.
  struct stat device;
  ASSERT_EQ(stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// A file size limit makes the writes fail like a full disk would; with the
// limit's signal left at its default it ends the process in mid-write, as an
// interrupt would.  Either way nothing is left at the destination or beside it.
TEST(MapFileDeathTest, AFailedOrInterruptedWriteLeavesNoFileAtTheDestination) {
  for (const writing_way& way : kWays) {
    for (bool signalled : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (signalled ? ", ended by the signal" : ", write fails"));
      std::string dir = test::make_temp_dir();
      std::string path = dir + "/landloom.tavu map";
      test::fresh_grid(100, 96);
      const auto write_beyond_limit = [&] {
        map_file_use_unnamed_files_for_test(way.unnamed);
        std::signal(SIGXFSZ, signalled ? SIG_DFL : SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        write_map_to_file(path.c_str());
      };
      if (signalled) {
        EXPECT_EXIT(write_beyond_limit(), testing::KilledBySignal(SIGXFSZ), "");
      } else {
        EXPECT_EXIT(write_beyond_limit(), testing::ExitedWithCode(30), "cannot close: disk full\\?\n");
      }
      EXPECT_FALSE(test::file_exists(path));
      EXPECT_TRUE(std::filesystem::is_empty(dir)) << "the temporary file was left behind";
    }
  }
}

}  // namespace
}  // namespace landloom
