// The_big_river: a northern and a southern land mass grown from an anchor on
// each edge, kept more than water_width apart; starts and special resources
// shared between the two sides; the water_width checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maptypes/island_map_checks.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "support/random.h"
#include "world/flags.h"

namespace landloom::test {
namespace {

using namespace big_river_bits;

// Parses the decimal number that follows the first occurrence of prefix; std::stoul stops at the
// first character that is not a digit, so the rest of the log does no harm. A missing prefix gives
// 0xFFFFFFFF, which then fails the range checks on the anchors before it can be used as an index.
unsigned long logged_value(const std::string& log, const std::string& prefix) {
  size_t at = log.find(prefix);
  if (at == std::string::npos) return 0xFFFFFFFFul;
  return std::stoul(log.substr(at + prefix.size()));
}

// area1 and area2 are the computer starts expected in the north and in the south. human_pos 0
// means no human start, 1 north, 2 south; with 3 the test accepts either side.
struct river_case {
  std::uint32_t width, height;
  std::uint16_t seed;
  unsigned area1, area2, human_pos;
};

class BigRiverMap : public testing::TestWithParam<river_case> {};

TEST_P(BigRiverMap, TwoLandMassesApartWithTheirStartsAndResources) {
  const river_case& c = GetParam();
  begin_run(c.width, c.height, c.seed);
  comp_opponents_area1 = static_cast<std::uint8_t>(c.area1);
  comp_opponents_area2 = static_cast<std::uint8_t>(c.area2);
  human_start_pos = static_cast<std::uint8_t>(c.human_pos);
  driver_prologue();
  scenario_big_river();

  // These are the values in force when the test sets no key for them, so a changed default shows
  // up here.
  EXPECT_EQ(water_width, 1350);
  EXPECT_EQ(basic_probability_desert, 0);
  EXPECT_EQ(basic_probability_prairie, 100);
  EXPECT_EQ(basic_probability_tundra, 0);
  EXPECT_EQ(flags_in_use, 0);
  const std::string log = log_text();
  // Position 0 means the log has to begin with these two lines. The 15 agrees with 1350 / 150 + 6.
  EXPECT_EQ(log.find("water_width = 1350\neffective_width = 15\n"), 0u);
  const LocCode north_anchor = static_cast<LocCode>(logged_value(log, "north_anchor = "));
  const LocCode south_anchor = static_cast<LocCode>(logged_value(log, "south_anchor = "));
  // Tiles are numbered row by row, so a northern anchor is below LX and a southern one lies in the
  // last LX numbers: on 30x46 that is 0 to 29 and 1350 to 1379. These are ASSERTs because both
  // anchors index mass further down.
  ASSERT_LT(north_anchor, LX);
  ASSERT_GE(south_anchor, total_no_of_tiles - LX);
  ASSERT_LT(south_anchor, total_no_of_tiles);
  EXPECT_LT(log.find("adding rivers\n"), log.find("rivers added\n"));

  // Every land tile belongs to the mass of one anchor, and no north tile
  // lies within water_width of a south tile.
  auto mass = land_masses();
  // A negative mass marks a tile that is not land, so both anchors must have become land, and two
  // different masses prove that no land bridge joins the sides.
  ASSERT_GE(mass[north_anchor], 0);
  ASSERT_GE(mass[south_anchor], 0);
  ASSERT_NE(mass[north_anchor], mass[south_anchor]);
  std::vector<LocCode> north, south;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (mass[t] < 0) continue;
    // A third island, cut off from both anchors, would fail here.
    ASSERT_TRUE(mass[t] == mass[north_anchor] || mass[t] == mass[south_anchor]) << t;
    (mass[t] == mass[north_anchor] ? north : south).push_back(t);
  }
  // Compares every northern tile with every southern one. The distance must be strictly greater,
  // because growth closes tiles at exactly water_width to the other side as well.
  for (LocCode n : north)
    for (LocCode s : south) ASSERT_GT(dist_tile_to_tile(n, s), water_width) << n << " " << s;

