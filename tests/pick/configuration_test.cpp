// landloom-pick's configuration check: the reader's verdict and the picker's
// own problems (check_configuration, as the browser engine calls it), the
// effective configuration the runs read, and what the picker refuses on its
// command line before any run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "config/keys.h"
#include "config/reader.h"
#include "pick/pick.h"

namespace landloom {
namespace {

using pick::problem_kind;

std::string config(const std::string& type, const std::string& keys) {
  return "[map_type]\nmap_type = " + type + "\n\n[" + type + "]\n" + keys;
}

const pick::config_problem* find(const pick::configuration_check& c, problem_kind kind) {
  for (const pick::config_problem& p : c.problems)
    if (p.kind == kind) return &p;
  return nullptr;
}

TEST(CheckConfiguration, VerdictAndProblems) {
  struct check_case {
    std::string text, type;
    bool reader_ok, refused;
    problem_kind kind;      // a problem of this kind is there
    std::string message;    // part of its message
    unsigned line;
  };
  const check_case cases[] = {
      {config("Desert", "map_size = 35\ncomp_oponents = 2\n"), "", false, true, problem_kind::unknown_key,
       "comp_oponents: unknown key; did you mean comp_opponents?", 6},
      {config("Desert", "map_size = 300\n"), "", false, true, problem_kind::out_of_range,
       "map_size = 300 is out of range; allowed: 35 to 230", 5},
      {config("Desert", "map_size = 36\n"), "", true, true, problem_kind::not_a_map_size, "35, 50, 70, 100, 150 or 230", 5},
      {config("Desert", "map_size = 4294967331\n"), "", true, false, problem_kind::beyond_32_bits,
       "map_size = 4294967331 is more than 32 bits hold: landloom reads 35", 5},
      {config("Desert", "island_dist = 500\n"), "", true, false, problem_kind::not_read,
       "island_dist is not read by Desert (it changes nothing)", 5},
      {config("Desrt", ""), "", true, true, problem_kind::unknown_map_type, "did you mean Desert?", 2},
      {config("Desert", ""), "Fjords", false, true, problem_kind::reader, "section [Fjords] in file \"c.ini\" not found",
       0},
      {config("Fjords", ""), "", true, true, problem_kind::never_finishes, "Fjords never finishes", 0},
      {config("Hard_fight", "water_width = 500\n"), "", true, true, problem_kind::generator_limit,
       "\"Parameter missing: \"big_island_dist\"\" (big_island_dist is not set; status 19)", 0},
      {config("Hard_fight", "water_width = 500\nbig_island_dist = 1100\n"), "", true, true, problem_kind::generator_limit,
       "(big_island_dist = 1100, water_width = 500: big_island_dist at least 1200; status 19)", 0},
      {config("Desert", "") + "[Arctic]\ncomp_opponents = 1\n", "Arctic", true, true, problem_kind::generator_limit,
       "\"Minimum 2 comp_opponents, to get two special resources\" (comp_opponents = 1; status 43)", 0},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.message);
    const pick::configuration_check check = pick::check_configuration(c.text, "c.ini", c.type);
    EXPECT_EQ(check.reader.ok, c.reader_ok) << check.reader.message;
    EXPECT_EQ(check.refused(), c.refused);
    const pick::config_problem* p = find(check, c.kind);
    ASSERT_NE(p, nullptr) << pick::problem_kind_name(c.kind);
    EXPECT_NE(p->message.find(c.message), std::string::npos) << p->message;
    EXPECT_EQ(p->line, c.line);
    // The configuration keys are left at their defaults for the next reader.
    EXPECT_EQ(map_size, 100);
    EXPECT_EQ(found_map_size, 0);
  }
  // The reader's verdict is landloom's, word for word.
  const pick::configuration_check typo = pick::check_configuration(config("Desert", "comp_oponents = 2\n"), "c.ini");
  EXPECT_EQ(typo.reader.status, 44);
  EXPECT_EQ(typo.reader.message, "\"c.ini\": section [Desert]: Identifier \"comp_oponents\" unknown\n");
  EXPECT_EQ(typo.reader.line, 5u);
  EXPECT_EQ(typo.type, "Desert");
  EXPECT_EQ(find(typo, problem_kind::unknown_key)->nearest, "comp_opponents");
  const pick::configuration_check fine = pick::check_configuration(config("Desert", "map_size = 35\n"), "c.ini");
  EXPECT_TRUE(fine.reader.ok);
  EXPECT_FALSE(fine.refused());
}

// The effective configuration is the file as it stands, byte for byte, but
// for the lines the command line sets; landloom reads the values set.
TEST(EffectiveConfiguration, TheFileWithTheCommandLinesLines) {
  const std::string dir = test::make_temp_dir();
  const std::string source =
      "# mine\r\n[map_type]\r\nmap_type = Arctic\r\nmap_type = Desert\r\n\r\n[Desert]\r\nmap_size = 70 # kept?\r\n"
      "lake_dist = 5\r\n[Arctic]\r\nwater_width = 3\r\n";
  test::write_file(dir + "/c.ini", source);
  const pick::configuration cfg = pick::build_configuration(
      dir + "/c.ini", "Desert",
      {{"map_size", "35", "--size 35"}, {"comp_opponents", "2", "--opponents 2"}, {"map_size", "50", "--size 50"}});
  ASSERT_TRUE(cfg.errors.empty()) << cfg.errors[0];
  const std::string expected =
      "# Effective configuration written by landloom-pick: \"" + dir + "/c.ini\" with --type Desert --size 35 "
      "--opponents 2 --size 50.\n# \"landloom -i THIS_FILE -SEED\" builds the map of SEED.\n"
      "# mine\r\n[map_type]\r\nmap_type = Desert   # landloom-pick --type\n#map_type = Desert   # landloom-pick --type\n"
      "\r\n[Desert]\r\ncomp_opponents = 2                  # landloom-pick (--opponents 2)\n"
      "map_size = 50                       # landloom-pick (--size 50)\nlake_dist = 5\r\n[Arctic]\r\nwater_width = 3\r\n";
  EXPECT_EQ(cfg.text, expected);
  EXPECT_EQ(cfg.map_size, 50u);
  // Read again (as a later search would), the heading is not repeated.
  test::write_file(dir + "/again.ini", cfg.text);
  const pick::configuration again = pick::build_configuration(dir + "/again.ini", "", {});
  EXPECT_EQ(again.text.substr(again.text.find('\n', again.text.find('\n') + 1) + 1),
            cfg.text.substr(cfg.text.find('\n', cfg.text.find('\n') + 1) + 1));
  // A map type without its section gets one at the end, with the keys set.
  test::write_file(dir + "/none.ini", "[map_type]\nmap_type = Desert");
  const pick::configuration added = pick::build_configuration(dir + "/none.ini", "", {{"map_size", "35", "--size 35"}});
  EXPECT_NE(added.text.find("map_type = Desert\n\n[Desert]\nmap_size = 35"), std::string::npos) << added.text;
  EXPECT_NE(added.warnings.at(0).find("has no [Desert] section: the built-in defaults are used"), std::string::npos);
  // A map size the file gets wrong is no refusal when the command line sets another.
  test::write_file(dir + "/size.ini", config("Desert", "map_size = 36\n"));
  EXPECT_TRUE(pick::build_configuration(dir + "/size.ini", "", {{"map_size", "35", "--size 35"}}).errors.empty());
  EXPECT_EQ(pick::build_configuration(dir + "/size.ini", "", {}).errors.at(0),
            "\"" + dir + "/size.ini\", line 5: map_size = 36: landloom builds maps of size 35, 50, 70, 100, 150 or 230 only");
}

// A --set value is accepted as far as the file itself accepts one: a line of
// 397 characters; the compact form "key=value" is written when the spaced
// one is too long, and the refusal names the option.
TEST(EffectiveConfiguration, LongSetValuesAsFarAsTheFileTakesThem) {
  const std::string dir = test::make_temp_dir();
  test::write_file(dir + "/c.ini", config("Desert", "map_size = 35\n"));
  const std::size_t room = CONFIG_MAX_LINE_LENGTH - std::string("mapfile=").size();
  struct long_case {
    std::string value;
    bool accepted;
  };
  const long_case cases[] = {
      {std::string(room, 'm'), true},
      {std::string(room + 1, 'm'), false},
      {"a b" + std::string(room - 5, 'm'), true},  // quoted: two characters fewer
      {"a b" + std::string(room - 4, 'm'), false},
  };
  for (const long_case& c : cases) {
    SCOPED_TRACE(c.value.size());
    const std::string origin = "--set mapfile=" + c.value;
    const pick::configuration cfg = pick::build_configuration(dir + "/c.ini", "", {{"mapfile", c.value, origin}});
    EXPECT_EQ(cfg.errors.empty(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(cfg.errors.at(0).rfind(origin + ": mapfile: the value has", 0), 0u) << cfg.errors[0];
      continue;
    }
    test::write_file(dir + "/effective.ini", cfg.text);
    config_error error;
    ASSERT_TRUE(read_ini_reporting(config_request{.path = (dir + "/effective.ini").c_str()}, error)) << error.message;
    EXPECT_EQ(std::string(mapfile), c.value);
    reset_reader();
  }
  const pick::configuration wide =
      pick::build_configuration(dir + "/c.ini", "", {{"lake_dist", "4294967396", "--set lake_dist=4294967396"}});
  EXPECT_TRUE(wide.errors.empty());
  EXPECT_EQ(wide.warnings.at(0),
            "--set lake_dist=4294967396: lake_dist = 4294967396 is more than 32 bits hold: landloom reads 100");
}

test::run_result pick_in(const std::string& dir, const std::vector<std::string>& args) {
  return test::run_program(dir, LANDLOOM_PICK_EXE, args);
}

// Refused before any run: a map file that is one of the picker's own files,
// and a command line it cannot read (one line, and where the usage is).
TEST(PickCommandLine, RefusalsBeforeAnyRun) {
  struct refusal_case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const refusal_case cases[] = {
      {{"--set", "mapfile=landloom.ini"}, 44, "mapfile \"landloom.ini\" is the configuration landloom-pick reads"},
      {{"--set", "mapfile=./landloom-pick.ini"}, 44,
       "mapfile \"./landloom-pick.ini\" is the effective configuration landloom-pick writes"},
      {{"--out", "kept", "--set", "mapfile=kept/landloom-pick.ini"}, 44, "is the effective configuration"},
      {{"--out", "kept", "--set", "mapfile=kept/pick-3.tavu map"}, 44, "is one of the kept files landloom-pick writes"},
      {{"--seeds", "0x10000"}, 11, "--seeds needs A-B with 0 <= A <= B <= 65535"},
      {{"--seeds", "1-x"}, 11, "--seeds needs A-B"},
      {{"--frobnicate"}, 11, "unknown option \"--frobnicate\""},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(test::name_of_args(c.args));
    const std::string dir = test::make_temp_dir();
    const std::string ini = config("Desert", "map_size = 35\n");
    test::write_file(dir + "/landloom.ini", ini);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--seeds", "1-2"});
    if (c.args[0] == "--seeds") args = c.args;
    const test::run_result r = pick_in(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(test::read_file(dir + "/landloom.ini"), ini);
    EXPECT_FALSE(test::file_exists(dir + "/landloom-pick.ini"));
    if (c.status == 11) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find("; see landloom-pick --help\n"), std::string::npos);
    }
  }
}

// Seeds in the forms landloom takes them: decimal, 0x hexadecimal, 0 octal.
TEST(PickCommandLine, SeedsInLandloomsForms) {
  const std::pair<std::string, std::vector<unsigned>> cases[] = {
      {"0x10-0x12", {16, 17, 18}}, {"010-011", {8, 9}}, {"7", {7}}, {"0X1f-32", {31, 32}}};
  for (const auto& [seeds, expected] : cases) {
    SCOPED_TRACE(seeds);
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/landloom.ini", config("Desert", "map_size = 35\n"));
    const test::run_result r = pick_in(dir, {"--seeds", seeds, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    std::vector<unsigned> tried;
    for (const auto& s : j["seeds"]) tried.push_back(s["seed"]);
    EXPECT_EQ(tried, expected);
  }
}

// A large configuration is checked in one pass (a long file of comments
// reads in about the time landloom takes), and a stop signal while it is
// checked ends the picker at once with 130, leaving nothing behind.
TEST(PickCommandLine, LargeConfigurationIsLinearAndAnswersSignals) {
  const std::string dir = test::make_temp_dir(), tmp = test::make_temp_dir();
  std::string big = config("Desert", "map_size = 35\n");
  const std::string comment = "# " + std::string(60, '-') + "\n";
  big.reserve(40u << 20);
  while (big.size() < (40u << 20)) big += comment;
  test::write_file(dir + "/landloom.ini", big);

  const auto start = std::chrono::steady_clock::now();
  const test::run_result r = test::run_program_with_env(dir, LANDLOOM_PICK_EXE, {"--seeds", "1-1", "--jobs", "1"},
                                                        {"TMPDIR=" + tmp});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LT(seconds, 30.0);  // 660,000 lines; a check quadratic in the lines would take hours

  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::fflush(nullptr);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("TMPDIR", tmp.c_str(), 1);
      close(err[0]);
      if (chdir(dir.c_str()) != 0 || dup2(err[1], 2) < 0) _exit(127);
      execl(LANDLOOM_PICK_EXE, LANDLOOM_PICK_EXE, "--seeds", "1-1", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    // The signal goes once the picker says it reads the file (a slow start,
    // under a sanitizer or on a loaded machine, must not meet it earlier).
    std::string said;
    char chunk[256];
    for (ssize_t n; said.find("reading") == std::string::npos && (n = read(err[0], chunk, sizeof chunk)) > 0;)
      said.append(chunk, static_cast<std::size_t>(n));
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, sig);
    while (read(err[0], chunk, sizeof chunk) > 0) {
    }
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_LT(waited, 2.0);
    EXPECT_TRUE(test::names_in(tmp).empty());
  }
}

}  // namespace
}  // namespace landloom
