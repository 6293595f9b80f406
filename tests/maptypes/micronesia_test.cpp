// Micronesia: small islands only, every start by rating with the last one
// turned human, and up to twelve special resources at the best free sites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maptypes/island_map_checks.h"

namespace landloom::test {
namespace {

struct micro_case {
  unsigned map_size;
  unsigned island_dist;
  unsigned seed;
};

std::string case_name(const testing::TestParamInfo<micro_case>& info) {
  return "size" + std::to_string(info.param.map_size) + "_dist" + std::to_string(info.param.island_dist) + "_seed" +
         std::to_string(info.param.seed);
}

std::vector<unsigned long> logged_values(const std::string& log, const std::string& prefix) {
  std::vector<unsigned long> values;
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
    values.push_back(std::stoul(log.substr(at + prefix.size())));
  return values;
}

class MicronesiaMap : public testing::TestWithParam<micro_case> {};

TEST_P(MicronesiaMap, SmallIslandsStartsAndResourcesAsPromised) {
  const micro_case& c = GetParam();
  const std::string ini = ini_for("Micronesia", "map_size = " + std::to_string(c.map_size) +
                                                    "\nsmall_island_dist = " + std::to_string(c.island_dist) + "\n");
  program_run run = run_config(ini, c.seed);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.log;
  ASSERT_EQ(run.map.size(), file_size_for(c.map_size));
  const std::uint32_t width = c.map_size == 35 ? 30 : 60, height = c.map_size == 35 ? 46 : 70;
  EXPECT_NE(run.log.find("no_of_land_tiles_limit = " + std::to_string(10 * width * height / 100) + "\n"),
            std::string::npos);

  const std::vector<TileWord> words = map_file_words(run.map);
  world_reset_for_test(width, height);
  std::copy(words.begin(), words.end(), world);
  // No land within two rows of either pole.  Without configured weights the
  // islands hold no DESERT or TUNDRA (special-resource tiles aside); PRAIRIE
  // still comes from the weight that land around a new tile adds.
  for (std::uint32_t y : {0u, 1u, LY - 2, LY - 1})
    for (LocCode x = 0; x < LX; ++x) EXPECT_FALSE(is_land_tile(x + y * LX)) << "row " << y;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    TileWord terrain = terrain_of(world[t]);
    if (terrain == TUNDRA || (terrain == DESERT && !(world[t] & SPECIAL_RESOURCE_FIELD)))
      ADD_FAILURE() << "tile " << t << " word " << std::hex << world[t];
  }

  // comp_opponents + 1 positions, all spaced; the one placed last is human.
  std::vector<unsigned long> placed = logged_values(run.log, "add_starting_positions: best_index = ");
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_NE(run.log.find("changing index " + std::to_string(placed.back()) + " (slot 4) to human starting position\n"),
            std::string::npos);
  std::vector<LocCode> human = tiles_with(HUMAN_START), comp = tiles_with(COMPUTER_START);
  ASSERT_EQ(human.size(), 1u);
  EXPECT_EQ(human[0], placed.back());
  EXPECT_EQ(comp.size(), 3u);
  std::vector<LocCode> starts(placed.begin(), placed.end());
  EXPECT_GT(min_pair_distance(starts), 950u);
  std::vector<unsigned long> ratings = logged_values(run.log, "add_starting_positions: best_rating = ");
  for (size_t i = 1; i < ratings.size(); ++i) EXPECT_LE(ratings[i], ratings[i - 1]);

  // Special resources: one per logged site, none in a start's city area.
  std::vector<unsigned long> sites = logged_values(run.log, "\nbest_index = ");
  const unsigned specials = count_special_resources();
  EXPECT_GE(specials, 3u);
  EXPECT_LE(specials, 12u);
  EXPECT_EQ(sites.size() - (sites.size() > specials ? 1 : 0), specials);
  for (LocCode site : std::vector<LocCode>(sites.begin(), sites.begin() + specials))
    for (LocCode s : starts) EXPECT_GT(dist_tile_to_tile(site, s), 250u) << "site " << site << " start " << s;

  EXPECT_EQ(run_config(ini, c.seed).map, run.map);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MicronesiaMap,
                         testing::Values(micro_case{35, 300, 1}, micro_case{35, 300, 2}, micro_case{35, 400, 3},
                                         micro_case{100, 400, 1}, micro_case{100, 400, 2}),
                         case_name);

// With the default spacing of 800 a map of size 100 has room for only about
// forty islands, far from the ten per cent of land asked for.
TEST(MicronesiaProgram, DefaultSpacingRunsOutOfIslandStarts) {
  program_run run = run_config(ini_for("Micronesia", "map_size = 100\n"), 1);
  EXPECT_EQ(run.result.status, 19);
  EXPECT_EQ(run.result.err.find("could not find a suitable start point for an island\n"), 0u);
  EXPECT_EQ(run.debug.size(), file_size_for(100));
}

// No land at all: no island, and the start search finds nothing.
TEST(MicronesiaProgram, NoLandStopsInTheStartSearch) {
  program_run run = run_config(ini_for("Micronesia", "map_size = 35\nland_percentage = 0\n"), 1);
  EXPECT_EQ(run.result.status, 19);
  EXPECT_NE(run.log.find("no_of_land_tiles_limit = 0\n"), std::string::npos);
  EXPECT_EQ(run.log.find("premature end"), std::string::npos);
  EXPECT_EQ(run.result.out.find("add_starting_positions: could place only 0 starting positions\n"), 0u);
  EXPECT_EQ(run.debug.size(), file_size_for(35));
}

}  // namespace
}  // namespace landloom::test
