// Volcano_Islands: compact MOUNTAINS islands kept island_dist apart, fertile
// shores, the starts on the islands and up to twelve special resources.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "maptypes/island_map_checks.h"
#include "maptypes/maptypes.h"
#include "world/flags.h"

namespace landloom::test {
namespace {

// Tiles of each land mass, by label.
std::vector<std::vector<LocCode>> tiles_by_mass(const std::vector<int>& label) {
  std::vector<std::vector<LocCode>> masses;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (label[t] < 0) continue;
    if (static_cast<size_t>(label[t]) >= masses.size()) masses.resize(label[t] + 1);
    masses[label[t]].push_back(t);
  }
  return masses;
}

unsigned min_distance_between(const std::vector<LocCode>& a, const std::vector<LocCode>& b) {
  unsigned best = 0xFFFF;
  for (LocCode s : a)
    for (LocCode t : b) {
      unsigned d = dist_tile_to_tile(s, t);
      if (d < best) best = d;
    }
  return best;
}

struct volcano_case {
  std::uint32_t width, height;
  std::uint16_t seed;
};

class VolcanoIslandsMap : public testing::TestWithParam<volcano_case> {};

// With no keys given: one computer and the human, minimum rating 8, the
// volcanoes at least island_dist apart (so each is a land mass of its own
// with at least 5 tiles), no rivers, and three to twelve special resources.
TEST_P(VolcanoIslandsMap, DefaultKeysGiveSeparateVolcanoesAndTwoStarts) {
  const volcano_case& c = GetParam();
  begin_run(c.width, c.height, c.seed);
  driver_prologue();
  scenario_volcano_islands();

  EXPECT_EQ(comp_opponents, 1);
  EXPECT_EQ(startpos_min_rating, 8);
  EXPECT_EQ(flags_in_use, 0);
  const std::string log = log_text();
  const unsigned target = total_no_of_tiles * 10 / 100;
  EXPECT_NE(log.find("no_of_tiles_target = " + std::to_string(target) + "\n"), std::string::npos);
  EXPECT_LT(log.find(": placing volcanos\n"), log.find(": volcanos placed\n"));
  EXPECT_LT(log.find(": volcanos placed\n"), log.find("more fertile tiles added\n"));
  EXPECT_EQ(last_line(log), "special resources added");

  auto label = land_masses();
  auto masses = tiles_by_mass(label);
  unsigned land = 0;
  for (auto& m : masses) {
    EXPECT_GE(m.size(), 5u);
    land += static_cast<unsigned>(m.size());
  }
  // The loop stops once the target is reached, overshooting by less than one volcano.
  EXPECT_GE(land, target);
  EXPECT_LT(land, target + 35);
  for (size_t i = 0; i < masses.size(); ++i)
    for (size_t j = i + 1; j < masses.size(); ++j)
      EXPECT_GE(min_distance_between(masses[i], masses[j]), 900u) << "volcanoes " << i << " and " << j;

  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    ASSERT_EQ(world[t] & RIVER, 0u) << t;
    ASSERT_NE(terrain_of(world[t]), GLACIER) << t;
  }
  auto human = tiles_with(HUMAN_START);
  auto comp = tiles_with(COMPUTER_START);
  ASSERT_EQ(human.size(), 1u);
  ASSERT_EQ(comp.size(), 1u);
  EXPECT_TRUE(is_land_tile(human[0]));
  EXPECT_TRUE(is_land_tile(comp[0]));
  EXPECT_GT(dist_tile_to_tile(human[0], comp[0]), 1000u - 50u);

