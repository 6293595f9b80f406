// The generation server: a run forked by it leaves what a landloom process
// leaves; the picker gives the same ranking, table and JSON through it as
// through landloom processes of its own; a run or a server that is killed
// costs one seed or nothing, never a hang; and a server that cannot serve
// hands its slot to the landloom program.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "pick/server.h"

namespace landloom {
namespace {

const std::string PICK = LANDLOOM_PICK_EXE;
const std::string SERVER = LANDLOOM_SERVER_EXE;
const std::string SOURCE = LANDLOOM_SOURCE_DIR;

const char* const FINISHING_TYPES[] = {"Navigation_required", "Hard_fight", "Micronesia",    "Mountains",      "Desert",
                                       "Arctic",              "The_big_river", "Great_Plains", "Volcano_Islands"};

// The smallest preset of a map type: its duel, else its small map.
std::string smallest_preset(const std::string& type) {
  const std::string duel = SOURCE + "/presets/" + type + "-duel.ini";
  return test::file_exists(duel) ? duel : SOURCE + "/presets/" + type + "-small.ini";
}
std::string small_config(const std::string& type) {
  std::string text = test::read_file(smallest_preset(type));
  EXPECT_NE(text.find("map_type = " + type), std::string::npos) << type;
  return text;
}

// The log's time stamps are the one thing two runs of a seed may differ in.
std::string without_time_stamps(const std::string& log) {
  static const std::regex stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: ");
  return std::regex_replace(log, stamp, "TIME: ");
}

// Every file of a directory with its contents, the log's time stamps masked.
std::vector<std::pair<std::string, std::string>> files_of(const std::string& dir, const std::vector<std::string>& skip) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : test::names_in(dir)) {
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    std::string text = test::read_file(dir + "/" + name);
    files.emplace_back(name, name == "landloom.log" ? without_time_stamps(text) : text);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// For every map type a finished and an aborted run, and configurations the
// reader refuses: the slot's files, status and streams after a run of the
// server are those of landloom started in a directory of its own.
TEST(GenerationServer, ARunLeavesWhatLandloomLeaves) {
  struct server_case {
    std::string name, config;
    int status;  // the ending wanted: the first of seeds 1 to 20 that gives it is run
  };
  std::vector<server_case> cases;
  for (const char* type : FINISHING_TYPES) {
    cases.push_back({std::string(type) + " finished", small_config(type), 0});
    cases.push_back({std::string(type) + " aborted", small_config(type) + "startpos_min_rating = 255\n", 19});
  }
  // Too few computer islands for the computer players.
  cases[1].config = "[map_type]\nmap_type = Navigation_required\n[Navigation_required]\nmap_size = 35\ncomp_opponents = 5\n";
  cases.push_back({"Fjords (always the debug map)", "[map_type]\nmap_type = Fjords\n[Fjords]\nmap_size = 35\n", 19});
  cases.push_back({"a key line without '='", "[map_type]\nmap_type = Desert\n[Desert]\nmap_size\n", 1});
  cases.push_back({"a size not in the table", "[map_type]\nmap_type = Desert\n[Desert]\nmap_size = 36\n", 43});
  cases.push_back({"an unknown map type", "[map_type]\nmap_type = Dessert\n[Dessert]\nmap_size = 35\n", 44});

  const std::string configs = test::make_temp_dir(), slot = test::make_temp_dir();
  for (const server_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = configs + "/landloom.ini";
    test::write_file(ini, c.config);
    std::string alone;
    test::run_result expected{};
    std::uint16_t seed = 1;
    for (; seed <= 20; ++seed) {
      alone = test::make_temp_dir();
      expected = test::run_landloom(alone, {"-g", "-a", "-i", ini, std::string("-").append(std::to_string(seed))});
      if (expected.status == c.status) break;
    }
    ASSERT_EQ(expected.status, c.status) << expected.out << expected.err;

    pick::server_link link;
    ASSERT_EQ(pick::start_server(link, SERVER, slot, ini, "landloom.tavu map"), "");
    pick::seed_result r;
    std::string why;
    ASSERT_TRUE(pick::run_on_server(link, seed, r, why)) << why;
    pick::stop_server(link);
    EXPECT_EQ(r.exit_status, expected.status);
    EXPECT_EQ(test::read_file(slot + "/.landloom-pick-stdout"), expected.out);
    EXPECT_EQ(test::read_file(slot + "/.landloom-pick-stderr"), expected.err);
    EXPECT_EQ(files_of(slot, {".landloom-pick-stdout", ".landloom-pick-stderr"}), files_of(alone, {}));
    // The verdict is the one the picker reaches from the same leftovers.
    pick::seed_result judged =
        expected.status == 0
            ? pick::judge_map(seed, test::read_file(alone + "/landloom.tavu map"))
            : pick::judge_failure(seed, expected.status, test::read_file(alone + "/landloom.log"), expected.out,
                                  expected.err);
    EXPECT_EQ(pick::encode_result(r), pick::encode_result(judged));
    for (const std::string& name : test::names_in(slot)) std::remove((slot + "/" + name).c_str());
  }
}

// A copy of the programs in a directory of their own: landloom and
// landloom-pick, and `server` as landloom-server ("" for none, so that the
// picker starts landloom for each seed as it did before the server).
std::string programs_without_server(const std::string& server_script) {
  std::string dir = test::make_temp_dir();
  for (const std::string& from : {PICK, std::string(LANDLOOM_EXE)}) {
    std::string to = dir + from.substr(from.rfind('/'));
    test::write_file(to, test::read_file(from));
    chmod(to.c_str(), 0755);
  }
  if (!server_script.empty()) {
    test::write_file(dir + "/landloom-server", server_script);
    chmod((dir + "/landloom-server").c_str(), 0755);
  }
  return dir;
}

// The picker's output less what names its programs' place or the clock.
std::string comparable(std::string out, const std::string& programs) {
  for (std::string::size_type at; (at = out.find(programs)) != std::string::npos;) out.replace(at, programs.size(), "BIN");
  static const std::regex clock("\"seconds\": [0-9.e+-]+|\\([0-9.]+ s, [0-9]+ maps/s");
  return std::regex_replace(out, clock, "CLOCK");
}

// Every map type that finishes, seeds 1 to 16: the JSON and the table
// through the servers are those of the landloom processes.
TEST(GenerationServer, RankingTableAndJsonAsWithLandloomProcesses) {
  const std::string plain = programs_without_server("");
  const std::string build = PICK.substr(0, PICK.rfind('/'));
  for (const char* type : FINISHING_TYPES) {
    for (bool json : {true, false}) {
      SCOPED_TRACE(std::string(type) + (json ? " json" : " table"));
      std::vector<std::string> args{"-i", smallest_preset(type), "--seeds", "1-16", "--keep", "6", "--jobs", "3"};
      if (json) args.push_back("--json");
      test::run_result served = test::run_program(test::make_temp_dir(), PICK, args);
      test::run_result spawned = test::run_program(test::make_temp_dir(), plain + "/landloom-pick", args);
      EXPECT_EQ(served.status, 0) << served.err;
      EXPECT_EQ(served.status, spawned.status);
      EXPECT_EQ(comparable(served.out, build), comparable(spawned.out, plain));
      EXPECT_EQ(comparable(served.err, build), comparable(spawned.err, plain));
    }
  }
  // --first: the first seed in the list's order that finishes, however the
  // slots' runs interleave, and only the seeds before it.
  const std::string dir = test::make_temp_dir();
  test::write_file(dir + "/choosy.ini", small_config("Hard_fight") + "startpos_min_rating = 70\n");
  const std::vector<std::string> args{"-i", dir + "/choosy.ini", "--seeds", "1-400", "--first", "--jobs", "8", "--json"};
  test::run_result served = test::run_program(dir, PICK, args);
  test::run_result spawned = test::run_program(dir, plain + "/landloom-pick", args);
  EXPECT_EQ(comparable(served.out, build), comparable(spawned.out, plain));
  EXPECT_GT(nlohmann::json::parse(served.out)["tried"], 1);
}

// The live processes whose parent is `parent` (an ended one that waits to
// be reaped is left out: a signal cannot change how it ended).
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0) continue;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool ended = false;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("State:", 0) == 0) ended = line.find('Z') != std::string::npos || line.find('X') != std::string::npos;
      if (line.rfind("PPid:", 0) == 0 && std::atol(line.c_str() + 5) == parent && !ended) found.push_back(pid);
    }
  }
  closedir(proc);
  return found;
}

