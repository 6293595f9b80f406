// Running out of memory at any allocation of a real run, not only the first:
// the allocation-failing shim makes each allocation in turn fail, once (the
// program may get over it) and from then on (memory stays exhausted).  Every
// such run ends either exactly as the run without a failure does or with the
// out-of-memory stop (its message, status 31), never with an uncaught
// std::bad_alloc (134), a signal or another status, and never leaves a map
// that differs from the real one or a temporary file.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace landloom {
namespace {

const std::string kShim = LANDLOOM_FAILING_ALLOCATOR;

const std::regex kOutOfMemoryStop(
    "falloc: out of memory\nallocated so far: [0-9]+ bytes in [0-9]+ chunks\n"
    "strdup'ed so far: [0-9]+ bytes in [0-9]+ strings\n$");

// The files a run leaves in its directory, by name, with their contents.
std::vector<std::pair<std::string, std::string>> files_in(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return files;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == ".stdout" || name == ".stderr") continue;
    files.emplace_back(name, test::read_file(dir + "/" + name));
  }
  closedir(listing);
  std::sort(files.begin(), files.end());
  return files;
}

void remove_dir(const std::string& dir) {
  for (const auto& file : files_in(dir)) std::remove((dir + "/" + file.first).c_str());
  std::remove(dir.c_str());
}

struct outcome {
  test::run_result result;
  std::vector<std::pair<std::string, std::string>> files;  // the map, debug map, PNG; the log aside
};

// One program run in a fresh directory prepared by `prepare`, under the shim.
template <typename Prepare>
outcome run_under_shim(const Prepare& prepare, const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  const std::string dir = test::make_temp_dir();
  prepare(dir);
  const auto before = files_in(dir);
  std::vector<std::string> settings = {"LD_PRELOAD=" + kShim};
  settings.insert(settings.end(), env.begin(), env.end());
  outcome o{test::run_program_with_env(dir, program, args, settings), {}};
  for (const auto& file : files_in(dir)) {
    // What the run wrote; the run log's time stamps differ from run to run.
    if (file.first != "landloom.log" && std::find(before.begin(), before.end(), file) == before.end())
      o.files.push_back(file);
  }
  remove_dir(dir);
  return o;
}

// Runs `program` once counting its allocations, then once per allocation and
// mode with that allocation failing, and checks every run's end.
// `memory_report` accepts a further end: the program's own report of a failed
// library call, naming the lack of memory, with that status.
template <typename Prepare>
void fail_each_allocation(const Prepare& prepare, const std::string& program, const std::vector<std::string>& args,
                          int memory_report = -1) {
  const std::string count_dir = test::make_temp_dir();
  const std::string count_file = count_dir + "/count";
  const outcome reference = run_under_shim(prepare, program, args, {"LANDLOOM_COUNT_ALLOCATIONS=" + count_file});
  const unsigned long allocations = std::strtoul(test::read_file(count_file).c_str(), nullptr, 10);
  remove_dir(count_dir);
  ASSERT_GT(allocations, 0u) << "the shim counted nothing: is it loaded?";
  unsigned long stops = 0;
  for (const char* mode : {"", "+"}) {
    for (unsigned long n = 1; n <= allocations; ++n) {
      const std::string setting = "LANDLOOM_FAIL_ALLOCATION=" + std::to_string(n) + mode;
      SCOPED_TRACE(setting);
      const outcome o = run_under_shim(prepare, program, args, {setting});
      const test::run_result& r = o.result;
      if (r.status == 31) {
        ++stops;
        EXPECT_TRUE(std::regex_search(r.err, kOutOfMemoryStop)) << r.err;
        // Whatever the run had written before it stopped is complete.
        for (const auto& file : o.files)
          EXPECT_NE(std::find(reference.files.begin(), reference.files.end(), file), reference.files.end())
              << file.first;
      } else if (r.status == memory_report && r.err.find("emory") != std::string::npos) {
        ++stops;
      } else {
        // The failure was one the C library gets over: the run is unchanged.
        EXPECT_EQ(r.status, reference.result.status) << r.err;
        EXPECT_EQ(r.out, reference.result.out);
        EXPECT_EQ(o.files, reference.files);
      }
    }
  }
  EXPECT_GT(stops, 0u);
}

struct generator_run {
  const char* name;
  const char* configuration;
};

class GeneratorOutOfMemory : public testing::TestWithParam<generator_run> {};

TEST_P(GeneratorOutOfMemory, EveryAllocationFailureTakesTheOutOfMemoryStop) {
  const std::string configuration = GetParam().configuration;
  fail_each_allocation([&](const std::string& dir) { test::write_file(dir + "/cfg.ini", configuration); },
                       LANDLOOM_EXE, {"-g", "-i", "cfg.ini", "-1"});
}

// Runs that together reach every allocation of the generator: the
// configuration's text copies, the grid, the river tables, the rating and
// start-position tables, and the abort path with its debug map.
INSTANTIATE_TEST_SUITE_P(
    Runs, GeneratorOutOfMemory,
    testing::Values(
        generator_run{"Desert", "[map_type]\nmap_type = Desert\n[Desert]\nmap_size = 35\n"},
        generator_run{"BigRiver", "[map_type]\nmap_type = The_big_river\n[The_big_river]\nmap_size = 50\n"},
        generator_run{"Mountains", "[map_type]\nmap_type = Mountains\n[Mountains]\nmap_size = 35\n"},
        generator_run{"AbortedFjords", "[map_type]\nmap_type = Fjords\n[Fjords]\nmap_size = 35\n"},
        generator_run{"TextKeys", "[map_type]\nmap_type = \"Volcano_Islands\"\n[Volcano_Islands]\n"
                                  "map_size = 35\nmapfile = \"my map.tavu map\"\n"}),
    [](const testing::TestParamInfo<generator_run>& info) { return std::string(info.param.name); });

#ifdef LANDLOOM_VIEW_EXE
class ViewerOutOfMemory : public testing::TestWithParam<std::vector<std::string>> {};

// The viewer takes the same stop, its libpng encoder and its streams included.
TEST_P(ViewerOutOfMemory, EveryAllocationFailureTakesTheOutOfMemoryStop) {
  static const std::string map = [] {
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/cfg.ini", "[map_type]\nmap_type = Desert\n[Desert]\nmap_size = 35\n");
    test::run_landloom(dir, {"-g", "-i", "cfg.ini", "-1"});
    const std::string bytes = test::read_file(dir + "/landloom.tavu map");
    remove_dir(dir);
    return bytes;
  }();
  ASSERT_FALSE(map.empty());
  std::vector<std::string> args = {"landloom.tavu map"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  fail_each_allocation([&](const std::string& dir) { test::write_file(dir + "/landloom.tavu map", map); },
                       LANDLOOM_VIEW_EXE, args);
}

INSTANTIATE_TEST_SUITE_P(Outputs, ViewerOutOfMemory,
                         testing::Values(std::vector<std::string>{"--stats"}, std::vector<std::string>{"--json"},
                                         std::vector<std::string>{"--ascii"},
                                         std::vector<std::string>{"-o", "preview.png"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           return test::name_of_args(info.param);
                         });
#endif

}  // namespace
}  // namespace landloom
