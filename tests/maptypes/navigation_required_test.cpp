// Navigation_required: one island per player, GLACIER poles, special
// resources for the first three players, and the parameter check.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "maptypes/island_map_checks.h"
#include "maptypes/maptypes.h"
#include "world/flags.h"

namespace landloom::test {
namespace {

// Island sizes and spacing that fit every map size from 35 up.
void configure_nav(unsigned comp) {
  comp_opponents = static_cast<std::uint8_t>(comp);
  found_comp_opponents = 0xFF;
  min_no_of_comp_islands = 3;
  max_no_of_comp_islands = 4;
  human_island_min_size = 20;
  human_island_max_size = 30;
  comp_island_min_size = 20;
  comp_island_max_size = 35;
  min_no_of_small_islands = 2;
  max_no_of_small_islands = 5;
  small_island_min_size = 2;
  small_island_max_size = 6;
  big_island_dist = 200;
  small_island_dist = 300;
}

unsigned logged_count(const std::string& log, const char* prefix) {
  size_t at = log.find(prefix);
  if (at == std::string::npos) return 0xFFFF;
  return static_cast<unsigned>(std::stoul(log.substr(at + std::string(prefix).size())));
}

struct nav_case {
  std::uint32_t width, height;
  std::uint16_t seed;
};

class NavRequiredMap : public testing::TestWithParam<nav_case> {};

TEST_P(NavRequiredMap, EveryPlayerStartsOnAnIslandOfItsOwn) {
  const nav_case& c = GetParam();
  begin_run(c.width, c.height, c.seed);
  configure_nav(3);
  driver_prologue();
  scenario_nav_required();

  std::string log = log_text();
  unsigned small = logged_count(log, "scenario_nav_required: no_of_small_islands = ");
  unsigned big = logged_count(log, "scenario_nav_required: no_of_comp_islands = ");
  ASSERT_LE(small, 5u);
  ASSERT_GE(big, 3u);
  ASSERT_LE(big, 4u);
  EXPECT_NE(log.find("scenario_nav_required: island_size = "), std::string::npos);
  EXPECT_NE(log.find("Adding big island " + std::to_string(big - 1) + "\n"), std::string::npos);
  EXPECT_EQ(log.find("Adding big island " + std::to_string(big) + "\n"), std::string::npos);

  // Polar rows: all land, GLACIER but for tiles a small island took over.
  unsigned polar_other = 0;
  for (std::uint32_t y : {0u, LY - 1}) {
    for (LocCode x = 0; x < LX; ++x) {
      LocCode t = x + y * LX;
      EXPECT_TRUE(is_land_tile(t)) << t;
      if (terrain_of(world[t]) != GLACIER) ++polar_other;
    }
  }
  EXPECT_LE(polar_other, small);

  auto human = tiles_with(HUMAN_START);
  auto comp = tiles_with(COMPUTER_START);
  ASSERT_EQ(human.size(), 1u);
  ASSERT_EQ(comp.size(), 3u);
  auto mass = land_masses();
  std::set<int> islands{mass[human[0]]};
  for (LocCode t : comp) islands.insert(mass[t]);
  EXPECT_EQ(islands.size(), 4u) << "two players share an island";
  EXPECT_GE(mass[human[0]], 0);

  EXPECT_EQ(count_special_resources(), 3u);
  EXPECT_EQ(basic_probability_desert, 50);
  EXPECT_EQ(basic_probability_prairie, 100);
  EXPECT_EQ(basic_probability_tundra, 20);
  EXPECT_EQ(flags_in_use, 0);
}

// Seed 1 is left out on purpose: on both grids one computer island there has
// no tile that rates above 0 (on the small grid it is mostly DESERT), and the
// run rightly ends in best_starting_pos.
INSTANTIATE_TEST_SUITE_P(Sizes, NavRequiredMap,
                         testing::Values(nav_case{30, 46, 2}, nav_case{30, 46, 3}, nav_case{30, 46, 5},
                                         nav_case{60, 70, 2}),
                         [](const testing::TestParamInfo<nav_case>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                  "_seed" + std::to_string(info.param.seed);
                         });

TEST(NavRequired, SameSeedSameMap) {
  std::vector<TileWord> first;
  for (int run = 0; run < 2; ++run) {
    begin_run(30, 46, 77);
    configure_nav(3);
    driver_prologue();
    scenario_nav_required();
    if (run == 0) first = grid_words();
  }
  EXPECT_EQ(grid_words(), first);
}

// One computer player: extra big islands host nobody and only two special
// resources are handed out; no small islands means no small-island lines;
// configured terrain weights are kept.
TEST(NavRequired, OneOpponentNoSmallIslandsConfiguredWeights) {
  begin_run(30, 46, 5);
  configure_nav(1);
  min_no_of_small_islands = max_no_of_small_islands = 0;
  basic_probability_desert = 7;
  found_basic_probability_desert = 0xFF;
  driver_prologue();
  scenario_nav_required();

  std::string log = log_text();
  EXPECT_EQ(log.find("Adding small island"), std::string::npos);
  EXPECT_NE(log.find("Adding big island 2\n"), std::string::npos);
  EXPECT_EQ(tiles_with(HUMAN_START).size(), 1u);
  EXPECT_EQ(tiles_with(COMPUTER_START).size(), 1u);
  EXPECT_EQ(count_special_resources(), 2u);
  EXPECT_EQ(basic_probability_desert, 7);
  EXPECT_EQ(basic_probability_prairie, 100);
}

// Too few computer islands: the message on both terminal streams, not in the
// log, and the debug map shows the untouched grid.
TEST(NavRequiredDeathTest, TooFewComputerIslandsAborts) {
  std::string dir = make_temp_dir();
  const char* message =
      "Parameter 'min_no_of_comp_islands' must be greater or equal to parameter 'comp_opponents'\n"
      "Your value for 'min_no_of_comp_islands': 3\n"
      "Your value for 'comp_opponents': 4\n";
  EXPECT_EXIT(run_in_dir(dir,
                         [] {
                           begin_run(30, 46, 1);
                           log_fp = std::fopen("landloom.log", "w");  // begin_run took a scratch log
                           configure_nav(4);
                           driver_prologue();
                           scenario_nav_required();
                         }),
              testing::ExitedWithCode(19), "must be greater or equal to parameter 'comp_opponents'");
  EXPECT_EQ(read_file(dir + "/stdout.txt").find(message), 0u);
  EXPECT_EQ(read_file(dir + "/landloom.log").find("min_no_of_comp_islands"), std::string::npos);
  auto words = map_file_words(read_file(dir + "/debug.tavu map"));
  ASSERT_EQ(words.size(), 30u * 46u);
  for (TileWord w : words) ASSERT_EQ(w | 0x78000000u, UNASSIGNED);
}

// A reversed count or size range stops in the random generator (43).
TEST(NavRequiredDeathTest, ReversedRangesStopInTheGenerator) {
  struct range_case {
    std::uint16_t* min;
    std::uint16_t* max;
  };
  const range_case cases[] = {{&min_no_of_comp_islands, &max_no_of_comp_islands},
                              {&min_no_of_small_islands, &max_no_of_small_islands},
                              {&human_island_min_size, &human_island_max_size},
                              {&comp_island_min_size, &comp_island_max_size},
                              {&small_island_min_size, &small_island_max_size}};
  for (const range_case& c : cases) {
    std::string dir = make_temp_dir();
    EXPECT_EXIT(run_in_dir(dir,
                           [&] {
                             begin_run(30, 46, 1);
                             configure_nav(3);
                             *c.max = static_cast<std::uint16_t>(*c.min - 1);
                             driver_prologue();
                             scenario_nav_required();
                           }),
                testing::ExitedWithCode(43), "");
    EXPECT_FALSE(file_exists(dir + "/debug.tavu map"));
  }
}

const char* const NAV_INI_KEYS =
    "comp_opponents = 3\nmin_no_of_comp_islands = 3\nmax_no_of_comp_islands = 4\n"
    "human_island_min_size = 20\nhuman_island_max_size = 30\ncomp_island_min_size = 20\n"
    "comp_island_max_size = 35\nmin_no_of_small_islands = 2\nmax_no_of_small_islands = 5\n"
    "small_island_min_size = 2\nsmall_island_max_size = 6\nbig_island_dist = 200\nsmall_island_dist = 300\n";

// The program end to end at the smallest and a middle size.
TEST(NavRequiredProgram, WritesThePlayableMap) {
  for (unsigned size : {35u, 100u}) {
    std::string ini = ini_for("Navigation_required", std::string(NAV_INI_KEYS) + "map_size = " +
                                                         std::to_string(size) + "\n");
    program_run run = run_config(ini, 3);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.log;
    EXPECT_EQ(run.map.size(), file_size_for(size));
    EXPECT_NE(run.log.find("scenario_nav_required: no_of_small_islands = "), std::string::npos);
    EXPECT_NE(run.log.find(": Map written\n"), std::string::npos);
    auto words = map_file_words(run.map);
    unsigned human = 0, comp = 0;
    for (TileWord w : words) {
      if (w & HUMAN_START) ++human;
      if (w & COMPUTER_START) ++comp;
    }
    EXPECT_EQ(human, 1u);
    EXPECT_EQ(comp, 3u);
    program_run again = run_config(ini, 3);
    EXPECT_EQ(again.map, run.map);
  }
}

}  // namespace
}  // namespace landloom::test
