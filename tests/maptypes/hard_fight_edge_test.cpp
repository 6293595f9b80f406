// Hard_fight, edge cases: the continent fills every tile the islands' water
// belt leaves free, the rows beside the polar GLACIER rows included.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "maptypes/island_map_checks.h"

namespace landloom::test {
namespace {

constexpr unsigned WATER_WIDTH = 400;  // as in KEYS
const char* const KEYS =
    "map_size = 35\nwater_width = 400\nbig_island_dist = 1000\nhuman_island_min_size = 20\n"
    "human_island_max_size = 30\ncomp_island_min_size = 30\ncomp_island_max_size = 50\n";

// The islands are the land masses of the three starts that have a special
// resource in their city area; every other tile at water_width or more from
// all island tiles is land, whatever its row (the GLACIER rows aside).
TEST(HardFightEdge, ContinentCoversEveryTileBeyondTheWaterBelt) {
  struct fill_case {
    unsigned seed, opponents;
  };
  for (const fill_case c : {fill_case{1, 3}, fill_case{2, 2}, fill_case{4, 3}}) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", " + std::to_string(c.opponents) + " opponents");
    program_run run =
        run_config(ini_for("Hard_fight", std::string(KEYS) + "comp_opponents = " + std::to_string(c.opponents) + "\n"),
                   c.seed);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.log;
    const std::vector<TileWord> words = map_file_words(run.map);
    world_reset_for_test(30, 46);
    std::copy(words.begin(), words.end(), world);

    const std::vector<int> mass = land_masses();
    std::set<int> island_masses;
    for (LocCode s = 0; s < total_no_of_tiles; ++s) {
      if (!(world[s] & (HUMAN_START | COMPUTER_START))) continue;
      bool special = false;
      for_each_city_tile(s, [&](LocCode, TileWord w) { special = special || (w & SPECIAL_RESOURCE_FIELD); });
      if (special) island_masses.insert(mass[s]);
    }
    ASSERT_EQ(island_masses.size(), 3u);
    std::vector<LocCode> island_tiles;
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      if (mass[t] >= 0 && island_masses.count(mass[t])) island_tiles.push_back(t);

    unsigned beside_the_poles = 0;
    for (LocCode t = LX; t < total_no_of_tiles - LX; ++t) {
      if (mass[t] >= 0 && island_masses.count(mass[t])) continue;
      bool beyond = true;
      for (LocCode i : island_tiles) beyond = beyond && dist_tile_to_tile(t, i) >= WATER_WIDTH;
      if (!beyond) continue;
      EXPECT_TRUE(is_land_tile(t)) << "tile " << t << " (row " << t / LX << ") left as water";
      const LocCode row = t / LX;
      if (row <= 2 || row >= LY - 3) ++beside_the_poles;
    }
    EXPECT_GT(beside_the_poles, 0u) << "no continent tile next to the polar rows to check";
  }
}

}  // namespace
}  // namespace landloom::test