// Starts landloom-pick with standard output and error into files of `dir`
// and its scratch directory under `tmp`.
pid_t start_pick(const std::string& dir, const std::string& tmp, const std::string& program,
                 std::vector<std::string> args) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TMPDIR", tmp.c_str(), 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    FILE* out = std::freopen(".stdout", "w", stdout);
    FILE* err = std::freopen(".stderr", "w", stderr);
    if (!out || !err) _exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits until `pick` has a server that runs a seed; returns the server and
// its run with both stopped (their process group), so that the run cannot
// end while it is looked for.
std::pair<pid_t, pid_t> running_server(pid_t pick) {
  for (int i = 0; i < 2000; ++i) {
    for (pid_t server : children_of(pick)) {
      kill(-server, SIGSTOP);
      for (pid_t run : children_of(server)) return {server, run};
      kill(-server, SIGCONT);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {0, 0};
}

nlohmann::json finish(pid_t pick, const std::string& dir) {
  int status = 0;
  waitpid(pick, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  return nlohmann::json::parse(test::read_file(dir + "/.stdout"));
}

// Killing a run is that seed's failure; killing a server costs nothing:
// the slot starts a new one and runs the seed again.  Either way the search
// ends, nothing is left running, and every other seed is as undisturbed.
TEST(GenerationServer, AKilledRunFailsItsSeedAKilledServerIsReplaced) {
  const std::string ini = SOURCE + "/presets/Mountains-large.ini";
  const std::size_t seeds = 150;
  const std::vector<std::string> args{"-i", ini, "--seeds", "1-" + std::to_string(seeds), "--jobs", "1", "--keep", "6",
                                      "--json"};
  std::string calm_dir = test::make_temp_dir();
  nlohmann::json calm = nlohmann::json::parse(test::run_program(calm_dir, PICK, args).out);
  ASSERT_EQ(calm["seeds"].size(), seeds);

  for (bool kill_server : {false, true}) {
    SCOPED_TRACE(kill_server ? "server killed" : "run killed");
    std::string dir = test::make_temp_dir(), tmp = test::make_temp_dir();
    pid_t pick = start_pick(dir, tmp, PICK, args);
    auto [server, run] = running_server(pick);
    ASSERT_NE(run, 0);
    kill(kill_server ? server : run, SIGKILL);
    kill(-server, SIGCONT);
    nlohmann::json j = finish(pick, dir);
    ASSERT_EQ(j["seeds"].size(), seeds);
    EXPECT_TRUE(test::processes_within(tmp).empty());
    EXPECT_TRUE(test::names_in(tmp).empty());
    std::string err = test::read_file(dir + "/.stderr");
    int changed = 0;
    for (std::size_t i = 0; i < seeds; ++i) {
      if (j["seeds"][i] == calm["seeds"][i]) continue;
      ++changed;
      EXPECT_FALSE(kill_server) << j["seeds"][i];
      EXPECT_EQ(j["seeds"][i]["status"], "failed");
      EXPECT_EQ(j["seeds"][i]["reason"], "landloom was killed by signal 9");
    }
    if (kill_server) {
      EXPECT_EQ(changed, 0);
      EXPECT_NE(err.find("landloom-pick: a generation server ended (killed by signal 9); starting it again\n"),
                std::string::npos)
          << err;
    } else {
      EXPECT_EQ(changed, 1);
    }
  }
}

// A server that cannot serve (one of another build, one that ends at once)
// is tried three times; then its slot starts landloom for each seed, with
// the same results.
TEST(GenerationServer, ASlotWhoseServerCannotServeStartsLandloomItself) {
  const std::vector<std::string> args{"-i", SOURCE + "/presets/Desert-duel.ini", "--seeds", "1-8", "--keep", "3",
                                      "--json", "--jobs", "2"};
  const std::string expected = comparable(test::run_program(test::make_temp_dir(), PICK, args).out,
                                          PICK.substr(0, PICK.rfind('/')));
  struct broken_case {
    const char* name;
    std::string script;
    std::string said;
  };
  const broken_case cases[] = {
      {"ends at once", "#!/bin/sh\nexit 3\n", "did not start: it ended at its start (exit status 3)"},
      {"another build", "#!/bin/sh\nprintf '\\005\\000\\000\\000hello' >&3\nsleep 1\n",
       "did not start: it is of another build (\"hello\")"},
  };
  for (const broken_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string programs = programs_without_server(c.script);
    test::run_result r = test::run_program(test::make_temp_dir(), programs + "/landloom-pick", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(comparable(r.out, programs), expected);
    // Said once for both slots, before the reproduce line.
    EXPECT_EQ(r.err.substr(0, r.err.find("reproduce the best map")), "landloom-pick: reading \"" + SOURCE + "/presets/Desert-duel.ini\"\n"
                     "landloom-pick: a generation server " + c.said + "; starting it again\n"
                     "landloom-pick: a generation server " + c.said + " three times in a row: its slot starts \"" +
                     programs + "/landloom\" for each seed instead\n");
  }
}

}  // namespace
}  // namespace landloom
