// Fjords, end to end: a block of rock over open sea, carved by rivers and
// flooded along the eroded valleys; every run ends through the abort path
// and leaves only the debug map.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "maptypes/island_map_checks.h"

namespace landloom::test {
namespace {

struct fjords_case {
  unsigned map_size, seed;
  std::uint32_t width, height;
  int stripe;  // configured mountain_stripe, or -1 for the default
};

const fjords_case CASES[] = {
    {35, 1, 30, 46, -1},  {35, 2, 30, 46, -1},  {35, 3, 30, 46, 20},
    {100, 1, 60, 70, -1}, {100, 4, 60, 70, -1}, {100, 2, 60, 70, 20},
};

TEST(FjordsMap, CarvesFloodsAndEndsWithTheDebugMap) {
  for (const fjords_case& c : CASES) {
    const std::string keys =
        "map_size = " + std::to_string(c.map_size) + "\n" +
        (c.stripe < 0 ? std::string() : "mountain_stripe = " + std::to_string(c.stripe) + "\n");
    SCOPED_TRACE(keys + "seed " + std::to_string(c.seed));
    program_run run = run_config(ini_for("Fjords", keys), c.seed);
    EXPECT_EQ(run.result.status, 19);
    EXPECT_EQ(run.result.out,
              "Map generation aborted.  See \"landloom.log\" for details.\n"
              "CAUTION: The map \"debug.tavu map\" is not playable!!\n");
    EXPECT_TRUE(run.map.empty());
    EXPECT_TRUE(file_exists(run.dir + "/debug.tavu map"));
    const std::string tail = run.log.substr(run.log.rfind("add_rivers: erosion cycle = 1\n"));
    EXPECT_NE(tail.find("\ndraw_rivers: no_of_start_points = "), std::string::npos);
    EXPECT_EQ(last_line(run.log).substr(19), ": Exit add_rivers");

    const std::vector<TileWord> words = map_file_words(run.debug);
    ASSERT_EQ(words.size(), c.width * c.height);
    const std::uint32_t stripe = c.stripe < 0 ? c.height * 90 / 100 : static_cast<std::uint32_t>(c.stripe);
    const std::uint32_t last_rock = c.width * stripe, never_flooded = c.width * c.height / 8;
    unsigned fjord_tiles = 0, rivers = 0;
    for (std::uint32_t t = 0; t < words.size(); ++t) {
      const TileWord w = words[t], terrain = terrain_of(w);
      // No coast, bonus, special resource or start: no finishing stage ran.
      ASSERT_EQ(w & ~(TERRAIN_MASK | RIVER), 0u) << t;
      ASSERT_NE(terrain, COAST) << t;
      if (t > last_rock) {
        ASSERT_EQ(w, OCEAN) << t;
        continue;
      }
      if (t < never_flooded) { ASSERT_NE(terrain, OCEAN) << t; }
      if (w == OCEAN) ++fjord_tiles;
      if (w & RIVER) {
        ++rivers;
        EXPECT_TRUE(terrain == GRASSLAND || terrain == FOREST || terrain == HILLS) << t;
      } else if (w != OCEAN) {
        EXPECT_EQ(w, MOUNTAINS) << t;
      }
    }
    // The river tiles below the first eighth all carry erosion enough to be
    // flooded; only rivers that reach into the first eighth stay.
    EXPECT_GT(fjord_tiles, 0u);
    if (rivers == 0) { EXPECT_EQ(tail.find("no_of_start_points = 0\n"), std::string::npos); }
  }
}

TEST(FjordsMap, SameSeedSameDebugMap) {
  const std::string ini = ini_for("Fjords", "map_size = 35\n");
  program_run first = run_config(ini, 5), second = run_config(ini, 5);
  EXPECT_EQ(first.result.status, 19);
  EXPECT_EQ(first.debug, second.debug);
}

}  // namespace
}  // namespace landloom::test
