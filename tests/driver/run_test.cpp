// Whole runs of the program: the command line, the first log lines and the
// driver's own failures.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/test_support.h"
#include "config/keys.h"
#include "config/reader.h"
#include "driver/driver.h"
#include "positions/start_positions.h"
#include "support/process_exit.h"
#include "world/world.h"

namespace landloom {
namespace {

// Starts the generator in a new temporary directory and judges it by exit status, printed text and
// the files it leaves. Most tests write a landloom.ini first, then call test::run_landloom and
// compare what comes back; the tables feed one parameterised body each. Runs that need no map use
// a map type that ends with status 44, which also proves that options and configuration were
// accepted. The last test calls landloom_main itself in a death-test child, because it has to read
// the program's globals, which a separate process would not show.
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

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of cli_case. Without it a failing case would be shown as raw bytes.
void PrintTo(const cli_case& c, std::ostream* os) { *os << test::name_of_args(c.args); }

// The instantiated cases run as suite Table/CommandLine, so the plain TEST(CommandLine, ...) tests
// below can share the name without sharing this fixture.
class CommandLine : public testing::TestWithParam<cli_case> {};

TEST_P(CommandLine, StatusNoticeAndUsage) {
  const cli_case& c = GetParam();
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini", UNKNOWN_TYPE_INI);
  // The second copy is the target of the cases that name "path" through -i. Without it they would
  // end with 20, file not found, instead of 44.
  test::write_file(dir + "/path", UNKNOWN_TYPE_INI);
  test::run_result r = test::run_landloom(dir, c.args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out.find(NOTICE_START) != std::string::npos, c.notice) << r.out;
  EXPECT_EQ(r.out.find(USAGE_START) != std::string::npos, c.usage) << r.out;
}

// Order matters: "-g -x" hides the notice because -g is read before the bad option, while "-x -g"
// stops at -x and still prints it. Options can be joined, so "-gipath" means -g and -i with the
// file name "path". A repeated -a, a missing file name, a positional argument and --version beside
// another option all give 11. "-08" is refused because a leading 0 means octal, which has no digit
// 8.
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
                    cli_case{{}, 44, true, false}),
    [](const testing::TestParamInfo<cli_case>& info) { return test::name_of_args(info.param.args); });

TEST(CommandLine, VersionPrintsBannerAndNotice) {
  std::string dir = test::make_temp_dir();
  test::run_result r = test::run_landloom(dir, {"--version"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the start, so this demands that the output begins with
  // the banner, directly followed by the notice.
  EXPECT_EQ(r.out.rfind("landloom Version 1.1.0, a configurable map generator for Tavu\n" + NOTICE_START, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("COPYING"), std::string::npos);
  EXPECT_FALSE(test::file_exists(dir + "/landloom.log"));
}

TEST(CommandLine, UsageTextIsExact) {
  std::string dir = test::make_temp_dir();
  test::run_result r = test::run_landloom(dir, {"-g", "-z"});
  // The whole output is compared, which works only because -g keeps the notice out of it. Any
  // change to the usage text has to be made here too.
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
  // A directory exists but is no configuration file, so it must give the same status and message
  // as a missing file, with the name passed to -i.
  test::run_result directory = test::run_landloom(dir, {"-g", "-i", "/tmp"});
  EXPECT_EQ(directory.status, 20);
  EXPECT_EQ(directory.err, "landloom: cannot find /tmp\n");
  EXPECT_FALSE(test::file_exists(dir + "/landloom.log"));
}

// Returns the first seed line including its newline, or an empty string when there is none, so a
// missing line shows up as a plain mismatch in the caller.
std::string seed_line(const std::string& log) {
  std::smatch m;
  std::regex_search(log, m, std::regex("Seed value 0x[0-9a-f]{4}=[0-9]+\n"));
  return m.str();
}

struct seed_case {
  std::string arg;
  std::string line;
};

void PrintTo(const seed_case& c, std::ostream* os) { *os << c.arg; }

class SeedOption : public testing::TestWithParam<seed_case> {};

TEST_P(SeedOption, IsLoggedAsTheSixteenBitSeed) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini", UNKNOWN_TYPE_INI);
  test::run_result r = test::run_landloom(dir, {"-g", GetParam().arg});
  EXPECT_EQ(r.status, 44);
  EXPECT_EQ(seed_line(test::read_file(dir + "/landloom.log")), GetParam().line);
}

// Numbers follow C notation: "-0x1F" is 31 and "-010" is octal 8. Only the low sixteen bits are
// kept, so 65537 = 0x10001 becomes 1. A number can be joined with -a on either side.
INSTANTIATE_TEST_SUITE_P(Table, SeedOption,
                         testing::Values(seed_case{"-1234", "Seed value 0x04d2=1234\n"}, seed_case{"-0x1F", "Seed value 0x001f=31\n"},
                                         seed_case{"-010", "Seed value 0x0008=8\n"}, seed_case{"-65537", "Seed value 0x0001=1\n"},
                                         seed_case{"-5a", "Seed value 0x0005=5\n"}, seed_case{"-a5", "Seed value 0x0005=5\n"}),
                         [](const testing::TestParamInfo<seed_case>& info) { return test::name_of_args({info.param.arg}); });

TEST(RunLogOrder, FirstLinesOfARunAndTheUnknownMapType) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini", UNKNOWN_TYPE_INI);
  test::run_result first = test::run_landloom(dir, {"-g", "-7"});
  EXPECT_EQ(first.status, 44);
  EXPECT_EQ(first.out, "unknown map type: Nowhere\n");
  // The same directory is used again, so this run appends to the first one's log.
  test::run_landloom(dir, {"-g", "-7"});
  std::string log = test::read_file(dir + "/landloom.log");
  const std::string ts = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: ";
  // The 3 opponents are not in the configuration, so that line also pins the default. Dots in the
  // version are escaped because this text is used as a regular expression.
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
  // regex_match must cover the entire log, so an extra, missing or reordered line in either run
  // fails.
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
  // The size is logged before it is checked, so the rejected value 36 stands right above the
  // message.
  EXPECT_NE(log.find("map_size = 36\nInvalid map size\n"), std::string::npos) << log;
}

// A run seeded from the clock logs its seed, and that seed gives the run
// again.  Some seeds of this configuration end without a map (the islands do
// not always leave room for every start), so the run is held to whichever
// end the clock's seed gives: the map with its success line, or the debug
// map.
TEST(SuccessfulRun, WritesTheMapAndTheLoggedSeedReproducesIt) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini",
                   "[map_type]\nmap_type = Volcano_Islands\n[Volcano_Islands]\nmap_size = 100\nmapfile = \"my map.tavu\"\n");
  test::run_result first = test::run_landloom(dir, {"-g"});  // seed from the clock
  ASSERT_TRUE(first.status == 0 || first.status == 19) << first.status << first.out;
  std::string log = test::read_file(dir + "/landloom.log");
  const std::string product = first.status == 0 ? "/my map.tavu" : "/debug.tavu map";
  if (first.status == 0) {
    const std::string success = "Map \"my map.tavu\" written successfully\n";
    // Must stop the test here: with shorter output the unsigned subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(first.out.size(), success.size());
    EXPECT_EQ(first.out.substr(first.out.size() - success.size()), success);
    EXPECT_TRUE(std::regex_search(log, std::regex("\n[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: Map written\n$")))
        << log;
    EXPECT_FALSE(test::file_exists(dir + "/landloom.tavu map"));
  }
  // Read before the second run, which writes to the same file name.
  std::string map = test::read_file(dir + product);
  ASSERT_EQ(map.size(), 16824u);

  std::smatch seed;
  ASSERT_TRUE(std::regex_search(log, seed, std::regex("Seed value 0x[0-9a-f]{4}=([0-9]+)\n")));
  // The captured decimal seed becomes an option, for example 1234 gives "-1234".
  test::run_result again = test::run_landloom(dir, {"-g", "-a", "-" + seed[1].str()});
  EXPECT_EQ(again.status, first.status);
  EXPECT_EQ(again.out, first.out);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary maps.
  EXPECT_TRUE(test::read_file(dir + product) == map) << "the logged seed gave another map";
}

