// Hard_fight: three islands, a continent walled with mountains beyond the
// water belt, the parameter checks and the island start checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maptypes/island_map_checks.h"
#include "maptypes/maptypes.h"
#include "world/flags.h"

namespace landloom::test {
namespace {

const char* const SMALL_KEYS =
    "water_width = 400\nbig_island_dist = 1000\nhuman_island_min_size = 20\nhuman_island_max_size = 30\n"
    "comp_island_min_size = 30\ncomp_island_max_size = 50\n";
const char* const WIDE_KEYS = "water_width = 1000\nbig_island_dist = 2200\n";

unsigned count_lines(const std::string& text, const std::string& line) {
  unsigned n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

struct hard_case {
  unsigned map_size;
  const char* keys;
  unsigned seed;
  unsigned opponents;
};

std::string case_name(const testing::TestParamInfo<hard_case>& info) {
  return "size" + std::to_string(info.param.map_size) + "_seed" + std::to_string(info.param.seed) + "_opponents" +
         std::to_string(info.param.opponents);
}

class HardFightMap : public testing::TestWithParam<hard_case> {};

// Glacier poles, one human and every computer start, a special resource in
// the city area of each island start and none elsewhere, the continent
// starts spaced out, the mountain wall, the same map for the same seed.
TEST_P(HardFightMap, IslandsContinentAndStartsAsPromised) {
  const hard_case& c = GetParam();
  std::string ini = ini_for("Hard_fight", std::string(c.keys) + "map_size = " + std::to_string(c.map_size) +
                                              "\ncomp_opponents = " + std::to_string(c.opponents) + "\n");
  program_run run = run_config(ini, c.seed);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.log;
  ASSERT_EQ(run.map.size(), file_size_for(c.map_size));
  EXPECT_NE(run.log.find("\nisland_size = "), std::string::npos);
  EXPECT_EQ(count_lines(run.log, "best_starting_pos: best_rating = "), 3u);
  EXPECT_EQ(count_lines(run.log, "add_starting_positions: best_index = "), c.opponents - 2);
  EXPECT_NE(run.log.find(": Map written\n"), std::string::npos);

  const std::vector<TileWord> words = map_file_words(run.map);
  const std::uint32_t width = c.map_size == 35 ? 30 : 60;
  world_reset_for_test(width, static_cast<std::uint32_t>(words.size()) / width);
  std::copy(words.begin(), words.end(), world);
  // Polar rows: GLACIER, but for a special resource that an island start
  // in row 3 may put on the poorest tile of its city area, the ice.
  for (std::uint32_t y : {0u, LY - 1})
    for (LocCode x = 0; x < LX; ++x) {
      TileWord w = world[x + y * LX];
      EXPECT_TRUE(terrain_of(w) == GLACIER || (w & SPECIAL_RESOURCE_FIELD)) << "row " << y << " column " << x;
    }
  EXPECT_GT(count_terrain(MOUNTAINS), 0u);

  std::vector<LocCode> human = tiles_with(HUMAN_START), comp = tiles_with(COMPUTER_START);
  ASSERT_EQ(human.size(), 1u);
  ASSERT_EQ(comp.size(), c.opponents);
  EXPECT_EQ(count_special_resources(), 3u);
  // The island starts are those with a special resource in their city area.
  std::vector<LocCode> island_starts, continent_starts;
  std::vector<LocCode> starts = human;
  starts.insert(starts.end(), comp.begin(), comp.end());
  for (LocCode s : starts) {
    bool special = false;
    for_each_city_tile(s, [&](LocCode, TileWord w) { special = special || (w & SPECIAL_RESOURCE_FIELD); });
    (special ? island_starts : continent_starts).push_back(s);
  }
  EXPECT_EQ(island_starts.size(), 3u);
  EXPECT_EQ(continent_starts.size(), c.opponents - 2);
  EXPECT_GT(min_pair_distance(continent_starts), 950u);
  auto mass = land_masses();
  for (LocCode s : continent_starts)
    for (LocCode i : island_starts) EXPECT_NE(mass[s], mass[i]) << "continent start on an island";

  program_run again = run_config(ini, c.seed);
  EXPECT_EQ(again.map, run.map);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HardFightMap,
                         testing::Values(hard_case{35, SMALL_KEYS, 1, 3}, hard_case{35, SMALL_KEYS, 2, 2},
                                         hard_case{35, SMALL_KEYS, 4, 3}, hard_case{100, WIDE_KEYS, 1, 3},
                                         hard_case{100, WIDE_KEYS, 2, 5}),
                         case_name);

// The checks of the two required keys and of their values, in order, each
// ending the run with its own log line only; boundary values pass.
TEST(HardFightDeathTest, ParameterChecks) {
  struct check_case {
    const char* label;
    int big_island_dist, water_width;  // -1: not in the file
    unsigned opponents;
    const char* line;  // nullptr: passes the checks
  };
  const check_case cases[] = {
      {"no big_island_dist", -1, 400, 3, "Parameter missing: \"big_island_dist\"\n"},
      {"no water_width", 1000, -1, 3, "Parameter missing: \"water_width\"\n"},
      {"neither", -1, -1, 3, "Parameter missing: \"big_island_dist\"\n"},
      {"water_width 150", 1000, 150, 3, "Wrong parameter value: \"water_width\" = 150  (min. 200)\n"},
      {"water_width 199", 1000, 199, 3, "Wrong parameter value: \"water_width\" = 199  (min. 200)\n"},
      {"big_island_dist 599", 599, 200, 3, "Minimum value for 'big_island_dist' is (2 * water_width) + 200\n"},
      {"one opponent", 600, 200, 1, "scenario_hard_fight: comp_opponents must be at least 2\n"},
      {"smallest accepted", 600, 200, 3, nullptr},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string dir = make_temp_dir();
    EXPECT_EXIT(run_in_dir(dir,
                           [&] {
                             begin_run(30, 46, 1);
                             log_fp = std::fopen("landloom.log", "w");  // begin_run took a scratch log
                             comp_opponents = static_cast<std::uint8_t>(c.opponents);
                             if (c.big_island_dist >= 0) {
                               big_island_dist = static_cast<std::uint16_t>(c.big_island_dist);
                               found_big_island_dist = 0xFF;
                             }
                             if (c.water_width >= 0) {
                               water_width = static_cast<std::uint16_t>(c.water_width);
                               found_water_width = 0xFF;
                             }
                             driver_prologue();
                             scenario_hard_fight();
                           }),
                testing::ExitedWithCode(19), "");
    const std::string log = read_file(dir + "/landloom.log");
    if (c.line) {
      EXPECT_EQ(log, c.line);
      EXPECT_EQ(read_file(dir + "/stdout.txt").find(c.line), std::string::npos);
      auto words = map_file_words(read_file(dir + "/debug.tavu map"));
      ASSERT_EQ(words.size(), 30u * 46u);
      for (TileWord w : words) ASSERT_EQ(w | 0x78000000u, UNASSIGNED);
    } else {
      EXPECT_NE(log.find("island_size = "), std::string::npos) << log;
      for (const char* line : {"Parameter missing", "Wrong parameter", "Minimum value", "must be at least"})
        EXPECT_EQ(log.find(line), std::string::npos) << line;
    }
  }
}

// With a belt of 200 the wall joins the islands to the continent, the three
// island searches find the same tile, and the run stops rather than put two
// players on it.
TEST(HardFightProgram, JoinedIslandsStopTheRun) {
  std::string ini = ini_for("Hard_fight",
                            "map_size = 35\ncomp_opponents = 2\nwater_width = 200\nbig_island_dist = 600\n"
                            "human_island_min_size = 20\nhuman_island_max_size = 30\ncomp_island_min_size = 20\n"
                            "comp_island_max_size = 30\n");
  program_run run = run_config(ini, 1);
  ASSERT_EQ(run.result.status, 19) << run.log;
  EXPECT_EQ(run.result.out.find("Could not find a suitable start position on one island\n"), 0u);
  EXPECT_NE(run.log.find("Could not find a suitable start position on one island\nLocation code="), std::string::npos);
  EXPECT_NE(run.log.find(" already holds a start position\n"), std::string::npos);
  EXPECT_EQ(run.debug.size(), file_size_for(35));
}

// The wall: every water neighbour of the land mass (but of its GLACIER and
// MOUNTAINS tiles) turns to MOUNTAINS, one tile thick; other land masses and
// their water stay as they were.
TEST(MountainCoast, RingsOneLandMassOneTileThick) {
  begin_run(30, 46, 1);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = OCEAN;
  for (LocCode y = 10; y < 16; ++y)
    for (LocCode x = 5; x < 10; ++x) world[x + y * LX] = GRASSLAND;
  world[7 + 10 * LX] = GLACIER;
  world[7 + 9 * LX] = COAST;  // only the glacier tile touches it ... and its grassland neighbours
  const LocCode other = 20 + 30 * LX;
  world[other] = PRAIRIE;
  std::vector<TileWord> before = grid_words();
  std::vector<bool> ring(total_no_of_tiles, false);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (terrain_of(before[t]) != GRASSLAND) continue;
    for_each_neighbour(t, [&](LocCode n, TileWord w) { ring[n] = ring[n] || terrain_of(w) <= COAST; });
  }
  mountain_coast(8 + 12 * LX);
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    EXPECT_EQ(world[t], ring[t] ? MOUNTAINS : before[t]) << t;
  EXPECT_EQ(world[other], PRAIRIE);
}

}  // namespace
}  // namespace landloom::test
