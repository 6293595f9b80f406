// The limits refused before a search, judged by the generator itself.  For
// every map type, configurations are made from its first preset with keys it
// reads moved to the ends of their ranges and to the values around which
// limits lie; each one runs through landloom's own main in a child, whose
// exit handler notes whether the generator had drawn a random number when it
// stopped.  A configuration the generator ends before its first draw must be
// refused by the picker with the generator's status and message; one the
// picker refuses as a limit must end runs of two seeds that way.  A check
// added to a map type is caught here without a line of this test changing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "config/keys.h"
#include "config/name_idx.h"
#include "driver/driver.h"
#include "pick/pick.h"
#include "support/process_exit.h"
#include "support/random.h"

namespace landloom {
namespace {

const std::string PRESETS = std::string(LANDLOOM_SOURCE_DIR) + "/presets";

struct generator_end {
  int status = 0;
  bool before_first_draw = false;
  std::string said;  // the run log, standard output and standard error
};

// The generator state random_init leaves for the seed of the run; the
// child's exit handler compares against it.
std::uint32_t state_after_seeding = 0;

void note_whether_drawn(int) {
  if (random_state_for_test() != state_after_seeding) return;
  int fd = open("before-first-draw", O_WRONLY | O_CREAT, 0600);
  if (fd >= 0) close(fd);
}

generator_end run_generator(const std::string& text, unsigned seed) {
  const std::string dir = test::make_temp_dir();
  test::write_file(dir + "/c.ini", text);
  random_init(1, static_cast<std::uint16_t>(seed));
  state_after_seeding = random_state_for_test();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen("out.txt", "w", stdout) || !std::freopen("err.txt", "w", stderr))
      _exit(90);
    set_exit_handler(note_whether_drawn);
    std::string seed_arg = "-" + std::to_string(seed);
    char program[] = "landloom", quiet[] = "-g", option[] = "-i", file[] = "c.ini";
    char* argv[] = {program, quiet, option, file, seed_arg.data(), nullptr};
    const int status = landloom_main(5, argv);
    std::fflush(nullptr);
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  generator_end end;
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  end.before_first_draw = test::file_exists(dir + "/before-first-draw");
  end.said = test::read_file(dir + "/landloom.log") + test::read_file(dir + "/out.txt") + test::read_file(dir + "/err.txt");
  return end;
}

// The values a key is tried with: the ends of its range and the numbers
// around which the limits of the map types lie, inside the range.
std::vector<unsigned> values_to_try(int idx) {
  const ri_record& record = ri_table[idx];
  std::set<unsigned> values{record.minimum, record.minimum + 1, record.maximum};
  for (unsigned v : {0u, 1u, 2u, 3u, 5u, 20u, 99u, 100u, 149u, 150u, 199u, 200u, 1000u, 2199u, 2200u})
    if (v >= record.minimum && v <= record.maximum) values.insert(v);
  return {values.begin(), values.end()};
}

std::vector<std::string> keys_read(const pick::map_type_info& type) {
  std::vector<std::string> keys;
  std::istringstream in(type.keys);
  for (std::string key; in >> key;) {
    const int idx = name_idx(key.c_str(), name_tab, ri_entries);
    if (idx >= 0 && key != "mapfile" && key != "map_size" && std::strcmp(ri_table[idx].type_name, "char*") != 0)
      keys.push_back(key);
  }
  return keys;
}

// The picker's refusal of a limit, or nullptr.
const pick::config_problem* limit_refusal(const pick::configuration_check& check) {
  for (const pick::config_problem& p : check.problems)
    if (p.kind == pick::problem_kind::generator_limit) return &p;
  return nullptr;
}

TEST(PickLimits, RefusedExactlyWhereTheGeneratorStopsBeforeItsFirstDraw) {
  std::uint32_t lcg = 2027;
  auto next = [&lcg](std::uint32_t n) {
    lcg = lcg * 1103515245u + 12345u;
    return ((lcg >> 16) & 0x7FFF) % n;
  };
  for (const pick::map_type_info& type : pick::MAP_TYPES) {
    if (!type.finishes) continue;
    SCOPED_TRACE(type.name);
    // The map type's first preset, at the smallest size (the runs are quick).
    std::string base;
    for (const char* cls : {"duel", "small", "medium", "large"})
      if (base.empty() && test::file_exists(PRESETS + "/" + type.name + "-" + cls + ".ini"))
        base = test::read_file(PRESETS + "/" + type.name + "-" + cls + ".ini");
    if (base.empty()) base = std::string("[map_type]\nmap_type = ") + type.name + "\n[" + type.name + "]\n";
    base = pick::with_key(base, type.name, "map_size", "35");
    const std::vector<std::string> keys = keys_read(type);
    // One key at a time at every value, then a few keys at once.
    std::vector<std::vector<std::pair<std::string, unsigned>>> cases;
    for (const std::string& key : keys)
      for (unsigned v : values_to_try(name_idx(key.c_str(), name_tab, ri_entries))) cases.push_back({{key, v}});
    for (int n = 0; n < 150; ++n) {
      std::vector<std::pair<std::string, unsigned>> combination;
      for (unsigned k = 0, count = 2 + next(3); k < count; ++k) {
        const std::string& key = keys[next(static_cast<std::uint32_t>(keys.size()))];
        const std::vector<unsigned> values = values_to_try(name_idx(key.c_str(), name_tab, ri_entries));
        combination.emplace_back(key, values[next(static_cast<std::uint32_t>(values.size()))]);
      }
      cases.push_back(combination);
    }
    unsigned stopped_before_drawing = 0, refused = 0;
    for (const auto& combination : cases) {
      std::string text = base, shown;
      for (const auto& [key, value] : combination) {
        text = pick::with_key(text, type.name, key, std::to_string(value));
        shown += key + "=" + std::to_string(value) + " ";
      }
      SCOPED_TRACE(shown);
      const pick::configuration_check check = pick::check_configuration(text, "c.ini");
      ASSERT_TRUE(check.reader.ok) << check.reader.message;
      const pick::config_problem* limit = limit_refusal(check);
      const generator_end end = run_generator(text, 1);
      if (end.before_first_draw) {
        ++stopped_before_drawing;
        EXPECT_NE(limit, nullptr) << "the generator stopped before drawing (status " << end.status << "):\n" << end.said;
      }
      if (limit == nullptr) continue;
      ++refused;
      EXPECT_EQ(limit->status, end.status) << limit->message;
      for (const generator_end& run : {end, run_generator(text, 2)}) {
        EXPECT_EQ(run.status, limit->status) << limit->message << "\n" << run.said;
        EXPECT_NE(run.said.find(limit->generator_message), std::string::npos) << limit->generator_message << "\n" << run.said;
      }
    }
    RecordProperty(std::string(type.name) + "_stopped_before_drawing", static_cast<int>(stopped_before_drawing));
    RecordProperty(std::string(type.name) + "_refused", static_cast<int>(refused));
  }
}

}  // namespace
}  // namespace landloom