// The start slots and the rating threshold as the map type finds them: the
// unknown map type ends the run right at the dispatch, where an exit handler
// looks at them.
struct slots_case {
  const char* name;
  // Appended to UNKNOWN_TYPE_INI, whose last section is [Nowhere], so the lines land in that
  // section.
  std::string keys;          // lines of the map type's section
  unsigned computer_slots;   // slots 1 to this are computer slots
  unsigned min_rating;       // startpos_min_rating at the dispatch
};

// Global because the exit handler receives nothing but the status. It is set in the child before
// the handler can run.
slots_case expected_slots;

// Slot 0 must be the human start, slots 1 to computer_slots computer starts and the rest exactly
// 0. With 3 computer slots, slot 4 and above must be empty.
void check_slots_at_exit(int status) {
  bool ok = status == 44 && start_pos_mask[0] == HUMAN_START && startpos_min_rating == expected_slots.min_rating;
  for (unsigned slot = 1; slot < start_pos_mask.size(); ++slot)
    ok = ok && start_pos_mask[slot] == (slot <= expected_slots.computer_slots ? COMPUTER_START : 0u);
  // Turns the verdict into the child's exit code, the one thing the parent checks, and ends at
  // once without running atexit handlers or static destructors.
  std::_Exit(ok ? 0 : 1);
}

TEST(StartSlotsDeathTest, ComputerSlotsAndMinimumRating) {
  const slots_case cases[] = {
      {"defaults", "", 3, 41},
      {"fourteen opponents, slot 15 stays free", "comp_opponents = 14\n", 14, 41},
      {"one opponent", "comp_opponents = 1\n", 1, 41},
      {"a configured rating is kept", "startpos_min_rating = 60\n", 3, 60},
  };
  for (const slots_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = test::make_temp_dir();
    test::write_file(dir + "/landloom.ini", UNKNOWN_TYPE_INI + c.keys);
    std::vector<std::string> args = {"landloom", "-g", "-1"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must outlive the call and must not be changed
    // after this loop.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The block runs in a child process, so the directory change, the redirected output and the
    // changed globals do not reach the next case. Reader and slot mask are reset because the child
    // starts with the parent's state. Code 2 marks a landloom_main that returned without reaching
    // the handler, and a failed setup aborts; neither can pass as 0.
    EXPECT_EXIT(
        {
          if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) std::abort();
          reset_reader_for_test();
          start_pos_mask.fill(0);
          expected_slots = c;
          set_exit_handler(check_slots_at_exit);
          landloom_main(3, argv.data());
          std::_Exit(2);
        },
        testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace landloom
