// Navigation_required, edge cases: the three rows at each pole are closed to
// the big islands, and the first three players get one special resource
// each however many opponents there are.
#include <gtest/gtest.h>

#include <string>

#include "maptypes/island_map_checks.h"

namespace landloom::test {
namespace {

struct polar_case {
  unsigned map_size, width, height, opponents, seed;
};

std::string keys_for(const polar_case& c) {
  const std::string n = std::to_string(c.opponents);
  return "map_size = " + std::to_string(c.map_size) + "\ncomp_opponents = " + n + "\nmin_no_of_comp_islands = " + n +
         "\nmax_no_of_comp_islands = " + n +
         "\nhuman_island_min_size = 20\nhuman_island_max_size = 30\ncomp_island_min_size = 20\n"
         "comp_island_max_size = 35\nmin_no_of_small_islands = 0\nmax_no_of_small_islands = 0\n"
         "small_island_min_size = 2\nsmall_island_max_size = 6\nbig_island_dist = 200\nsmall_island_dist = 300\n";
}

// Without small islands all land off the polar rows is big islands: rows 1
// and 2 below the northern GLACIER row and the two rows above the southern
// one stay water, and exactly three special resources are handed out.
TEST(NavRequiredEdge, BigIslandsKeepOutOfThePolarRows) {
  const polar_case cases[] = {{35, 30, 46, 2, 3}, {35, 30, 46, 3, 2}, {100, 60, 70, 5, 2}};
  for (const polar_case& c : cases) {
    SCOPED_TRACE("map_size " + std::to_string(c.map_size) + ", " + std::to_string(c.opponents) + " opponents, seed " +
                 std::to_string(c.seed));
    program_run run = run_config(ini_for("Navigation_required", keys_for(c)), c.seed);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.log;
    EXPECT_EQ(run.log.find("Adding small island"), std::string::npos);
    const std::vector<TileWord> words = map_file_words(run.map);
    ASSERT_EQ(words.size(), c.width * c.height);
    world_reset_for_test(c.width, c.height);
    std::copy(words.begin(), words.end(), world);
    // The polar rows: GLACIER, but where a start in row 3 put its special
    // resource on the ice.
    for (std::uint32_t y : {0u, LY - 1})
      for (LocCode x = 0; x < LX; ++x) {
        const TileWord w = world[x + y * LX];
        EXPECT_TRUE(terrain_of(w) == GLACIER || (w & SPECIAL_RESOURCE_FIELD)) << "row " << y << " column " << x;
      }
    for (std::uint32_t y : {1u, 2u, LY - 3, LY - 2})
      for (LocCode x = 0; x < LX; ++x) EXPECT_FALSE(is_land_tile(x + y * LX)) << "row " << y << " column " << x;
    EXPECT_EQ(tiles_with(COMPUTER_START).size(), c.opponents);
    EXPECT_EQ(count_special_resources(), 3u);
  }
}

}  // namespace
}  // namespace landloom::test
