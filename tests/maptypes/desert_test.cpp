// Desert, end to end: the two regions share every tile, a small ridge with
// hills, rivers that never lie on rock or water, shores of grass and prairie,
// two starts and special resources in the open desert.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "maptypes/island_map_checks.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom::test {
namespace {

// Reads the number after the first occurrence of prefix. If the prefix is missing, 0xFFFFFFFF is
// returned, which fails the check against total_no_of_tiles before the value reaches the distance
// calculation.
unsigned logged_tile(const std::string& log, const std::string& prefix) {
  const size_t at = log.find(prefix);
  if (at == std::string::npos) return 0xFFFFFFFF;
  return static_cast<unsigned>(std::stoul(log.substr(at + prefix.size())));
}

// width and height are the grid that map_size leads to: 35 gives 30x46, or 1380 tiles, and 100
// gives 60x70, or 4200.
struct desert_case {
  unsigned map_size, seed;
  std::uint32_t width, height;
};

const desert_case CASES[] = {{35, 1, 30, 46}, {35, 2, 30, 46}, {35, 7, 30, 46},
                             {100, 1, 60, 70}, {100, 3, 60, 70}, {100, 5, 60, 70}};

std::string case_name(const desert_case& c) {
  return "map size " + std::to_string(c.map_size) + ", seed " + std::to_string(c.seed);
}

TEST(DesertMap, RegionsRidgeRiversStartsAndResources) {
  for (const desert_case& c : CASES) {
    SCOPED_TRACE(case_name(c));
    program_run run = run_config(ini_for("Desert", "map_size = " + std::to_string(c.map_size) + "\n"), c.seed);
    ASSERT_EQ(run.result.status, 0) << run.log;
    EXPECT_EQ(run.result.out, "Map \"landloom.tavu map\" written successfully\n");
    const std::vector<TileWord> words = map_file_words(run.map);
    // Must hold before the copy below, which reads one word for each tile of the grid.
    ASSERT_EQ(words.size(), c.width * c.height);

    // Lay the map out again as the grid to use the geometry on it.
    world_reset_for_test(c.width, c.height);
    // The program ran with its own grid, so the words are copied into this process's world, where
    // count_city_tiles can look up the tiles around a location.
    for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = words[t];

    const LocCode seed0 = logged_tile(run.log, "seed point 0: tile "), seed1 = logged_tile(run.log, "seed point 1: tile ");
    ASSERT_LT(seed0, total_no_of_tiles);
    ASSERT_LT(seed1, total_no_of_tiles);
    EXPECT_NE(seed0, seed1);
    // The two seed points are different tiles but at most 500 apart, so the regions start close
    // together.
    EXPECT_LE(dist_tile_to_tile(seed0, seed1), 500);
    EXPECT_NE(run.log.find("adding rivers\nriv.visibility = 80\n"), std::string::npos);
    EXPECT_NE(run.log.find("add_starting_positions: params->min_rating = 8\n"), std::string::npos);

    unsigned mountains = 0, hills = 0, human = 0, computer = 0, specials = 0;
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      const TileWord w = world[t], terrain = terrain_of(w);
      // The range test relies on the numbering of the terrains: anything numbered above PRAIRIE
      // fails unless it is HILLS or MOUNTAINS.
      ASSERT_TRUE(terrain <= PRAIRIE || terrain == HILLS || terrain == MOUNTAINS) << t << ": " << w;
      mountains += terrain == MOUNTAINS;
      hills += terrain == HILLS;
      human += (w & HUMAN_START) != 0;
      computer += (w & COMPUTER_START) != 0;
      // MOUNTAINS is missing from this list on purpose of the check: a river tile that still
      // carries mountain terrain fails.
      if (w & RIVER) {
        EXPECT_TRUE(terrain == DESERT || terrain == PRAIRIE || terrain == GRASSLAND || terrain == HILLS) << t;
      }
      if (w & SPECIAL_RESOURCE_FIELD) {
        ++specials;
        // The count must be exactly 20, so a single tile of grass, prairie or rock among those
        // counted, giving 19, is enough to fail.
        EXPECT_EQ(count_city_tiles(t, TTL_DESERT), 20) << "special resource outside the open desert at " << t;
      }
    }
    // The ridge needs at least one mountain tile, whereas hills may be absent altogether, so they
    // have only an upper bound.
    EXPECT_GE(mountains, 1u);
    EXPECT_LE(mountains, 20u);
    EXPECT_LE(hills, 10u);
    EXPECT_EQ(human, 1u);
    EXPECT_EQ(computer, 1u);
    EXPECT_GE(specials, 3u);
    EXPECT_LE(specials, 12u);
  }
}

TEST(DesertMap, NoGrassOrPrairieWhenTheirShareIsZero) {
  // Without prairie clusters the only PRAIRIE is where a river cut the ridge.
  program_run run = run_config(ini_for("Desert", "map_size = 35\nprairie_percentage = 0\n"), 2);
  // Leaving out prairie alone still lets the run succeed; grass is placed and the prairie step
  // logs neither its start nor its end.
  ASSERT_EQ(run.result.status, 0) << run.log;
  EXPECT_NE(run.log.find("grass placed"), std::string::npos);
  for (const char* line : {"placing prairie", "prairie placed"}) EXPECT_EQ(run.log.find(line), std::string::npos) << line;
  for (TileWord w : map_file_words(run.map))
    if (terrain_of(w) == PRAIRIE) { EXPECT_TRUE(w & RIVER) << w; }

  // Without either the open desert rates too low for the start positions.
  run = run_config(ini_for("Desert", "map_size = 35\ngrassland_percentage = 0\nprairie_percentage = 0\n"), 2);
  // Status 19 is the abort that leaves a debug map, which is why the terrain is read from
  // run.debug below.
  EXPECT_EQ(run.result.status, 19);
  for (const char* line : {"placing grass", "grass placed", "placing prairie", "prairie placed"})
    EXPECT_EQ(run.log.find(line), std::string::npos) << line;
  // The two messages stand directly after one another, which shows that the run got past the
  // rivers and failed only at the starting positions.
  EXPECT_NE(run.log.find("rivers added\nadding starting positions\n"), std::string::npos);
  for (TileWord w : map_file_words(run.debug)) EXPECT_NE(terrain_of(w), GRASSLAND);
}

TEST(DesertMap, SameSeedSameMapAndLog) {
  const std::string ini = ini_for("Desert", "map_size = 35\n");
  program_run first = run_config(ini, 9), second = run_config(ini, 9);
  ASSERT_EQ(first.result.status, 0);
  // The maps hold no time stamps and are compared byte for byte; only the logs need stripping
  // first.
  EXPECT_EQ(first.map, second.map);
  // The logs agree once the time stamps are cut off.
  auto strip = [](std::string log) {
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
      size_t end = log.find('\n', at);
      // A last line without a newline runs to the end of the log. It gains a newline in the
      // output, in the same way for both logs.
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(at, end - at);
      // A stamp such as "YYYY-MM-DD HH:MM:SS: " has '-' at index 4, ':' at index 19 and its text
      // from index 21. The length test comes first so that both indexes exist; lines without a
      // stamp are kept whole.
      if (line.size() > 21 && line[4] == '-' && line[19] == ':') line = line.substr(21);
      out += line + "\n";
      at = end + 1;
    }
    return out;
  };
  EXPECT_EQ(strip(first.log), strip(second.log));
}

}  // namespace
}  // namespace landloom::test
