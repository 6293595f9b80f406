// Fixture of the shape-builder tests: a fresh 30 x 46 grid, the run log in a
// named file of a private working directory (so that an aborted child leaves
// its debug map there and the parent can read what the child logged), and a
// few painting and inspection helpers.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "config/keys.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom::test {

inline constexpr const char* SHAPES_LOG = "shapes-test.log";
inline constexpr const char* CHILD_OUT = "child-stdout.txt";

// Location code of column x, row y.
inline LocCode at(std::uint32_t x, std::uint32_t y) { return x + y * LX; }

class ShapesTest : public testing::Test {
 protected:
  void SetUp() override { start(1); }

  // A fresh grid of the given size, generator seeded with `seed`, empty log.
  void start(std::uint16_t seed, std::uint32_t width = 30, std::uint32_t height = 46) {
    if (dir_.empty()) dir_ = make_temp_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    fresh_grid(width, height, seed);
    reset_config_for_test();
    reopen_log();
  }

  void reopen_log() {
    static std::FILE* file = nullptr;
    if (file) std::fclose(file);
    file = std::fopen(SHAPES_LOG, "w+");
    log_fp = file;
  }

  std::string log() {
    std::fflush(log_fp);
    return read_file(SHAPES_LOG);
  }

  static void fill(TileWord word) {
    for (LocCode c = 0; c < total_no_of_tiles; ++c) world[c] = word;
  }
  static void fill_flags(std::uint8_t bits) {
    for (LocCode c = 0; c < total_no_of_tiles; ++c) world_flags[c] = bits;
  }
  static std::set<LocCode> tiles_with(std::uint8_t mask, std::uint8_t value) {
    std::set<LocCode> found;
    for (LocCode c = 0; c < total_no_of_tiles; ++c)
      if ((world_flags[c] & mask) == value) found.insert(c);
    return found;
  }
  static Distance dist_to_set(LocCode code, const std::set<LocCode>& group) {
    Distance best = 0x7FFF;
    for (LocCode g : group) best = std::min(best, dist_tile_to_tile(code, g));
    return best;
  }

  // The first seed from 1 on whose first random_draw_range(1, count) gives
  // `position`: a way to place a randomly drawn start tile where a test wants it.
  static std::uint16_t seed_for_first_pick(std::uint16_t count, std::uint16_t position, std::uint16_t skip = 0) {
    for (std::uint32_t seed = 1; seed < 0x10000; ++seed) {
      random_init(0xFF, static_cast<std::uint16_t>(seed));
      if (random_draw_range(1, count) == position && skip-- == 0) return static_cast<std::uint16_t>(seed);
    }
    ADD_FAILURE() << "no seed found";
    return 1;
  }

  // Number of random_draw calls that took the generator from `before` to its
  // present state (-1 when none within `limit`); the state is left as found.
  static int draws_since(std::uint32_t before, int limit = 200000) {
    const std::uint32_t now = random_state_for_test();
    random_set_state_for_test(before);
    int n = 0;
    while (random_state_for_test() != now && n <= limit) {
      random_draw();
      ++n;
    }
    random_set_state_for_test(now);
    return n > limit ? -1 : n;
  }

  // The tile a pattern pick takes from the scratch bytes `marks` with the
  // generator as it stands: the k-th match in location order for a drawn k,
  // NO_TILE (and no draw) when nothing matches.
  static LocCode replay_pick(const std::vector<std::uint8_t>& marks, std::uint8_t mask, std::uint8_t value) {
    std::vector<LocCode> matches;
    for (LocCode c = 0; c < marks.size(); ++c)
      if ((marks[c] & mask) == value) matches.push_back(c);
    if (matches.empty()) return NO_TILE;
    return matches[random_draw_range(1, static_cast<std::uint16_t>(matches.size())) - 1];
  }
  // The pick of the water-seeking growth: mostly-water tiles first (when
  // `mostly_water_first`), then a tile with four water sides on an even
  // chance, then any candidate.
  static LocCode replay_water_pick(const std::vector<std::uint8_t>& marks, bool mostly_water_first) {
    if (mostly_water_first) {
      LocCode found = replay_pick(marks, 0x04, 0x04);
      if (found != NO_TILE) return found;
    }
    LocCode found = replay_pick(marks, 0x02, 0x02);
    if (found != NO_TILE && random_draw_range(1, 100) <= 50) return found;
    return replay_pick(marks, 0x01, 0x01);
  }

  // A tiny stage for the even-chance step of the water-seeking picks: S with
  // its western neighbour U and eastern neighbour T, T's four sides water,
  // everything else FOREST.  Returns {U, S, T}.
  static std::array<LocCode, 3> paint_even_chance_stage() {
    const LocCode s = at(15, 20);
    neighborhood_record ns, nt;
    set_neighborhood_tiles(s, &ns);
    set_neighborhood_tiles(ns.loc[NB_E], &nt);
    fill(FOREST);
    for (LocCode water : {ns.loc[NB_NE], ns.loc[NB_SE], nt.loc[NB_NE], nt.loc[NB_SE]}) world[water] = OCEAN;
    return {ns.loc[NB_W], s, ns.loc[NB_E]};
  }
  // The first seed whose draws, taken as random_draw_range over the given
  // ranges, give the wanted values (0 for "any").
  static std::uint16_t seed_for_draws(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& range_and_value) {
    for (std::uint32_t seed = 1; seed < 0x10000; ++seed) {
      random_init(0xFF, static_cast<std::uint16_t>(seed));
      bool ok = true;
      for (auto [range, value] : range_and_value) {
        const std::uint16_t got = random_draw_range(1, range);
        if (value != 0 && got != value) ok = false;
      }
      if (ok) return static_cast<std::uint16_t>(seed);
    }
    ADD_FAILURE() << "no seed found";
    return 1;
  }

  // A run that must stop the process: the child's stdout goes to a file, and
  // the log the child wrote is read back afterwards.
  struct abort_case {
    const char* name;
    std::function<void()> prepare;  // runs in the parent, before the fork
    std::function<void()> run;      // runs in the child
    int status;
    const char* stderr_regex;
    std::string log_regex;     // whole log
    std::string stdout_regex;  // whole stdout
  };

  void expect_aborts(const std::vector<abort_case>& cases) {
    for (const auto& c : cases) {
      start(1);
      c.prepare();
      std::fflush(nullptr);
      EXPECT_EXIT(
          {
            std::freopen(CHILD_OUT, "w", stdout);
            c.run();
          },
          testing::ExitedWithCode(c.status), c.stderr_regex)
          << c.name;
      std::string logged = log(), printed = read_file(CHILD_OUT);
      EXPECT_TRUE(std::regex_match(logged, std::regex(c.log_regex))) << c.name << ", log:\n" << logged;
      EXPECT_TRUE(std::regex_match(printed, std::regex(c.stdout_regex))) << c.name << ", stdout:\n" << printed;
    }
  }
 private:
  std::string dir_;  // the test's working folder, made by the first start()
};

// Regex pieces for the run log and the abort notice.
inline const std::string STAMP = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: ";
inline const std::string ABORT_NOTICE =
    "Map generation aborted\\.  See \"landloom\\.log\" for details\\.\nCAUTION: The map \"debug\\.tavu map\" is not "
    "playable!!\n";

}  // namespace landloom::test
