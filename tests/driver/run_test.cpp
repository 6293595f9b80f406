// Whole runs of the program: the command line, the first log lines and the
// driver's own failures.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace landloom {
namespace {

const std::string NOTICE_START = "landloom Copyright (C)";
const std::string USAGE_START = "usage: landloom [options]\n Options:\n";

// A configuration whose map type the program does not know: it is read
// completely and the run ends at the dispatch.
const std::string UNKNOWN_TYPE_INI = "[map_type]\nmap_type = Nowhere\n[Nowhere]\nmap_size = 35\n";

struct cli_case {
  std::vector<std::string> args;
  int status;
  bool notice;  // licence notice on standard output
  bool usage;   // usage text on standard output
};

class CommandLine : public testing::TestWithParam<cli_case> {};

TEST_P(CommandLine, StatusNoticeAndUsage) {
  const cli_case& c = GetParam();
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini", UNKNOWN_TYPE_INI);
  test::write_file(dir + "/path", UNKNOWN_TYPE_INI);
  test::run_result r = test::run_landloom(dir, c.args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out.find(NOTICE_START) != std::string::npos, c.notice) << r.out;
  EXPECT_EQ(r.out.find(USAGE_START) != std::string::npos, c.usage) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(cli_case{{"--help"}, 11, true, true},
                    cli_case{{"--version", "-g"}, 11, true, true},
                    cli_case{{"-g", "-x"}, 11, false, true},
                    cli_case{{"-x", "-g"}, 11, true, true},
                    cli_case{{"-a", "-a"}, 11, true, true},
                    cli_case{{"-aa"}, 11, true, true},
                    cli_case{{"-i"}, 11, true, true},
                    cli_case{{"-ia", "path"}, 11, true, true},
                    cli_case{{"-08"}, 11, true, true},
                    cli_case{{"-g", "positional"}, 11, false, true},
                    cli_case{{"-g"}, 44, false, false},
                    cli_case{{"-g", "-i", "path"}, 44, false, false},
                    cli_case{{"-gipath"}, 44, false, false},
                    cli_case{{}, 44, true, false}));

TEST(CommandLine, VersionPrintsBannerAndNotice) {
  std::string dir = test::make_temp_dir();
  test::run_result r = test::run_landloom(dir, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("landloom Version 1.1.0, a configurable map generator for Tavu\n" + NOTICE_START, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("COPYING"), std::string::npos);
  EXPECT_FALSE(test::file_exists(dir + "/landloom.log"));
}

TEST(CommandLine, UsageTextIsExact) {
  std::string dir = test::make_temp_dir();
  test::run_result r = test::run_landloom(dir, {"-g", "-z"});
  EXPECT_EQ(r.out,
            "usage: landloom [options]\n Options:\n --version     prints a version string\n --help        prints this help "
            "message (for further help see\n               the \"readme.txt\" file that came with landloom)\n -i filename   use "
            "filename as configuration file (default: landloom.ini)\n -a            overwrite log file \"landloom.log\", do not "
            "append\n -g            suppress the GNU copyright message\n -number       a decimal positive number.  Serves as a "
            "seed value\n               for map generation.  For debugging purposes only.\n");
}

TEST(CommandLine, MissingOrDirectoryConfigurationExits20) {
  std::string dir = test::make_temp_dir();
  test::run_result missing = test::run_landloom(dir, {"-g"});
  EXPECT_EQ(missing.status, 20);
  EXPECT_EQ(missing.err, "landloom: cannot find landloom.ini\n");
  test::run_result directory = test::run_landloom(dir, {"-g", "-i", "/tmp"});
  EXPECT_EQ(directory.status, 20);
  EXPECT_EQ(directory.err, "landloom: cannot find /tmp\n");
  EXPECT_FALSE(test::file_exists(dir + "/landloom.log"));
}

std::string seed_line(const std::string& log) {
  std::smatch m;
  std::regex_search(log, m, std::regex("Seed value 0x[0-9a-f]{4}=[0-9]+\n"));
  return m.str();
}

struct seed_case {
  std::string arg;
  std::string line;
};

class SeedOption : public testing::TestWithParam<seed_case> {};

TEST_P(SeedOption, IsLoggedAsTheSixteenBitSeed) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini", UNKNOWN_TYPE_INI);
  test::run_result r = test::run_landloom(dir, {"-g", GetParam().arg});
  EXPECT_EQ(r.status, 44);
  EXPECT_EQ(seed_line(test::read_file(dir + "/landloom.log")), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Table, SeedOption,
                         testing::Values(seed_case{"-1234", "Seed value 0x04d2=1234\n"}, seed_case{"-0x1F", "Seed value 0x001f=31\n"},
                                         seed_case{"-010", "Seed value 0x0008=8\n"}, seed_case{"-65537", "Seed value 0x0001=1\n"},
                                         seed_case{"-5a", "Seed value 0x0005=5\n"}, seed_case{"-a5", "Seed value 0x0005=5\n"}));

TEST(RunLogOrder, FirstLinesOfARunAndTheUnknownMapType) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini", UNKNOWN_TYPE_INI);
  test::run_result first = test::run_landloom(dir, {"-g", "-7"});
  EXPECT_EQ(first.status, 44);
  EXPECT_EQ(first.out, "unknown map type: Nowhere\n");
  test::run_landloom(dir, {"-g", "-7"});
  std::string log = test::read_file(dir + "/landloom.log");
  const std::string ts = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: ";
  const std::string one_run =
      "########   Separator line between landloom runs   ###########################\n" + ts +
      "generated by \"landloom\" Version 1\\.1\\.0\n"
      "signature=0x[0-9a-f]{8}\n"
      "Seed value 0x0007=7\n"
      "close/reopen log file to save seed in case of a segmentation fault\n"
      "map_type_name = Nowhere\n"
      "map_size = 35\n"
      "comp_opponents = 3\n"
      "unknown map type: Nowhere\n";
  EXPECT_TRUE(std::regex_match(log, std::regex(one_run + one_run))) << log;
  EXPECT_FALSE(test::file_exists(dir + "/landloom.tavu map"));

  // -a overwrites the log and writes no separator line.
  test::run_landloom(dir, {"-g", "-a", "-7"});
  log = test::read_file(dir + "/landloom.log");
  EXPECT_EQ(log.rfind("########", 0), std::string::npos);
  EXPECT_TRUE(std::regex_search(log, std::regex("^" + ts + "generated by"))) << log;
}

TEST(RunLogOrder, InvalidMapSizeExits43) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini", "[map_type]\nmap_type = Nowhere\n[Nowhere]\nmap_size = 36\n");
  test::run_result r = test::run_landloom(dir, {"-g"});
  EXPECT_EQ(r.status, 43);
  EXPECT_EQ(r.out, "Invalid map size\n");
  std::string log = test::read_file(dir + "/landloom.log");
  EXPECT_NE(log.find("map_size = 36\nInvalid map size\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace landloom
