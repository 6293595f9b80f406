// The abort path of generation: the debug map, the notice, status 19.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/test_support.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/world.h"

namespace landloom {
namespace {

TEST(AbortDeathTest, WritesTheDebugMapPrintsTheNoticeAndExits19) {
  std::string dir = test::make_temp_dir();
  test::fresh_grid(30, 46);
  world[5] = MOUNTAINS;
  // The statement runs in a child process, so the chdir and the dup2 leave the test itself
  // untouched. Only standard error is matched, hence the redirection of standard output.
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::abort();
        log_fp = std::fopen("landloom.log", "w");
        std::fprintf(log_fp, "the caller's diagnostic\n");
        dup2(2, 1);  // the notice goes to standard output
        landloom_exit();
      },
      testing::ExitedWithCode(19),
      "Map generation aborted\\.  See \"landloom\\.log\" for details\\.\nCAUTION: The map \"debug\\.tavu map\" is not playable!!\n");
  std::string map = test::read_file(dir + "/debug.tavu map");
  // A 24-byte header plus 4 bytes for each of the 30 * 46 = 1380 tiles: 24 + 5520 = 5544.
  ASSERT_EQ(map.size(), 5544u);
  // Tile 5 starts at byte 44. The explicit length keeps the zero bytes, which would otherwise end
  // the string.
  EXPECT_EQ(map.substr(24 + 4 * 5, 4), std::string("\x0b\x00\x00\x78", 4));
  EXPECT_EQ(map.substr(24, 4), std::string("\xff\xff\xff\xff", 4));
  // The child never flushes the log itself, so this text must reach the disk through the exit
  // path.
  EXPECT_EQ(test::read_file(dir + "/landloom.log"), "the caller's diagnostic\n");
  EXPECT_FALSE(test::file_exists(dir + "/landloom.tavu map"));
}

TEST(AbortDeathTest, AFailedDebugMapEndsWithTheFileStatusAndNoNotice) {
  std::string dir = test::make_temp_dir();
  // A directory under the map's name makes opening it for writing fail.
  ASSERT_EQ(mkdir((dir + "/debug.tavu map").c_str(), 0755), 0);
  test::fresh_grid(30, 46);
  // Eq compares the whole output, so a notice printed as well would fail the test.
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::abort();
        log_fp = std::fopen("landloom.log", "w");
        dup2(2, 1);
        landloom_exit();
      },
      testing::ExitedWithCode(29), testing::Eq("cannot open \"debug.tavu map\": permission denied\n"));
}

}  // namespace
}  // namespace landloom