  // Starts: the computers shared by the two keys, the human where
  // human_start_pos says, all outside the three edge rows and apart.
  auto comp = tiles_with(COMPUTER_START);
  auto human = tiles_with(HUMAN_START);
  // The sizes are ASSERTed first: human[0] below is read only when human_pos is 1 or 2, and then
  // exactly one human start is known to exist.
  ASSERT_EQ(comp.size(), c.area1 + c.area2);
  ASSERT_EQ(human.size(), c.human_pos ? 1u : 0u);
  unsigned comp_north = 0;
  for (LocCode t : comp) comp_north += mass[t] == mass[north_anchor];
  // With the total already checked, the northern count settles the southern one too.
  EXPECT_EQ(comp_north, c.area1);
  if (c.human_pos == 1) {
    EXPECT_EQ(mass[human[0]], mass[north_anchor]);
  }
  if (c.human_pos == 2) {
    EXPECT_EQ(mass[human[0]], mass[south_anchor]);
  }
  std::vector<LocCode> starts = comp;
  starts.insert(starts.end(), human.begin(), human.end());
  // On 30x46 the three edge rows leave tiles 90 to 1289 for the starts.
  for (LocCode t : starts) {
    EXPECT_GE(t, LX3);
    EXPECT_LT(t, total_no_of_tiles - LX3);
  }
  // The seed 4 case has a single start and so no pair; the check then counts on min_pair_distance
  // giving a value above starting_pos_dist.
  EXPECT_GT(min_pair_distance(starts), starting_pos_dist);

  unsigned specials = count_special_resources();
  // Three is the mandatory share: two special resources in the north and one in the south.
  EXPECT_GE(specials, 3u);
  EXPECT_LE(specials, 12u);
}

// The cases cover a side without computers (seed 3 north, seed 4 south), each human_pos from 0 to
// 3, and a larger grid. The name generator uses only letters, digits and underscores, as
// GoogleTest requires, giving for instance 30x46_seed1_north1_south1_human1.
INSTANTIATE_TEST_SUITE_P(Sizes, BigRiverMap,
                         testing::Values(river_case{30, 46, 1, 1, 1, 1}, river_case{30, 46, 2, 2, 1, 2},
                                         river_case{30, 46, 3, 0, 1, 3}, river_case{30, 46, 4, 1, 0, 0},
                                         river_case{60, 70, 1, 3, 3, 1}),
                         [](const testing::TestParamInfo<river_case>& info) {
                           const river_case& c = info.param;
                           return std::to_string(c.width) + "x" + std::to_string(c.height) + "_seed" +
                                  std::to_string(c.seed) + "_north" + std::to_string(c.area1) + "_south" +
                                  std::to_string(c.area2) + "_human" + std::to_string(c.human_pos);
                         });

TEST(BigRiver, AddOneTileTakesTheFrontierAndClosesTheOtherSide) {
  begin_run(30, 46, 5);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = OCEAN;
  water_width = 300;
  const LocCode anchor = 15 + 20 * LX;
  // One frontier tile is the only candidate, so the step must take tile 615 (15 + 20 * 30)
  // whatever the seed draws.
  world_flags[anchor] = NORTH_FRONTIER;
  EXPECT_EQ(big_river_add_one_tile(NORTH_FRONTIER, NORTH_CLOSED, SOUTH_CLOSED, 0, 100, 0), FALSE_BYTE);
  EXPECT_TRUE(is_land_tile(anchor));
  // The tile keeps its frontier bit, gains NORTH_CLOSED because it is taken, and gains
  // SOUTH_CLOSED because its own distance of 0 lies within the radius.
  EXPECT_EQ(world_flags[anchor], NORTH_FRONTIER | NORTH_CLOSED | SOUTH_CLOSED);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (t == anchor) continue;
    // Checks the closed disk in both directions: each tile up to and including 300 is closed to
    // the south, and none beyond it. NORTH_CLOSED stays on the taken tile alone.
    EXPECT_EQ((world_flags[t] & SOUTH_CLOSED) != 0, dist_tile_to_tile(anchor, t) <= 300) << t;
    EXPECT_EQ(world_flags[t] & NORTH_CLOSED, 0) << t;
  }
  neighborhood_record nb;
  set_neighborhood_tiles(anchor, &nb);
  // The anchor sits in row 20, away from the edge rows, so all its neighbours are real tiles and
  // can index world_flags.
  for (LocCode n : nb.loc) EXPECT_TRUE(world_flags[n] & NORTH_FRONTIER) << n;

  // No frontier tile left that is not taken or closed: true, no draw.
  clear_flags(0xFF);
  // An exhausted side must leave the generator untouched, or the draws of the side still growing
  // would shift.
  const std::uint32_t state = random_state_for_test();
  EXPECT_EQ(big_river_add_one_tile(SOUTH_FRONTIER, SOUTH_CLOSED, NORTH_CLOSED, 0, 100, 0), TRUE_BYTE);
  EXPECT_EQ(random_state_for_test(), state);
}

