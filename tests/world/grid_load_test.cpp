// Loading a map file's words into the world grid: the words as the
// generator held them, the grid's sizes, and a fresh grid every time.
#include <gtest/gtest.h>

#include <vector>

#include "common/test_support.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/grid_load.h"
#include "world/world.h"

namespace landloom {
namespace {

TEST(GridLoad, HoldsTheWordsAsTheGeneratorHeldThem) {
  test::fresh_grid();
  std::vector<std::uint32_t> words(30 * 46, OCEAN | 0x78000000u);
  words[0] = UNASSIGNED;                                   // a debug map's unassigned tile
  words[31] = GRASSLAND | RIVER | HUMAN_START | 0x78000000u;
  words[32] = MOUNTAINS | SPECIAL_RESOURCE_3 | 0x78000000u;
  world_flags[5] = 0xFF;
  flags_in_use = 0x10;
  load_grid_words(30, 46, words.data());
  EXPECT_EQ(LX, 30u);
  EXPECT_EQ(LY, 46u);
  EXPECT_EQ(LX3, 90u);
  EXPECT_EQ(total_no_of_tiles, 30u * 46u);
  EXPECT_EQ(world[0], UNASSIGNED);
  EXPECT_EQ(world[1], OCEAN);
  EXPECT_EQ(world[31], GRASSLAND | RIVER | HUMAN_START);
  EXPECT_EQ(world[32], MOUNTAINS | SPECIAL_RESOURCE_3);
  EXPECT_EQ(world_flags[5], 0);
  EXPECT_EQ(flags_in_use, 0);
  EXPECT_EQ(dist_tile_to_tile(31, 32), 150);  // east neighbours touch at a corner

  // Another size after it, and back: each load is a grid of its own.
  std::vector<std::uint32_t> large(100 * 96, GLACIER | 0x78000000u);
  load_grid_words(100, 96, large.data());
  EXPECT_EQ(total_no_of_tiles, 9600u);
  EXPECT_EQ(world[9599], GLACIER);
  load_grid_words(30, 46, words.data());
  EXPECT_EQ(world[31], GRASSLAND | RIVER | HUMAN_START);
}

TEST(GridLoadDeathTest, AGridLargerThanAnyMapSizeIsRefused) {
  std::vector<std::uint32_t> words(9601, OCEAN);
  EXPECT_EXIT(load_grid_words(9601, 1, words.data()), testing::ExitedWithCode(43), "load_grid_words: 9601 x 1 tiles");
  EXPECT_EXIT(load_grid_words(0, 46, words.data()), testing::ExitedWithCode(43), "is no map size");
}

}  // namespace
}  // namespace landloom