  unsigned specials = count_special_resources();
  EXPECT_GE(specials, 3u);
  EXPECT_LE(specials, 12u);
  if (specials < 12) {
    EXPECT_NE(log.find("Can place only " + std::to_string(specials) + " special resources\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, VolcanoIslandsMap,
                         testing::Values(volcano_case{30, 46, 1}, volcano_case{30, 46, 2}, volcano_case{30, 46, 3},
                                         volcano_case{60, 70, 1}, volcano_case{60, 70, 4}),
                         [](const testing::TestParamInfo<volcano_case>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                  "_seed" + std::to_string(info.param.seed);
                         });

// Configured values win over the map type's defaults: three computers give
// four starts, slots 1 to 3 computer starts and slot 4 the human start.
TEST(VolcanoIslands, ConfiguredOpponentsAndRatingAreKept) {
  begin_run(60, 70, 2);
  comp_opponents = 3;
  found_comp_opponents = 0xFF;
  startpos_min_rating = 9;
  found_startpos_min_rating = 0xFF;
  driver_prologue();
  scenario_volcano_islands();

  EXPECT_EQ(comp_opponents, 3);
  EXPECT_EQ(startpos_min_rating, 9);
  EXPECT_EQ(tiles_with(COMPUTER_START).size(), 3u);
  ASSERT_EQ(tiles_with(HUMAN_START).size(), 1u);
  for (unsigned slot = 1; slot <= 3; ++slot) EXPECT_TRUE(world[start_pos_idx[slot]] & COMPUTER_START) << slot;
  EXPECT_TRUE(world[start_pos_idx[4]] & HUMAN_START);
}

TEST(VolcanoIslands, SameSeedSameMap) {
  std::vector<TileWord> first;
  for (int run = 0; run < 2; ++run) {
    begin_run(30, 46, 99);
    driver_prologue();
    scenario_volcano_islands();
    if (run == 0) first = grid_words();
  }
  EXPECT_EQ(grid_words(), first);
}

// Runs the map type on a 30 x 46 grid in a death-test child inside `dir`,
// the run log going to dir/landloom.log.
template <class Setup>
void volcanoes_in_dir(const std::string& dir, Setup&& setup) {
  run_in_dir(dir, [&] {
    begin_run(30, 46, 1);
    log_fp = std::fopen("landloom.log", "w");
    setup();
    driver_prologue();
    scenario_volcano_islands();
  });
}

// A reversed size range stops in the random generator without a debug map.
// An island distance that closes the whole ocean after the first volcano
// stops in the cluster builder through the abort path: the zone marking
// skips the last tile, so the next volcano seeds there and cannot grow.
TEST(VolcanoIslandsDeathTest, ImpossibleSettingsEndTheRun) {
  {
    std::string dir = make_temp_dir();
    EXPECT_EXIT(volcanoes_in_dir(dir, [] { island_min_size = 36; }), testing::ExitedWithCode(43), "");
    EXPECT_FALSE(file_exists(dir + "/debug.tavu map"));
  }
  {
    std::string dir = make_temp_dir();
    EXPECT_EXIT(volcanoes_in_dir(dir, [] { island_dist = 10000; }), testing::ExitedWithCode(19), "");
    EXPECT_TRUE(file_exists(dir + "/debug.tavu map"));
    EXPECT_NE(read_file(dir + "/landloom.log").find("add volcanos: cannot find a tile to add\n"),
              std::string::npos)
        << read_file(dir + "/landloom.log");
  }
}

// The program end to end with the map type's own defaults.
TEST(VolcanoIslandsProgram, WritesThePlayableMap) {
  for (unsigned size : {35u, 100u}) {
    for (unsigned seed : {1u, 5u}) {
      SCOPED_TRACE("map_size " + std::to_string(size) + " seed " + std::to_string(seed));
      program_run run = run_config(ini_for("Volcano_Islands", "map_size = " + std::to_string(size) + "\n"), seed);
      ASSERT_EQ(run.result.status, 0) << run.result.out << run.log;
      EXPECT_EQ(run.map.size(), file_size_for(size));
      EXPECT_NE(run.log.find("special resources added\n"), std::string::npos);
      unsigned human = 0, comp = 0;
      for (TileWord w : map_file_words(run.map)) {
        if (w & HUMAN_START) ++human;
        if (w & COMPUTER_START) ++comp;
      }
      EXPECT_EQ(human, 1u);
      EXPECT_EQ(comp, 1u);
    }
  }
}

}  // namespace
}  // namespace landloom::test
