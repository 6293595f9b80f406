// Loading a map's words into the world grid.
#include <gtest/gtest.h>

#include <vector>

#include "common/test_support.h"
#include "world/flags.h"
#include "world/grid_load.h"
#include "world/world.h"

namespace landloom {
namespace {

// Whatever grid and scratch state came before, the loaded grid has the new
// size, the words in location-code order and nothing claimed or tagged.
TEST(GridLoad, FreshGridOfTheWordsWhateverCameBefore) {
  test::fresh_grid(30, 46, 1);
  world_flags[7] = 0x3C;
  flags_in_use = 0x08;
  const std::vector<std::uint32_t> words = {OCEAN, COAST, GRASSLAND | RIVER, HILLS, UNASSIGNED, DESERT | DEAD_LANDS};
  for (int round = 0; round < 2; ++round) {  // a new size, then the same size again
    load_grid_words(3, 2, words.data());
    EXPECT_EQ(LX, 3u);
    EXPECT_EQ(LY, 2u);
    EXPECT_EQ(LX2, 6u);
    EXPECT_EQ(total_no_of_tiles, 6u);
    EXPECT_EQ(flags_in_use, 0);
    for (LocCode code = 0; code < 6; ++code) {
      EXPECT_EQ(world[code], words[code]) << code;
      EXPECT_EQ(world_flags[code], 0) << code;
    }
    world_flags[2] = 0xFF;
    flags_in_use = 0x01;
  }
}

}  // namespace
}  // namespace landloom
