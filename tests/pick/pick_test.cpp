// landloom-pick end to end, through the real programs: kept maps are the maps
// landloom makes, the ranking, the failure summary, the configuration
// messages, and a stop by signal that leaves nothing behind.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "pick/report.h"
#include "viewer/viewer.h"

namespace landloom {
namespace {

const std::string PICK = LANDLOOM_PICK_EXE;
const std::string SOURCE = LANDLOOM_SOURCE_DIR;
const std::string PRESETS = SOURCE + "/tests/pick/presets";

test::run_result pick(const std::string& dir, const std::vector<std::string>& args) {
  return test::run_program(dir, PICK, args);
}

// Starts landloom-pick in `dir` with one environment variable set, its
// output streams into dir/.stdout and dir/.stderr; returns its process id.
pid_t start_pick(const std::string& dir, std::vector<std::string> args, const char* name, const std::string& value) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv(name, value.c_str(), 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644), err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(PICK.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(PICK.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// A configuration of one map type's section (with [map_type]).
std::string config(const std::string& type, const std::string& keys) {
  return "[map_type]\nmap_type = " + type + "\n\n[" + type + "]\n" + keys;
}

TEST(PickSearch, KeptMapsAreTheMapsLandloomMakesFromTheEffectiveConfiguration) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini", test::read_file(SOURCE + "/landloom.ini"));
  test::write_file(dir + "/landloom.log", "an earlier run\n");
  test::run_result r = pick(dir, {"--type", "Desert", "--size", "35", "--set", "mapfile=my map.tavu map", "--seeds",
                                  "1-8", "--keep", "3", "--jobs", "3", "--out", "kept"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(test::read_file(dir + "/landloom.ini"), test::read_file(SOURCE + "/landloom.ini")) << "the input is never changed";
  std::string ini = test::read_file(dir + "/landloom-pick.ini");
  EXPECT_EQ(ini, test::read_file(dir + "/kept/landloom-pick.ini"));
  EXPECT_NE(ini.find("map_type = Desert"), std::string::npos);
  int kept = 0;
  for (const std::string& name : test::names_in(dir + "/kept")) {
    if (name.rfind("pick-", 0) != 0 || name.find(".tavu map") == std::string::npos) continue;
    ++kept;
    std::string seed = name.substr(5, name.find('.') - 5);
    std::string again = test::make_temp_dir();
    test::write_file(again + "/landloom.ini", ini);
    ASSERT_EQ(test::run_landloom(again, {"-g", "-i", "landloom.ini", "-" + seed}).status, 0);
    EXPECT_EQ(test::read_file(dir + "/kept/" + name), test::read_file(again + "/my map.tavu map")) << "seed " << seed;
    EXPECT_TRUE(test::file_exists(dir + "/kept/pick-" + seed + ".png"));
    // Its own run log beside it gives it its caption in the viewer.
    view_map view;
    ASSERT_EQ(read_map_file((dir + "/kept/" + name).c_str(), view).status, VIEW_OK);
    std::string caption = caption_from_run_log((dir + "/kept/" + name).c_str(), view, false);
    EXPECT_EQ(caption.rfind("Desert", 0), 0u) << caption;
    EXPECT_EQ(caption.substr(caption.rfind(' ') + 1), "seed\u00a0" + seed) << caption;
  }
  EXPECT_EQ(kept, 3);
  EXPECT_TRUE(test::file_exists(dir + "/kept/contact-sheet.png"));
  // The best map is written under the configured name, and the reproduce
  // command names it.
  std::string last = r.out.substr(r.out.rfind("reproduce the best map: "));
  std::string seed = last.substr(last.rfind('-') + 1);
  seed.erase(seed.find_last_not_of("\n") + 1);
  // The generator beside the picker is not on the PATH here: the command names it by its path.
  EXPECT_EQ(last, "reproduce the best map: " + std::string(LANDLOOM_EXE) + " -i landloom-pick.ini -" + seed + "\n");
  EXPECT_EQ(test::read_file(dir + "/my map.tavu map"), test::read_file(dir + "/kept/pick-" + seed + ".tavu map"));
  // The run that made it is appended to the run log beside it, whose caption
  // in the viewer then names its seed.
  EXPECT_EQ(test::read_file(dir + "/landloom.log").rfind("an earlier run\n########", 0), 0u);
  view_map best;
  ASSERT_EQ(read_map_file((dir + "/my map.tavu map").c_str(), best).status, VIEW_OK);
  std::string best_caption = caption_from_run_log((dir + "/my map.tavu map").c_str(), best, false);
  EXPECT_EQ(best_caption.substr(best_caption.rfind(' ') + 1), "seed\u00a0" + seed) << best_caption;
  for (const std::string& name : test::names_in(dir)) EXPECT_EQ(name.find(".landloom-pick-"), std::string::npos) << name;
}

// When the PATH finds the very landloom the runs used, the reproduce command
// names it plainly; a pasted command then runs that program.
TEST(PickEndToEnd, ReproduceCommandNamesTheGeneratorAsThePathFindsIt) {
  std::string dir = test::make_temp_dir();
  std::string build = std::string(LANDLOOM_EXE).substr(0, std::string(LANDLOOM_EXE).rfind('/'));
  test::run_result r = test::run_program(
      dir, "/usr/bin/env",
      {"PATH=" + build + ":/usr/bin:/bin", PICK, "-i", PRESETS + "/Micronesia-duel.ini", "--seeds", "1-10", "--jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("reproduce the best map: landloom -i landloom-pick.ini -"), std::string::npos) << r.out;
}

// Values checked by hand for the Micronesia duel preset, seeds 1 to 10: the
// starts' distance from their columns and rows (75 per step along the longer
// axis of the doubled-column grid, 25 along the shorter, across the seam),
// the site ratings against the "best_rating" lines of landloom's own log.
TEST(PickSearch, RankingOfAFixedSeedRange) {
  struct expected_row {
    unsigned seed, closest, fairness, rating_min, rating_max;
  };
  struct ranking_case {
    const char* rank;
    std::vector<expected_row> rows;
  };
  const ranking_case cases[] = {
      // Default: smallest rating spread, then the largest closest pair, then the seed.
      {"fairness", {{2, 1850, 0, 63, 63}, {5, 2350, 2, 63, 65}, {10, 1850, 2, 62, 64}, {7, 1500, 2, 0, 0}}},
      {"closest", {{4, 2500, 5, 0, 0}, {6, 2450, 5, 0, 0}, {9, 2400, 10, 0, 0}, {5, 2350, 2, 63, 65}}},
  };
  for (const ranking_case& c : cases) {
    SCOPED_TRACE(c.rank);
    std::string dir = test::make_temp_dir();
    test::run_result r = pick(dir, {"-i", PRESETS + "/Micronesia-duel.ini", "--seeds", "1-10", "--keep", "4", "--rank",
                                    c.rank, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["tried"], 10);
    EXPECT_EQ(j["seeds"].size(), 10u);
    ASSERT_EQ(j["kept"].size(), c.rows.size());
    for (std::size_t k = 0; k < c.rows.size(); ++k) {
      const nlohmann::json& m = j["kept"][k];
      EXPECT_EQ(m["rank"], k + 1);
      EXPECT_EQ(m["seed"], c.rows[k].seed);
      EXPECT_EQ(m["starts"], 2);
      EXPECT_EQ(m["closest"], c.rows[k].closest);
      EXPECT_EQ(m["fairness"], c.rows[k].fairness);
      if (c.rows[k].rating_max) {
        EXPECT_EQ(m["rating_min"], c.rows[k].rating_min);
        EXPECT_EQ(m["rating_max"], c.rows[k].rating_max);
      }
    }
  }
  // Seed 2's starts by hand: (4,4) and (23,15) are doubled columns 8 and 47,
  // 39 apart, the short way round 21; 11 rows: 75 * 21 + 25 * 11 = 1850.
  std::string dir = test::make_temp_dir();
  nlohmann::json j = nlohmann::json::parse(
      pick(dir, {"-i", PRESETS + "/Micronesia-duel.ini", "--seeds", "2-2", "--json"}).out);
  const nlohmann::json& starts = j["kept"][0]["start_positions"];
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0]["column"], 4);
  EXPECT_EQ(starts[0]["row"], 4);
  EXPECT_EQ(starts[1]["column"], 23);
  EXPECT_EQ(starts[1]["row"], 15);
  EXPECT_EQ(starts[1]["human"], true);
}

// Configurations that abort for known reasons: the summary groups the seeds
// by reason with the hint, and nothing finished gives status 19.
TEST(PickSearch, ReasonSummaryOfConfigurationsThatAbort) {
  struct abort_case {
    std::string type, keys, reason, hint_part;
  };
  const abort_case cases[] = {
      {"Hard_fight", "map_size = 35\nwater_width = 1000\nbig_island_dist = 2200\n",
       "cannot find tile to add to island", "smaller islands"},
  };
  for (const abort_case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string dir = test::make_temp_dir();
    test::write_file(dir + "/landloom.ini", config(c.type, c.keys));
    test::run_result r = pick(dir, {"--seeds", "1-6", "--jobs", "2"});
    EXPECT_EQ(r.status, 19) << r.out << r.err;
    EXPECT_NE(r.out.find("Runs without a map, by reason (6):\n     6  " + c.reason + "\n        hint: "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(c.hint_part), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("no map finished; reproduce a failed run and its log: " + std::string(LANDLOOM_EXE) +
                         " -i landloom-pick.ini -1"),
              std::string::npos);
    EXPECT_FALSE(test::file_exists(dir + "/landloom.tavu map"));
  }
  // JSON: every seed with its status and reason.
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini", config("Hard_fight", cases[0].keys));
  test::run_result r = pick(dir, {"--seeds", "3-4", "--json"});
  nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["seeds"].size(), 2u);
  EXPECT_EQ(j["seeds"][1]["seed"], 4);
  EXPECT_EQ(j["seeds"][1]["status"], "aborted");
  EXPECT_EQ(j["seeds"][1]["exit_status"], 19);
  EXPECT_EQ(j["seeds"][1]["reason"], cases[0].reason);
  EXPECT_EQ(j["failures"][0]["count"], 2);
}

// What is refused before any map is made (44), and what is only a warning.
TEST(PickConfiguration, MessagesOfTyposRangesWrongTypeAndFjords) {
  struct message_case {
    std::string file;                // landloom.ini, "" for the sample
    std::vector<std::string> args;
    int status;
    std::string message;             // on standard error
  };
  const std::string sample = test::read_file(SOURCE + "/landloom.ini");
  const message_case cases[] = {
      {config("Desert", "map_size = 35\ncomp_oponents = 2\n"), {}, 44,
       "\"landloom.ini\", line 6: comp_oponents: unknown key; did you mean comp_opponents?"},
      {"", {"--set", "lake_dsit=300"}, 44, "--set lake_dsit=300: lake_dsit: unknown key; did you mean lake_dist?"},
      {config("Desert", "map_size = 300\n"), {}, 44,
       "\"landloom.ini\", line 5: map_size = 300 is out of range; allowed: 35 to 230"},
      {"", {"--size", "36"}, 44, "--size 36: map_size = 36: landloom builds maps of size 35, 50, 70, 100, 150 or 230 only"},
      {"", {"--opponents", "20"}, 44, "--opponents 20: comp_opponents = 20 is out of range; allowed: 1 to 14"},
      {"", {"--set", "lake_dist=far"}, 44, "lake_dist = far: not a number; allowed: 0 to 10000"},
      {"", {"--type", "Great_plains"}, 44,
       "--type: unknown map type \"Great_plains\"; did you mean Great_Plains?\n  the ten map types: Navigation_required, "
       "Hard_fight, Micronesia, Mountains, Desert, Arctic, The_big_river, Great_Plains, Volcano_Islands, Fjords"},
      {config("Desrt", ""), {}, 44, "unknown map type \"Desrt\"; did you mean Desert?"},
      {"[map_type]\nmap_type = Desert\nmap_type = Arctic\n", {}, 44, "more than one active map_type line (lines 2 and 3)"},
      // The reader's own rules have the last word: after a header line that
      // does not close, the next line is no header for it.
      {"[map_typ\n[map_type]\nmap_type = Desert\n", {}, 44,
       "landloom refuses the configuration:\nsection \"map_type\" in file \"landloom.ini\" not found"},
      {"", {"--type", "Desert", "--size", "35", "--set", "lake_dist=300", "--seeds", "1-2"}, 0,
       "landloom-pick: warning: --set lake_dist=300: lake_dist is not read by Desert (it changes nothing)"},
      {config("Desert", "map_size = 35\nisland_dist = 500\n"), {"--seeds", "1-2"}, 0,
       "warning: \"landloom.ini\", line 6: island_dist is not read by Desert (it changes nothing)"},
      {"", {"--type", "The_big_river", "--size", "35", "--opponents", "2", "--seeds", "1-1"}, -1,
       "comp_opponents is not read by The_big_river (it changes nothing); set comp_opponents_area1 and "
       "comp_opponents_area2 instead"},
      {"", {"--type", "Volcano_Islands", "--size", "35", "--set", "island_min_size=50", "--set", "island_max_size=20"}, 44,
       "landloom stops every Volcano_Islands run with \"random_draw_range: max < min\" (island_min_size = 50, "
       "island_max_size = 20"},
      {"", {"--type", "Fjords"}, 44, "Fjords never finishes: landloom always stops after its fjord stage"},
      {sample, {"--preset", "duel", "--type", "Desert"}, -1, "reading preset Desert-duel from \"" + PRESETS},
      {sample, {"--preset", "Fjords-duel"}, 20, "no preset Fjords-duel in"},
      {sample, {"--preset", "Hard_fight-duel"}, 20, "\n  Hard_fight has no duel: you and two computer players start"},
      {"", {"--rank", "fair"}, 11, "unknown ranking key \"fair\""},
      {"", {"--seeds", "9-2"}, 11, "--seeds needs A-B with 0 <= A <= B <= 65535"},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(test::name_of_args(c.args) + " " + c.message);
    std::string dir = test::make_temp_dir();
    if (!c.file.empty()) test::write_file(dir + "/landloom.ini", c.file);
    pid_t pid = start_pick(dir, c.args, "LANDLOOM_PRESETS", PRESETS);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string err = test::read_file(dir + "/.stderr");
    if (c.status >= 0) {
      EXPECT_EQ(WEXITSTATUS(status), c.status) << err;
    }
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    if (c.status == 44) {
      EXPECT_FALSE(test::file_exists(dir + "/landloom-pick.ini")) << "nothing is written";
      EXPECT_FALSE(test::file_exists(dir + "/landloom.tavu map"));
      EXPECT_NE(err.find("nothing generated"), std::string::npos);
    }
  }
}

// A newcomer without landloom.ini: the sample configuration is read and said so.
TEST(PickConfiguration, WithoutLandloomIniTheSampleIsRead) {
  std::string dir = test::make_temp_dir();
  test::run_result r = pick(dir, {"--type", "Volcano_Islands", "--size", "35", "--seeds", "1-3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no landloom.ini here; reading the sample configuration \"" + SOURCE + "/landloom.ini\""),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(test::file_exists(dir + "/landloom.tavu map"));
}

// A scratch disk that fills up (a file-size limit on the picker and its
// runs stands in for it): the runs that met it are reported with the
// program's own message, not as a failure of generation, and the search
// stops there with landloom's status.
TEST(PickSearch, FullScratchDiskStopsTheSearchWithItsStatus) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.ini", config("Desert", "map_size = 100\n"));
  test::run_result r = test::run_program(
      dir, "/bin/sh",
      {"-c", "ulimit -f 20; trap '' XFSZ; exec \"$0\" \"$@\"", PICK, "--seeds", "1-500", "--jobs", "2", "--json"});
  EXPECT_EQ(r.status, 30) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_LE(j["tried"].get<int>(), 4) << "the search went on";
  ASSERT_FALSE(j["failures"].empty());
  EXPECT_EQ(j["failures"][0]["reason"], "cannot close: disk full?");
  EXPECT_EQ(j["stopped"]["exit_status"], 30);
  EXPECT_NE(r.err.find("landloom-pick: the search stopped: the run of seed "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" ended with status 30 (cannot close: disk full?) in the scratch directory under"),
            std::string::npos) << r.err;
}

// --json for names that are not UTF-8 (the configuration, the map file, the
// --out directory): the viewer's rule, U+FFFD for each bad byte in the name
// and the exact bytes in hexadecimal beside it; plain names get no _bytes key.
TEST(PickOutput, JsonIsValidForAnyName) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/conf\xff.ini", config("Desert", "map_size = 35\n"));
  test::run_result r = pick(dir, {"-i", "conf\xff.ini", "--set", "mapfile=m\xfe.tavu map", "--seeds", "1-2", "--out",
                                  "o\xfd", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  struct name_case {
    nlohmann::json node;
    const char* key;
    std::string shown, hex;
  };
  ASSERT_FALSE(j["kept"].empty());
  const std::vector<name_case> cases = {
      {j, "configuration", "conf\ufffd.ini", "636f6e66ff2e696e69"},
      {j, "best_map", "m\ufffd.tavu map", "6dfe2e74617675206d6170"},
      {j["kept"][0], "file", "o\ufffd/pick-" + j["kept"][0]["seed"].dump() + ".tavu map", ""},
      {j, "effective_configuration", "landloom-pick.ini", ""},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.node[c.key], c.shown);
    const std::string bytes_key = std::string(c.key) + "_bytes";
    if (c.key == std::string("effective_configuration")) {
      EXPECT_FALSE(c.node.contains(bytes_key));
    } else if (!c.hex.empty()) {
      EXPECT_EQ(c.node[bytes_key], c.hex);
    } else {
      EXPECT_EQ(c.node[bytes_key].get<std::string>().substr(0, 4), "6ffd");
    }
  }
  EXPECT_TRUE(test::file_exists(dir + "/m\xfe.tavu map"));
}

// --out through a link: one's own (or root's) is followed, one that another
// user planted in a shared sticky directory is refused before any run, and
// the directory it points to stays untouched.
TEST(PickOutput, OutDirectoryLinkIsFollowedOnlyWhenTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
  struct link_case {
    unsigned owner;
    bool followed;
  };
  for (const link_case& c : {link_case{0, true}, link_case{4243, false}}) {
    SCOPED_TRACE(c.owner);
    const std::string dir = test::make_temp_dir(), shared = dir + "/shared", private_dir = dir + "/private";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(private_dir.c_str(), 0700), 0);
    ASSERT_EQ(symlink(private_dir.c_str(), (shared + "/picks").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/picks").c_str(), c.owner, c.owner), 0);
    test::write_file(dir + "/landloom.ini", config("Desert", "map_size = 35\n"));
    test::run_result r = pick(dir, {"--seeds", "1-2", "--jobs", "2", "--out", "shared/picks/"});
    if (c.followed) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(test::file_exists(private_dir + "/contact-sheet.png"));
    } else {
      EXPECT_EQ(r.status, 29);
      EXPECT_NE(r.err.find("landloom-pick: cannot write into \"shared/picks/\": symbolic link \"shared/picks\" belongs "
                           "to another user (uid 4243) and is not followed\n"),
                std::string::npos)
          << r.err;
      EXPECT_TRUE(test::names_in(private_dir).empty());
      EXPECT_FALSE(test::file_exists(dir + "/landloom.tavu map")) << "refused before the search";
    }
  }
}

// SIGINT, SIGTERM and SIGHUP in the middle of a search: the workers stop,
// no run or generation server is left, the scratch directories and
// temporary files are gone, the ranking so far is
// printed and the status is 130.
TEST(PickSearch, StopBySignalLeavesNoScratchOrTemporaryFile) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::string dir = test::make_temp_dir(), tmp = test::make_temp_dir();
    pid_t pid = start_pick(dir, {"--type", "The_big_river", "--size", "100", "--seeds", "1-60000", "--jobs", "3"},
                           "TMPDIR", tmp);
    // Wait until a run has finished its map (it then lands in the ranking).
    bool finished = false;
    for (int i = 0; i < 1000 && !finished; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (const std::string& name : test::names_in(tmp))
        for (const std::string& slot : test::names_in(tmp + "/" + name))
          if (slot.rfind("run-", 0) == 0 && test::file_exists(tmp + "/" + name + "/" + slot + "/landloom.tavu map"))
            finished = true;
    }
    ASSERT_TRUE(finished);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(test::names_in(tmp).empty()) << "scratch left: " << test::names_in(tmp)[0];
    EXPECT_TRUE(test::processes_within(tmp).empty()) << "a run or a generation server is left";
    std::string out = test::read_file(dir + "/.stdout");
    EXPECT_NE(out.find("(interrupted)"), std::string::npos) << out;
    EXPECT_NE(out.find("rank   seed"), std::string::npos) << out;
    for (const std::string& name : test::names_in(dir)) EXPECT_EQ(name.find(".landloom-pick-"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace landloom

namespace landloom {
namespace {

// The human's start on every kept map: its rating and the gap to the best
// computer start, as the start list gives them; --rank human_gap puts the
// smallest gap first; on Mountains the notes say the start is apart by
// design and name the even-start key, and warn when the best map's gap is
// above 10; the even setting leaves no note.
TEST(PickFairness, HumanStartRatingGapAndNotes) {
  const std::string presets = SOURCE + "/presets";
  for (const char* rank : {"fairness", "human_gap"}) {
    SCOPED_TRACE(rank);
    std::string dir = test::make_temp_dir();
    test::run_result r =
        pick(dir, {"-i", presets + "/Mountains-small.ini", "--seeds", "1-12", "--keep", "12", "--rank", rank, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_GE(j["kept"].size(), 2u);
    int previous_gap = -1000;
    for (const nlohmann::json& m : j["kept"]) {
      int human = -1, best_computer = -1;
      for (const nlohmann::json& s : m["start_positions"]) {
        if (s["human"]) human = s["rating"];
        else best_computer = std::max(best_computer, int(s["rating"]));
      }
      ASSERT_GE(human, 0);
      EXPECT_EQ(m["human_rating"], human);
      EXPECT_EQ(m["human_gap"], best_computer - human);
      if (std::string(rank) == "human_gap") {
        EXPECT_GE(std::max(int(m["human_gap"]), 0), previous_gap) << "seed " << m["seed"];
        previous_gap = std::max(int(m["human_gap"]), 0);
      }
    }
    const std::string notes = j["human_start"].dump();
    EXPECT_NE(notes.find("your start on Mountains: a small valley"), std::string::npos) << notes;
    EXPECT_NE(notes.find("even start: human_start_pos = 0"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("warning: on the best map your start is rated") != std::string::npos,
              int(j["kept"][0]["human_gap"]) > 10)
        << notes;
  }
  std::string dir = test::make_temp_dir();
  test::run_result text = pick(dir, {"-i", presets + "/Mountains-small.ini", "--seeds", "1-12"});
  EXPECT_NE(text.out.find(" fairness human  gap special "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\nyour start on Mountains: "), std::string::npos) << text.out;
  test::run_result even = pick(dir, {"-i", presets + "/Mountains-even.ini", "--seeds", "1-12"});
  ASSERT_EQ(even.status, 0) << even.err;
  EXPECT_EQ(even.out.find("your start on Mountains"), std::string::npos) << even.out;
}

}  // namespace
}  // namespace landloom

namespace landloom::pick {
namespace {

// The best map's run goes into the landloom.log beside it only when that log
// is the user's own file under one name: never through a link, never into a
// file that a second name makes another file too.
TEST(PickRunLog, AppendedOnlyToTheUsersOwnFileUnderOneName) {
  const std::string dir = test::make_temp_dir();
  const std::string map = dir + "/landloom.tavu map", log = dir + "/landloom.log";
  EXPECT_EQ(append_to_run_log(map, "run\n"), "");
  EXPECT_NE(test::read_file(log).find("Separator line between landloom runs"), std::string::npos);

  const std::string other = dir + "/other.txt";
  test::write_file(other, "kept\n");
  ASSERT_EQ(unlink(log.c_str()), 0);
  ASSERT_EQ(link(other.c_str(), log.c_str()), 0);
  EXPECT_NE(append_to_run_log(map, "run\n").find("not a file of yours alone"), std::string::npos);
  EXPECT_EQ(test::read_file(other), "kept\n");

  ASSERT_EQ(unlink(log.c_str()), 0);
  ASSERT_EQ(symlink(other.c_str(), log.c_str()), 0);
  EXPECT_NE(append_to_run_log(map, "run\n"), "");
  EXPECT_EQ(test::read_file(other), "kept\n");
}

}  // namespace
}  // namespace landloom::pick
