// The scratch-flag discipline and the tag, flood and count operations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "support/run_log.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {
namespace {

class Flags : public ::testing::Test {
 protected:
  void SetUp() override { test::fresh_grid(30, 46, 1); }

  static void fill(TileWord word) {
    for (LocCode code = 0; code < total_no_of_tiles; ++code) world[code] = word;
  }
  // The tiles carrying any of `bits`, in location order.
  static std::vector<LocCode> tagged(std::uint8_t bits) {
    std::vector<LocCode> codes;
    for (LocCode code = 0; code < total_no_of_tiles; ++code)
      if (world_flags[code] & bits) codes.push_back(code);
    return codes;
  }
};

using Codes = std::vector<LocCode>;

TEST_F(Flags, ClaimsNestAndReleaseInTurn) {
  claim_flags(0x10, "Navigation_required");
  claim_flags(0x07, "add_clusters");
  EXPECT_EQ(flags_in_use, 0x17);
  release_flags(0x07, "add_clusters");
  EXPECT_EQ(flags_in_use, 0x10);
  release_flags(0x10, "Navigation_required");
  EXPECT_EQ(flags_in_use, 0);
  EXPECT_EQ(test::log_text(), "");
}

// A conflicting claim or release writes its line as the last of the log and
// aborts through the debug map with status 19.
TEST_F(Flags, ConflictsAbortTheRun) {
  struct Case {
    std::uint8_t held;
    bool claim;
    std::uint8_t bits;
    const char* who;
    const char* last_line;
  };
  const Case cases[] = {
      {0x10, true, 0x17, "add_island", "add_island: flags already in use: 0x10\n"},
      {0xC1, true, 0x01, "add_lake", "add_lake: flags already in use: 0xc1\n"},
      {0x10, false, 0x11, "add_clusters", "add_clusters: flags already free??: 0x10\n"},
      {0x00, false, 0x80, "Arctic", "Arctic: flags already free??: 0x00\n"},
  };
  for (const Case& c : cases) {
    test::fresh_grid(30, 46, 1);
    std::fprintf(log_fp, "earlier line\n");
    const std::string dir = test::make_temp_dir();
    EXPECT_EXIT(
        {
          if (chdir(dir.c_str()) != 0) std::abort();
          flags_in_use = c.held;
          if (c.claim) {
            claim_flags(c.bits, c.who);
          } else {
            release_flags(c.bits, c.who);
          }
        },
        ::testing::ExitedWithCode(19), "")
        << c.who;
    EXPECT_EQ(test::log_text(), std::string("earlier line\n") + c.last_line);
    EXPECT_TRUE(test::file_exists(dir + "/debug.tavu map")) << c.who;
  }
}

TEST_F(Flags, ClearAndPatternTagging) {
  world_flags[10] = 0x02;
  world_flags[11] = 0x03;
  world_flags[12] = 0x06;
  world_flags[13] = 0xFF;
  EXPECT_EQ(tag_on_flag_pattern_match(0x06, 0x02, 0x80, 0x02), 2u);
  EXPECT_EQ(world_flags[10], 0x80);
  EXPECT_EQ(world_flags[11], 0x81);
  EXPECT_EQ(world_flags[12], 0x06);
  // Tiles that match but do not change still count.
  EXPECT_EQ(tag_on_flag_pattern_match(0x80, 0x80, 0x80, 0x00), 3u);
  EXPECT_EQ(tag_on_flag_pattern_match(0, 0, 0x20, 0), total_no_of_tiles);
  EXPECT_EQ(tagged(0x20).size(), total_no_of_tiles);
  clear_flags(0x25);
  EXPECT_EQ(world_flags[13], 0xDA);
  EXPECT_EQ(world_flags[11], 0x80);
  EXPECT_EQ(world_flags[0], 0x00);
}

TEST_F(Flags, RadiusTagsAreInclusive) {
  struct Case {
    LocCode centre;
    Distance radius;
    Codes expected;
  };
  const Case cases[] = {
      {75, 0, {75}},
      {75, 99, {75}},
      {75, 100, {44, 45, 75, 104, 105}},
      {75, 150, {15, 44, 45, 74, 75, 76, 104, 105, 135}},
      {0, 150, {0, 1, 29, 30, 59, 60}},  // across the western edge and the pole
  };
  for (const Case& c : cases) {
    test::fresh_grid(30, 46, 1);
    world_flags[700] = 0x01;
    tag_inside_radius(c.centre, c.radius, 0x02);
    EXPECT_EQ(tagged(0x02), c.expected) << c.centre << " " << c.radius;
    EXPECT_EQ(world_flags[700], 0x01);
    tag_on_flag_pattern_match(0, 0, 0xFF, 0);
    untag_inside_radius(c.centre, c.radius, 0x06);
    EXPECT_EQ(tag_on_flag_pattern_match(0xFF, 0xF9, 0, 0), c.expected.size()) << c.centre << " " << c.radius;
  }
}

TEST_F(Flags, NeighbourhoodTagsAtThePoles) {
  world_flags[5] = 0x40;
  tag_city_tiles(5, 0x01);
  tag_neighborhood_tiles(5, 0x02);
  tag_adjacent_tiles(5, 0x04);
  tag_adjacent_tiles(1379, 0x08);
  // Row 0 keeps W and E (4, 6); rows 1 to 3 hold 4, 3 and 2 city tiles.
  EXPECT_EQ(tagged(0x01), (Codes{4, 5, 6, 33, 34, 35, 36, 64, 65, 66, 94, 95}));
  EXPECT_EQ(tagged(0x02), (Codes{4, 5, 6, 34, 35, 65}));
  EXPECT_EQ(tagged(0x04), (Codes{5, 34, 35}));
  EXPECT_EQ(tagged(0x08), (Codes{1320, 1349, 1379}));
  EXPECT_EQ(world_flags[5], 0x47);
}

TEST_F(Flags, CountsByTerrainAndOffTheGrid) {
  fill(OCEAN);
  world[45] = GRASSLAND;       // NE of 75
  world[76] = HILLS | RIVER;   // E of 75
  world[135] = COAST;          // S of 75
  world[164] = MOUNTAINS;      // city entry 18 of 75
  struct Case {
    const char* what;
    int count;
    int expected;
  };
  const Case cases[] = {
      {"city of row 0, off map", count_city_tiles(5, TTL_OFF_MAP), 9},
      {"city of row 0, mask 0", count_city_tiles(5, 0), 0},
      {"city of row 0, river only", count_city_tiles(5, TTL_RIVER), 0},
      {"city of row 0, water", count_city_tiles(5, TTL_WATER), 11},
      {"adjacent in the last row, off map", count_adjacent_tiles(1379, TTL_OFF_MAP), 2},
      {"neighbours in the last row, off map", count_neighborhood_tiles(1379, TTL_OFF_MAP), 3},
      {"neighbours in the last but one row, off map", count_neighborhood_tiles(1349, TTL_OFF_MAP), 1},
      {"neighbours, land", count_neighborhood_tiles(75, TTL_LAND), 2},
      {"neighbours, water", count_neighborhood_tiles(75, TTL_WATER), 6},
      {"neighbours, river", count_neighborhood_tiles(75, TTL_RIVER), 1},
      {"adjacent, land", count_adjacent_tiles(75, TTL_LAND), 1},
      {"city, land", count_city_tiles(75, TTL_LAND), 3},
      {"city, coast or hills", count_city_tiles(75, TTL_COAST | TTL_HILLS), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.count, c.expected) << c.what;
  world[80] = UNASSIGNED;
  EXPECT_EQ(count_adjacent_tiles(110, TTL_OFF_MAP), 1);  // unassigned counts as off the map
}

TEST_F(Flags, LandFloodCrossesUnassignedAndTheWrap) {
  fill(OCEAN);
  for (LocCode code : {300u, 329u, 419u, 615u, 616u}) world[code] = GRASSLAND;
  world[389] = UNASSIGNED;  // S of 329, NW of 419... still to be assigned
  tag_whole_land();
  EXPECT_EQ(tagged(0xFF), Codes{});  // no seed, nothing happens
  world_flags[300] = 0x10;
  world_flags[616] = 0x01;
  tag_whole_land();
  EXPECT_EQ(tagged(0x10), (Codes{300, 329, 389, 419}));
  world_flags[614] = 0x10;  // a water seed spreads onto the land it touches
  tag_whole_land();
  EXPECT_EQ(tagged(0x10), (Codes{300, 329, 389, 419, 614, 615, 616}));
  EXPECT_EQ(world_flags[616], 0x11);
}

TEST_F(Flags, OceanFloodSeededOnLand) {
  fill(GRASSLAND);
  for (LocCode code : {311u, 313u, 343u, 320u}) world[code] = OCEAN;
  world[312] = COAST;
  world_flags[310] = 0x04;
  tag_whole_ocean(0x04);
  EXPECT_EQ(tagged(0x04), (Codes{310, 311, 312, 313, 343}));
}

TEST_F(Flags, TTLFloodFollowsItsMask) {
  fill(GRASSLAND);
  for (LocCode code : {500u, 501u, 502u}) world[code] = DESERT;
  world[531] = TUNDRA | RIVER;  // SE of 501 (row 16 is even)
  world[503] = TUNDRA;
  world[504] = GLACIER;
  world_flags[500] = 0x20;
  tag_whole_TTL(TTL_DESERT | TTL_TUNDRA, 0x20);
  EXPECT_EQ(tagged(0x20), (Codes{500, 501, 502, 503, 531}));
}

// Partly tagged tiles are seeds, and a tile that already carries one of the
// tag bits is not tagged further.
TEST_F(Flags, FloodWithATwoBitTag) {
  fill(OCEAN);
  world_flags[400] = 0x01;
  world_flags[402] = 0x02;
  world_flags[404] = 0x03;
  tag_whole_ocean(0x03);
  EXPECT_EQ(world_flags[400], 0x01);
  EXPECT_EQ(world_flags[402], 0x02);
  EXPECT_EQ(world_flags[404], 0x03);
  EXPECT_EQ(world_flags[401], 0x03);
  EXPECT_EQ(tagged(0x03).size(), total_no_of_tiles);
}

TEST_F(Flags, CoastWaterFromTheSeedsCityAreas) {
  fill(OCEAN);
  world[315] = GRASSLAND;
  world_flags[315] = 0x01;
  // 316 in the city area, 317 and 318 beyond it but connected; 224 is city
  // entry 0 with 164 connected to it; 322 and its northern neighbour 262 are
  // connected to each other only and are not reached.
  for (LocCode code : {316u, 317u, 318u, 224u, 164u, 322u, 262u}) world[code] = COAST;
  tag_whole_coast_water(0x01, 0x08);
  EXPECT_EQ(tagged(0x08), (Codes{164, 224, 316, 317, 318}));
}

TEST_F(Flags, WholeAreaTracesAndCountsUpdates) {
  fill(OCEAN);
  world[900] = GRASSLAND;
  world_flags[100] = world_flags[101] = world_flags[500] = world_flags[900] = 0x01;
  world_flags[700] = 0x03;
  world_flags[800] = 0x02;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tag_whole_area(0x01, 0x01, TTL_WATER, 0x02, 0x01), 4u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tag_whole_area: (unsigned)area_mask = 01\n"
            "tag_whole_area: (unsigned)area_flags = 01\n"
            "tag_whole_area: (unsigned long)list = 3\n"
            "tag_whole_area: (unsigned)tag_mask = 02\n"
            "tag_whole_area: (unsigned)untag_mask = 01\n");
  EXPECT_EQ(tagged(0x02), (Codes{100, 101, 500, 700, 800}));
  EXPECT_EQ(world_flags[900], 0x01);
  EXPECT_EQ(world_flags[700], 0x02);
  // A tile already in its final state is not counted.
  world_flags[200] = 0x04;
  world_flags[201] = 0x14;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tag_whole_area(0x04, 0x04, TTL_OCEAN, 0x10, 0x00), 1u);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(world_flags[200], 0x14);
  // A tag mask sharing bits with the untag mask can never be reached: each
  // tile is updated once and the passes end.
  testing::internal::CaptureStderr();
  EXPECT_EQ(tag_whole_area(0x04, 0x04, TTL_OCEAN, 0x03, 0x01), 2u);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(world_flags[200], 0x16);
  EXPECT_EQ(world_flags[201], 0x16);
}

// A flood by TTL that meets a reserved terrain code stops the run at the tile
// the passes meet first: here the one on the way from the seed at 100, not the
// one beside the seed at 1000.
TEST_F(Flags, TTLFloodStopsAtTheFirstReservedTileOfThePasses) {
  fill(OCEAN);
  world_flags[100] = 0x01;
  world_flags[1000] = 0x01;
  world[1001] = 12;
  world[400] = 13;
  EXPECT_EXIT(tag_whole_ocean(0x01), ::testing::ExitedWithCode(18), "^tile2TTL: unexpected tile: 0000000d\n$");
}

}  // namespace
}  // namespace landloom