TEST(BigRiver, SameSeedSameMap) {
  std::vector<TileWord> first;
  for (int run = 0; run < 2; ++run) {
    begin_run(30, 46, 21);
    comp_opponents_area1 = comp_opponents_area2 = 1;
    driver_prologue();
    scenario_big_river();
    if (run == 0) first = grid_words();
  }
  // The grid still holds the second run here, so this compares it with the words saved from the
  // first.
  EXPECT_EQ(grid_words(), first);
}

// water_width below 150 ends the process at once (43, no debug map, the
// message in the log and on standard output); 150 passes with 7 rows; a
// width the anchors cannot hold aborts with the debug map.
TEST(BigRiverProgram, WaterWidthChecks) {
  // log_lines may stand anywhere in the log, while out must open the standard output; a null out
  // skips that check.
  struct width_case {
    unsigned map_size, width;
    int status;
    const char* log_lines;
    const char* out;
  };
  // effective_width follows width / 150 + 6 in whole numbers: 150 gives 7, and 10000 gives 66 + 6
  // = 72. Widths 149 and 0 stop before that line is logged.
  const width_case cases[] = {
      {35, 149, 43, "water_width = 149\nscenario 'big river': \"water_width\" must be >= 150\n",
       "scenario 'big river': \"water_width\" must be >= 150\n"},
      {35, 0, 43, "water_width = 0\nscenario 'big river': \"water_width\" must be >= 150\n",
       "scenario 'big river': \"water_width\" must be >= 150\n"},
      {35, 150, 0, "water_width = 150\neffective_width = 7\n", nullptr},
      {35, 10000, 19, "water_width = 10000\neffective_width = 72\n", "scenario 'big river': \"water_width\" too high\n"},
  };
  for (const width_case& c : cases) {
    SCOPED_TRACE("water_width " + std::to_string(c.width));
    program_run run = run_config(ini_for("The_big_river", "map_size = " + std::to_string(c.map_size) +
                                                              "\ncomp_opponents_area1 = 1\ncomp_opponents_area2 = 1\n"
                                                              "water_width = " +
                                                              std::to_string(c.width) + "\n"),
                                 3);
    EXPECT_EQ(run.result.status, c.status) << run.result.out << run.log;
    EXPECT_NE(run.log.find(c.log_lines), std::string::npos) << run.log;
    if (c.out) {
      EXPECT_EQ(run.result.out.find(c.out), 0u) << run.result.out;
    }
    // Only status 19 leaves a debug map; status 43 and success must not.
    EXPECT_EQ(file_exists(run.dir + "/debug.tavu map"), c.status == 19);
    if (c.status == 19) {
      EXPECT_NE(run.log.find("scenario 'big river': \"water_width\" too high\n"), std::string::npos);
    }
    if (c.status == 0) {
      EXPECT_EQ(run.map.size(), file_size_for(c.map_size));
    }
  }
}

// The program end to end; the default configuration of the section fits
// map size 100, size 35 needs fewer players.
TEST(BigRiverProgram, WritesThePlayableMap) {
  // comp and human are the numbers of start tiles expected in the written map file.
  struct program_case {
    unsigned size;
    const char* keys;
    unsigned comp, human;
  };
  // The empty keys of the last case leave the section's defaults in force, which place six
  // computers and one human.
  const program_case cases[] = {
      {35, "comp_opponents_area1 = 1\ncomp_opponents_area2 = 1\n", 2, 1},
      {35, "comp_opponents_area1 = 2\ncomp_opponents_area2 = 1\nstarting_pos_dist = 800\nhuman_start_pos = 0\n", 3, 0},
      {100, "", 6, 1},
  };
  for (const program_case& c : cases) {
    SCOPED_TRACE("map_size " + std::to_string(c.size) + " " + c.keys);
    program_run run =
        run_config(ini_for("The_big_river", "map_size = " + std::to_string(c.size) + "\n" + c.keys), 2);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.log;
    EXPECT_EQ(run.map.size(), file_size_for(c.size));
    unsigned human = 0, comp = 0;
    // Counts from the words of the written file and not from the grid in memory, so the saving of
    // the start flags is covered as well.
    for (TileWord w : map_file_words(run.map)) {
      if (w & HUMAN_START) ++human;
      if (w & COMPUTER_START) ++comp;
    }
    EXPECT_EQ(comp, c.comp);
    EXPECT_EQ(human, c.human);
  }
}

}  // namespace
}  // namespace landloom::test
