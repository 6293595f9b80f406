// Mountains, edge cases: glaciers grow over bare rock only, and with
// human_start_pos 0 the human start is the last position placed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "maptypes/island_map_checks.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"

namespace landloom::test {
namespace {

// A glacier tile takes the bare word GLACIER, drops its own growth marks and
// offers only those of its four adjacent tiles whose whole word is MOUNTAINS:
// rock with a river, a bonus or any other bit, and other terrain, never.
TEST(MountainsGlacier, GrowsOverBareRockOnly) {
  fresh_grid(30, 46, 1);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = MOUNTAINS;
  const LocCode centre = 20 * 30 + 10;
  neighborhood_record nb;
  set_neighborhood_tiles(centre, &nb);
  struct side_case {
    const char* name;
    int entry;  // NE, SE, SW, NW: the adjacent tiles
    TileWord word;
    bool offered;
  };
  const side_case sides[] = {
      {"bare rock", NB_NE, MOUNTAINS, true},
      {"rock with a river", NB_SE, MOUNTAINS | RIVER, false},
      {"rock with a bonus", NB_SW, MOUNTAINS | BONUS_RESOURCE_2, false},
      {"hills", NB_NW, HILLS, false},
  };
  for (const side_case& s : sides) world[nb.loc[s.entry]] = s.word;
  world[centre] = MOUNTAINS | RIVER | BONUS_RESOURCE_1;
  constexpr std::uint8_t OTHER_BIT = 0x04;
  world_flags[centre] = mountains_bits::SOLID_ROCK | mountains_bits::GLACIER_FRONTIER | OTHER_BIT;

  add_glacier_tile(centre);

  EXPECT_EQ(world[centre], GLACIER);
  EXPECT_EQ(world_flags[centre], OTHER_BIT) << "only the growth marks SOLID_ROCK and GLACIER_FRONTIER go";
  for (const side_case& s : sides) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(world[nb.loc[s.entry]], s.word);
    EXPECT_EQ((world_flags[nb.loc[s.entry]] & mountains_bits::GLACIER_FRONTIER) != 0, s.offered);
  }
  // N, E, S and W are neighbours but not adjacent: never offered.
  for (int entry : {NB_N, NB_E, NB_S, NB_W}) EXPECT_EQ(world_flags[nb.loc[entry]], 0) << entry;
}

// human_start_pos = 0 given: no valley is carved; add_starting_positions
// places comp_opponents + 1 positions and turns the last one human.
TEST(MountainsHumanStart, ZeroMakesTheLastPlacedPositionHuman) {
  program_run run = run_config(ini_for("Mountains", "map_size = 100\nlake_dist = 300\nhuman_start_pos = 0\n"), 2);
  ASSERT_EQ(run.result.status, 0) << run.log;
  std::vector<unsigned long> placed;
  const std::string prefix = "add_starting_positions: best_index = ";
  for (size_t at = run.log.find(prefix); at != std::string::npos; at = run.log.find(prefix, at + 1))
    placed.push_back(std::stoul(run.log.substr(at + prefix.size())));
  ASSERT_EQ(placed.size(), 4u);
  const std::vector<TileWord> words = map_file_words(run.map);
  for (size_t i = 0; i < placed.size(); ++i) {
    const TileWord w = words.at(placed[i]);
    const bool last = i + 1 == placed.size();
    EXPECT_EQ((w & HUMAN_START) != 0, last) << "position " << i;
    EXPECT_EQ((w & COMPUTER_START) != 0, !last) << "position " << i;
  }
}

}  // namespace
}  // namespace landloom::test
