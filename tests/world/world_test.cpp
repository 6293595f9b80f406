// The grid, the tile word classification and the TTL masks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/test_support.h"
#include "world/flags.h"
#include "world/world.h"

namespace landloom {
namespace {

// Checks the grid globals, the land test and the conversion of a tile word to a TTL mask. Tests on
// this fixture begin with a new 30 by 46 grid, so they may write to the shared world and flag
// arrays without undoing it. The tile2TTL tests pass words in directly and need no grid, while
// is_in_TTL is tested through words stored in that grid.
class WorldGrid : public ::testing::Test {
 protected:
  void SetUp() override { test::fresh_grid(30, 46, 1); }
};

TEST_F(WorldGrid, FreshGridHasSizesAndIsUnassigned) {
  EXPECT_EQ(total_no_of_tiles, 1380u);
  EXPECT_EQ(LX2, 60u);
  EXPECT_EQ(LX3, 90u);
  EXPECT_EQ(LX4, 120u);
  EXPECT_EQ(flags_in_use, 0);
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    // ASSERT rather than EXPECT ends the test at the first bad tile, instead of reporting up to
    // 1380 failures.
    ASSERT_EQ(world[code], UNASSIGNED) << code;
    ASSERT_EQ(world_flags[code], 0) << code;
  }
}

TEST_F(WorldGrid, ResetClearsWhatTheLastTestLeft) {
  world[5] = GRASSLAND;
  world_flags[5] = 0x3C;
  flags_in_use = 0x10;
  // Changing the size proves that the row multiples are recomputed too: 100 * 96 gives 9600 tiles,
  // the last at 9599, and LX4 becomes 4 * 100.
  world_reset_for_test(100, 96);
  EXPECT_EQ(total_no_of_tiles, 9600u);
  EXPECT_EQ(LX4, 400u);
  EXPECT_EQ(world[9599], UNASSIGNED);
  world_reset_for_test(30, 46);
  EXPECT_EQ(world[5], UNASSIGNED);
  EXPECT_EQ(world_flags[5], 0);
  EXPECT_EQ(flags_in_use, 0);
}

// tavu_lib_init guards itself with a private byte, so its first call can
// only be seen in a process of its own: the death test re-runs this test in a
// new process, where nothing has created the grid yet.
TEST(TavuLibInit, SecondCallLeavesTheGridAlone) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child process, so the parent's grid is untouched and the verdict can
  // only come back as the exit code. The empty pattern accepts any stderr output.
  EXPECT_EXIT(
      {
        LX = 30;
        LY = 46;
        tavu_lib_init();
        bool fresh = total_no_of_tiles == 1380 && LX3 == 90 && world[0] == UNASSIGNED && world[1379] == UNASSIGNED &&
                     world_flags[1379] == 0;
        world[7] = HILLS;
        world_flags[7] = 0x01;
        tavu_lib_init();
        bool kept = world[7] == HILLS && world_flags[7] == 0x01;
        std::exit(fresh && kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(WorldGrid, LandIsEveryCodeAboveCoast) {
  for (TileWord code = 0; code < 16; ++code) {
    // The extra bits must not sway the result, which depends on the low four bits alone.
    world[3] = code | RIVER | HUMAN_START;
    EXPECT_EQ(is_land_tile(3), code > 1 ? TRUE_BYTE : FALSE_BYTE) << code;
  }
}

TEST(Tile2TTL, MapsEachKindToItsBit) {
  struct Case {
    TileWord word;
    TtlMask ttl;
  };
  // The low four bits pick the kind and 0x80 adds 0x2000, so 0x80 gives 0x2001 and 0xE9 is forest
  // with river. Other high bits change nothing: 0x0040000B still maps like 0x0B.
  const Case cases[] = {
      {0x00000000, TTL_OCEAN},     {0x00000001, TTL_COAST},     {0x00000002, TTL_GRASSLAND},
      {0x00000003, TTL_DESERT},    {0x00000004, TTL_PRAIRIE},   {0x00000005, TTL_TUNDRA},
      {0x00000006, TTL_GLACIER},   {0x00000007, TTL_TERRAIN_7}, {0x00000009, TTL_FOREST},
      {0x0000000A, TTL_HILLS},     {0x0000000B, TTL_MOUNTAINS}, {0x00000080, 0x2001},
      {0x0040000B, 0x0800},        {0x07000062, TTL_GRASSLAND}, {0x000000E9, TTL_FOREST | TTL_RIVER},
      {UNASSIGNED, 0x3000},        {SOUTH_OF_MAP, 0x3000},      {0x0000000E, TTL_OFF_MAP},
      {0x0000000F, TTL_OFF_MAP},
  };
  for (const Case& c : cases) EXPECT_EQ(tile2TTL(c.word), c.ttl) << std::hex << c.word;
}

TEST(Tile2TTLDeath, ReservedCodesStopTheRun) {
  // The message prints the whole word as eight lowercase hex digits, not just the reserved low
  // four bits.
  EXPECT_EXIT(tile2TTL(0x00000008), ::testing::ExitedWithCode(18), "^tile2TTL: unexpected tile: 00000008\n$");
  EXPECT_EXIT(tile2TTL(0x0020008C), ::testing::ExitedWithCode(18), "^tile2TTL: unexpected tile: 0020008c\n$");
  EXPECT_EXIT(tile2TTL(0x0000000D), ::testing::ExitedWithCode(18), "^tile2TTL: unexpected tile: 0000000d\n$");
}

TEST_F(WorldGrid, IsInTTLTreatsCodesOffTheGridAsOffMap) {
  world[0] = OCEAN;
  world[1] = COAST | RIVER;
  struct Case {
    LocCode code;
    TtlMask mask;
    Truth expected;
  };
  // One shared bit is enough for a match. Code 1380 is the first past the 30 by 46 grid; it
  // matches the river mask as well as off-map, yet neither land nor water.
  const Case cases[] = {
      {0, TTL_WATER, TRUE_BYTE},          {0, TTL_LAND, FALSE_BYTE},
      {1, TTL_OCEAN, FALSE_BYTE},         {1, TTL_RIVER, TRUE_BYTE},
      {2, TTL_WATER, FALSE_BYTE},         {2, TTL_OFF_MAP, TRUE_BYTE},  // unassigned
      {1380, TTL_OFF_MAP, TRUE_BYTE},     {1380, TTL_RIVER, TRUE_BYTE},
      {1380, TTL_LAND | TTL_WATER, FALSE_BYTE},
      {NORTH_OF_MAP, TTL_LAND, FALSE_BYTE}, {SOUTH_OF_MAP, TTL_OFF_MAP, TRUE_BYTE},
  };
  for (const Case& c : cases) EXPECT_EQ(is_in_TTL(c.code, c.mask), c.expected) << c.code << " " << c.mask;
}

TEST_F(WorldGrid, IsInTTLOnAReservedCodeStopsTheRun) {
  world[9] = 8;
  EXPECT_EXIT(is_in_TTL(9, TTL_LAND), ::testing::ExitedWithCode(18), "tile2TTL: unexpected tile: 00000008");
}

}  // namespace
}  // namespace landloom
