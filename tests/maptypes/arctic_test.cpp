// Arctic: solid glacier in the north, pack ice, harbour cities on the ice
// edge (the human start first), special resources deep in the glacier, the
// optional southern land with the computer starts, and the three parameter
// checks that end the run at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "maptypes/island_map_checks.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "world/flags.h"

namespace landloom::test {
namespace {

constexpr TileWord BONUS_BITS = BONUS_RESOURCE_1 | BONUS_RESOURCE_2;

// Every number logged after `prefix`, in log order.
std::vector<unsigned long> logged_values(const std::string& log, const std::string& prefix) {
  std::vector<unsigned long> values;
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
    values.push_back(std::stoul(log.substr(at + prefix.size())));
  return values;
}

// Southern land with two computer starts, or all players in harbours.
void configure_southern_land() {
  land_percentage = 100;
  comp_opponents = 2;
  found_comp_opponents = 0xFF;
  starting_pos_dist = 600;
}

void configure_no_southern_land() {
  no_southern_land = 0xFF;
  northern_harbors = 4;
  starting_pos_dist = 500;  // comp_opponents keeps the table default 3
}

struct arctic_case {
  std::uint32_t width, height;
  std::uint16_t seed;
  bool southern_land;
};

class ArcticMap : public testing::TestWithParam<arctic_case> {};

TEST_P(ArcticMap, HarboursOnTheIceEdgeAndResourcesInTheGlacier) {
  const arctic_case& c = GetParam();
  begin_run(c.width, c.height, c.seed);
  if (c.southern_land)
    configure_southern_land();
  else
    configure_no_southern_land();
  driver_prologue();
  scenario_arctic();

  EXPECT_EQ(big_island_min_size, 2);
  EXPECT_EQ(big_island_max_size, 20);
  EXPECT_EQ(flags_in_use, arctic_bits::KEPT_APART) << "KEPT_APART stays claimed on return";

  const std::uint32_t first_mid = 10 * total_no_of_tiles / 100;
  const std::uint32_t first_southern = total_no_of_tiles * 90 / 100;
  const std::uint32_t southern_tiles = total_no_of_tiles - first_southern;
  const std::string log = log_text();
  EXPECT_NE(log.find("no_of_southern_tiles = " + std::to_string(southern_tiles) + "\n"), std::string::npos);
  const unsigned limit = c.southern_land ? southern_tiles * land_percentage / 134 : 0;
  EXPECT_NE(log.find("no_of_land_tiles_limit = " + std::to_string(limit) + "\n"), std::string::npos);
  const unsigned half = (first_mid + first_southern) / 2;
  const unsigned mht_target = 2 * half / 100;
  EXPECT_NE(log.find("no_of_MHT_tiles_target = " + std::to_string(mht_target) + "\n"), std::string::npos);
  auto mht = logged_values(log, "no_of_MHT_tiles = ");
  ASSERT_EQ(mht.size(), 1u);
  EXPECT_GE(mht[0], mht_target);
  EXPECT_LT(mht[0], mht_target + 7);

  // The solid north keeps no water: glacier, MHT patches, harbour sites.
  for (LocCode t = 0; t < first_mid; ++t) ASSERT_TRUE(is_land_tile(t)) << t;

  // Harbours: the human start first, then the computer starts when there is
  // no southern land, then plain TUNDRA; each whole word written anew.
  auto harbours = logged_values(log, "Northern Harbor city at loc. code ");
  ASSERT_EQ(harbours.size(), northern_harbors);
  for (unsigned h = 0; h < harbours.size(); ++h) {
    const LocCode site = static_cast<LocCode>(harbours[h]);
    SCOPED_TRACE("harbour " + std::to_string(h));
    ASSERT_LT(site, first_southern + LX);
    EXPECT_GT(count_neighborhood_tiles(site, TTL_WATER), 0u);
    TileWord expected = TUNDRA;
    if (h == 0)
      expected = HUMAN_START | GRASSLAND;
    else if (!c.southern_land && h <= comp_opponents)
      expected = COMPUTER_START | GRASSLAND;
    EXPECT_EQ(world[site] & ~BONUS_BITS, expected);
  }
  auto human = tiles_with(HUMAN_START);
  ASSERT_EQ(human.size(), 1u);
  EXPECT_EQ(human[0], harbours[0]);

  // Northern special-resource centres: HILLS deep in the glacier, away from
  // every harbour and outside each other's city area.
  auto centres = logged_values(log, "City center tile for special resource: ");
  ASSERT_EQ(centres.size(), c.southern_land ? 1u : 3u);
  for (size_t k = 0; k < centres.size(); ++k) {
    const LocCode centre = static_cast<LocCode>(centres[k]);
    ASSERT_LT(centre, first_mid);
    EXPECT_EQ(terrain_of(world[centre]), HILLS);
    for (unsigned long site : harbours)
      EXPECT_GT(dist_tile_to_tile(centre, static_cast<LocCode>(site)), starting_pos_dist);
    for (size_t j = 0; j < k; ++j) EXPECT_GT(dist_tile_to_tile(centre, static_cast<LocCode>(centres[j])), 200u);
  }
  EXPECT_EQ(count_special_resources(), 3u);

  auto comp = tiles_with(COMPUTER_START);
  ASSERT_EQ(comp.size(), comp_opponents);
  if (c.southern_land) {
    const std::uint32_t open_south = first_southern + southern_tiles / 4;
    for (LocCode t : comp) EXPECT_GE(t, open_south);
    EXPECT_EQ(world[start_pos_idx[1]] & COMPUTER_START, COMPUTER_START);
    EXPECT_EQ(world[start_pos_idx[2]] & COMPUTER_START, COMPUTER_START);
  } else {
    for (LocCode t = first_southern; t < total_no_of_tiles; ++t) ASSERT_FALSE(is_land_tile(t)) << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ArcticMap,
                         testing::Values(arctic_case{30, 46, 1, true}, arctic_case{30, 46, 2, true},
                                         arctic_case{30, 46, 3, false}, arctic_case{60, 70, 1, true},
                                         arctic_case{60, 70, 4, false}),
                         [](const testing::TestParamInfo<arctic_case>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                  "_seed" + std::to_string(info.param.seed) +
                                  (info.param.southern_land ? "_southern_land" : "_no_southern_land");
                         });

TEST(Arctic, ReturnMhtMixesMountainsHillsAndTundra) {
  begin_run(30, 46, 3);
  unsigned mountains = 0, hills = 0, tundra = 0;
  for (int i = 0; i < 2000; ++i) {
    TileWord w = return_MHT(0);
    if (w == MOUNTAINS) ++mountains;
    else if (w == HILLS) ++hills;
    else if (w == TUNDRA) ++tundra;
    else ADD_FAILURE() << w;
  }
  EXPECT_NEAR(mountains, 800, 100);
  EXPECT_NEAR(hills, 400, 80);
  EXPECT_NEAR(tundra, 800, 100);
}

TEST(Arctic, SameSeedSameMap) {
  std::vector<TileWord> first;
  for (int run = 0; run < 2; ++run) {
    begin_run(30, 46, 11);
    configure_southern_land();
    driver_prologue();
    scenario_arctic();
    if (run == 0) first = grid_words();
  }
  EXPECT_EQ(grid_words(), first);
}

// Runs the map type in a death-test child inside `dir`, the run log going to
// dir/landloom.log and standard output to dir/stdout.txt.
template <class Setup>
void arctic_in_dir(const std::string& dir, Setup&& setup) {
  run_in_dir(dir, [&] {
    begin_run(60, 70, 1);
    log_fp = std::fopen("landloom.log", "w");
    setup();
    driver_prologue();
    scenario_arctic();
  });
}

// The keys the parameter checks look at.
struct checked_keys {
  unsigned north, south, comp;
  bool no_south;
  unsigned harbours;
};

void set_checked_keys(const checked_keys& k) {
  northern_percentage = static_cast<std::uint8_t>(k.north);
  southern_percentage = static_cast<std::uint8_t>(k.south);
  comp_opponents = static_cast<std::uint8_t>(k.comp);
  no_southern_land = k.no_south ? 0xFF : 0;
  northern_harbors = static_cast<std::uint8_t>(k.harbours);
}

// Contradicting settings: only the run-log line, status 43, nothing on the
// terminal, no debug map; the checks run in their listed order.
TEST(ArcticDeathTest, ParameterChecks) {
  struct check_case {
    const char* name;
    checked_keys keys;
    const char* line;
  };
  const check_case cases[] = {
      {"sum 100", {10, 90, 3, false, 8}, "northern/southern percentage >=1, sum <99, ok?\n"},
      {"sum 196", {98, 98, 1, true, 1}, "northern/southern percentage >=1, sum <99, ok?\n"},
      {"one opponent", {10, 10, 1, false, 8}, "Minimum 2 comp_opponents, to get two special resources\n"},
      {"one opponent, no south", {10, 10, 1, true, 1}, "Minimum 2 comp_opponents, to get two special resources\n"},
      {"harbours = opponents", {10, 10, 3, true, 3}, "northern_harbors must be greater than comp_opponents\n"},
      {"harbours < opponents", {10, 10, 5, true, 2}, "northern_harbors must be greater than comp_opponents\n"},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = make_temp_dir();
    EXPECT_EXIT(arctic_in_dir(dir,
                              [&] { set_checked_keys(c.keys); }),
                testing::ExitedWithCode(43), "");
    EXPECT_EQ(read_file(dir + "/landloom.log"), c.line);
    EXPECT_EQ(read_file(dir + "/stdout.txt"), "");
    EXPECT_FALSE(file_exists(dir + "/debug.tavu map"));
  }
}

// Settings just inside the checks pass them (the map may still fail later).
TEST(ArcticDeathTest, BoundaryValuesPassTheChecks) {
  struct pass_case {
    const char* name;
    checked_keys keys;
  };
  const pass_case cases[] = {{"sum 99", {10, 89, 3, false, 8}},
                             {"two opponents", {10, 10, 2, false, 8}},
                             {"harbours one more than opponents", {10, 10, 3, true, 4}}};
  for (const pass_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = make_temp_dir();
    EXPECT_EXIT(arctic_in_dir(dir,
                              [&] { set_checked_keys(c.keys); }),
                [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 43; }, "");
    EXPECT_EQ(read_file(dir + "/landloom.log").find("no_of_southern_tiles = "), 0u);
  }
}

// The two failures of the harbour and resource phases end through the abort
// path with their line in the log and on standard output.
TEST(ArcticProgram, HarbourAndResourceFailuresAbort) {
  struct failure_case {
    const char* keys;
    const char* line;
  };
  const failure_case cases[] = {
      {"northern_harbors = 30\nnorthern_percentage = 60\nsouthern_percentage = 30\n", "could place only "},
      {"northern_percentage = 1\nland_percentage = 100\ncomp_opponents = 2\nstarting_pos_dist = 600\n",
       "cannot place northern special resource(s)\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.keys);
    program_run run = run_config(ini_for("Arctic", std::string("map_size = 100\n") + c.keys), 1);
    EXPECT_EQ(run.result.status, 19);
    EXPECT_EQ(run.result.out.find(c.line), 0u) << run.result.out;
    EXPECT_NE(run.log.find(c.line), std::string::npos);
    EXPECT_EQ(run.debug.size(), file_size_for(100));
    EXPECT_TRUE(run.map.empty());
  }
  program_run run = run_config(ini_for("Arctic", "map_size = 100\nnorthern_percentage = 1\nland_percentage = 100\n"
                                                 "comp_opponents = 2\nstarting_pos_dist = 600\n"),
                               1);
  EXPECT_NE(run.log.find("City center tile for special resource: 4294967295\n"), std::string::npos);
}

// The program end to end at the smallest and a middle size.
TEST(ArcticProgram, WritesThePlayableMap) {
  const char* variants[] = {"land_percentage = 100\ncomp_opponents = 2\nstarting_pos_dist = 600\n",
                            "no_southern_land = 1\nnorthern_harbors = 4\nstarting_pos_dist = 500\n"};
  for (unsigned size : {35u, 100u}) {
    for (const char* keys : variants) {
      SCOPED_TRACE("map_size " + std::to_string(size) + " " + keys);
      program_run run = run_config(ini_for("Arctic", "map_size = " + std::to_string(size) + "\n" + keys), 2);
      ASSERT_EQ(run.result.status, 0) << run.result.out << run.log;
      EXPECT_EQ(run.map.size(), file_size_for(size));
      EXPECT_NE(run.log.find(": Harbor positions set\n"), std::string::npos);
      unsigned human = 0, special = 0;
      for (TileWord w : map_file_words(run.map)) {
        if (w & HUMAN_START) ++human;
        if (w & SPECIAL_RESOURCE_FIELD) ++special;
      }
      EXPECT_EQ(human, 1u);
      EXPECT_EQ(special, 3u);
    }
  }
}

}  // namespace
}  // namespace landloom::test
