// Whatever file a user hands the program, and whatever the disk does, the run
// ends with its documented status and message, and never leaves a damaged map
// where the game would load it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace landloom {
namespace {

const std::string kVolcano = "[map_type]\nmap_type = Volcano_Islands\n[Volcano_Islands]\nmap_size = 100\n";

struct hostile_case {
  const char* name;
  std::function<void(const std::string& dir)> prepare;  // writes cfg.ini (or whatever the case needs)
  std::vector<std::string> args;
  int status;
  std::string out;  // expected start of standard output
  std::string err;  // expected start of standard error
};

std::string repeat(const std::string& text, std::size_t times) {
  std::string result;
  result.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

void write_cfg(const std::string& dir, const std::string& contents) { test::write_file(dir + "/cfg.ini", contents); }

const std::vector<std::string> kArgs = {"-g", "-i", "cfg.ini", "-1"};

TEST(HostileInput, EveryRowEndsWithItsStatusAndMessage) {
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256 == '[' ? 'x' : (i * 7919 + 13) % 256);
  const std::vector<hostile_case> cases = {
      {"binary garbage", [&](const std::string& d) { write_cfg(d, garbage); }, kArgs, 44,
       "section \"map_type\" in file \"cfg.ini\" not found\n", ""},
      {"NUL byte inside the map type line",
       [](const std::string& d) { write_cfg(d, std::string("[map_type]\nmap_type = Volc\0ano_Islands\n", 38)); },
       kArgs, 44, "section [Volc] in file \"cfg.ini\" not found\n", ""},
      {"10 MB of comment lines",
       [](const std::string& d) { write_cfg(d, "[map_type]\n" + repeat("# a comment line that goes on\n", 350000)); },
       kArgs, 44, "[map_type]: no map_type definition found\n", ""},
      {"a single 100 000-character line",
       [](const std::string& d) { write_cfg(d, "[map_type]\nmap_type = " + std::string(100000, 'X') + "\n"); },
       kArgs, 44, "\"cfg.ini\": section []: Line longer than 397 characters", ""},
      {"key line without equal sign",
       [](const std::string& d) { write_cfg(d, kVolcano + "island_dist\n"); }, kArgs, 1, "",
       "landloom::read_ini::set_var_and_value: empty line -- aborting\n"},
      {"key and value without equal sign",
       [](const std::string& d) { write_cfg(d, kVolcano + "island_dist 900\n"); }, kArgs, 44,
       "Line is: \"island_dist 900\n\n\"\n\"cfg.ini\": section [Volcano_Islands]: equal sign missing after \"island_dist\"\n",
       ""},
      {"only carriage returns as line ends",
       [](const std::string& d) { write_cfg(d, "[map_type]\rmap_type = Volcano_Islands\r[Volcano_Islands]\r"); },
       kArgs, 44, "section \"map_type\" in file \"cfg.ini\" not found\n", ""},
      {"a directory as configuration file", [](const std::string& d) { mkdir((d + "/cfg.ini").c_str(), 0755); },
       kArgs, 20, "", "landloom: cannot find cfg.ini\n"},
      {"/dev/null as configuration file", [](const std::string&) {}, {"-g", "-i", "/dev/null", "-1"}, 44,
       "section \"map_type\" in file \"/dev/null\" not found\n", ""},
      // Inputs that never end are refused before anything is read or logged.
      {"/dev/zero as configuration file", [](const std::string&) {}, {"-g", "-i", "/dev/zero", "-1"}, 44, "",
       "landloom: cannot read /dev/zero: not a regular file\n"},
      {"/dev/urandom as configuration file", [](const std::string&) {}, {"-g", "-i", "/dev/urandom", "-1"}, 44,
       "", "landloom: cannot read /dev/urandom: not a regular file\n"},
      {"a FIFO as configuration file", [](const std::string& d) { mkfifo((d + "/cfg.ini").c_str(), 0644); },
       kArgs, 44, "", "landloom: cannot read cfg.ini: not a regular file\n"},
      {"a map file in a missing directory",
       [](const std::string& d) { write_cfg(d, kVolcano + "mapfile = \"no/such/dir.map\"\n"); }, kArgs, 29, "",
       "cannot open \"no/such/dir.map\": permission denied\n"},
      {"a run log that cannot be opened",
       [](const std::string& d) {
         write_cfg(d, kVolcano);
         mkdir((d + "/landloom.log").c_str(), 0755);
       },
       kArgs, 29, "", "cannot open \"landloom.log\": permission denied\n"},
  };
  for (const hostile_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::make_temp_dir();
    c.prepare(dir);
    test::run_result r = test::run_landloom(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_FALSE(test::file_exists(dir + "/landloom.tavu map"));
  }
}

// The signature is read first, with the checked open, so the refusal is the
// open's own (29); the run log already holds the run's first lines.  Run as an
// unprivileged user, since root reads every file.
TEST(HostileInput, AnUnreadableConfigurationIsRefused) {
  const std::string dir = test::make_temp_dir();
  write_cfg(dir, kVolcano);
  chmod((dir + "/cfg.ini").c_str(), 0);
  test::give_to_unprivileged_user(dir);
  test::run_result r = test::run_landloom_unprivileged(dir, kArgs);
  EXPECT_EQ(r.status, 29);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "cannot open \"cfg.ini\": permission denied\n");
  EXPECT_NE(test::read_file(dir + "/landloom.log").find("generated by \"landloom\""), std::string::npos);
}

TEST(HostileInput, AMapThatCannotBeFullyWrittenLeavesNothingAtItsName) {
  const std::string dir = test::make_temp_dir();
  write_cfg(dir, kVolcano);
  // 16 blocks of 512 bytes: room for the run log, not for the 16 KB map.
  test::run_result r = test::run_program(
      dir, "/bin/sh", {"-c", std::string("ulimit -f 16; trap '' XFSZ; exec '") + LANDLOOM_EXE + "' -g -i cfg.ini -1"});
  EXPECT_EQ(r.status, 30);
  EXPECT_EQ(r.err, "cannot close: disk full?\n");
  EXPECT_FALSE(test::file_exists(dir + "/landloom.tavu map"));
}

}  // namespace
}  // namespace landloom
