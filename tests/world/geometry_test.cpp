// Neighbour lists, city areas, distances and bearings on the offset,
// east-west wrapping grid.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "common/test_support.h"
#include "world/geometry.h"
#include "world/map_format.h"

namespace landloom {
namespace {

constexpr LocCode NORTH = NORTH_OF_MAP, SOUTH = SOUTH_OF_MAP;

// Every tile gets a word of its own, so a list entry shows which tile it read.
class Geometry : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_grid(30, 46, 1);
    for (LocCode code = 0; code < total_no_of_tiles; ++code) world[code] = (code << 8) | GRASSLAND;
  }
  static TileWord expected_word(LocCode loc) { return loc >= total_no_of_tiles ? loc : world[loc]; }
};

TEST_F(Geometry, NeighbourListsAtTheEdgesAndPoles) {
  struct Case {
    LocCode centre;
    std::array<LocCode, 8> loc;  // N, NE, E, SE, S, SW, W, NW
  };
  const Case cases[] = {
      {0, {NORTH, NORTH, 1, 30, 60, 59, 29, NORTH}},           // row 0, western column
      {29, {NORTH, NORTH, 0, 59, 89, 58, 28, NORTH}},          // row 0, eastern column
      {59, {NORTH, 0, 30, 60, 119, 89, 58, 29}},               // row 1, eastern column
      {30, {NORTH, 1, 31, 61, 90, 60, 59, 0}},                 // row 1, western column
      {75, {15, 45, 76, 105, 135, 104, 74, 44}},               // row 2, inside
      {1320, {1260, 1290, 1321, 1350, SOUTH, 1379, 1349, 1319}},  // last but one row, western column
      {1350, {1290, 1321, 1351, SOUTH, SOUTH, SOUTH, 1379, 1320}},  // last row (odd), western column
      {1379, {1319, 1320, 1350, SOUTH, SOUTH, SOUTH, 1378, 1349}},  // last row, eastern column
  };
  for (const Case& c : cases) {
    neighborhood_record nb;
    EXPECT_EQ(set_neighborhood_tiles(c.centre, &nb), &nb);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(nb.loc[i], c.loc[i]) << "centre " << c.centre << " entry " << i;
      EXPECT_EQ(nb.tile[i], expected_word(c.loc[i])) << "centre " << c.centre << " entry " << i;
    }
  }
}

TEST_F(Geometry, CityListsAtTheEdgesAndPoles) {
  struct Case {
    LocCode centre;
    std::array<LocCode, 20> loc;
  };
  const Case cases[] = {
      {0,
       {NORTH, NORTH, NORTH, NORTH, NORTH, NORTH, NORTH, NORTH, NORTH, 29, 1, 58, 59, 30, 31, 89, 60, 61, 119, 90}},
      {59, {NORTH, NORTH, NORTH, NORTH, NORTH, 28, 29, 0, 1, 58, 30, 88, 89, 60, 61, 118, 119, 90, 149, 120}},
      {75, {NORTH, NORTH, 14, 15, 16, 43, 44, 45, 46, 74, 76, 103, 104, 105, 106, 134, 135, 136, 164, 165}},
      {1379,
       {1289, 1260, 1318, 1319, 1290, 1348, 1349, 1320, 1321, 1378, 1350, SOUTH, SOUTH, SOUTH, SOUTH, SOUTH, SOUTH,
        SOUTH, SOUTH, SOUTH}},
  };
  for (const Case& c : cases) {
    city_record city;
    EXPECT_EQ(set_city_tiles(c.centre, &city), &city);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(city.loc[i], c.loc[i]) << "centre " << c.centre << " entry " << i;
      EXPECT_EQ(city.tile[i], expected_word(c.loc[i])) << "centre " << c.centre << " entry " << i;
    }
  }
}

// On every tile of several grid sizes: the lists hold distinct tiles at the
// distances of their entries, and the neighbours are city entries 3, 7, 10,
// 13, 16, 12, 9, 6.
TEST_F(Geometry, ListsAgreeWithDistancesOnEveryTile) {
  constexpr std::array<Distance, 8> NB_DIST = {150, 100, 150, 100, 150, 100, 150, 100};
  constexpr std::array<Distance, 20> CITY_DIST = {250, 250, 200, 150, 200, 250, 100, 100, 250, 150,
                                                  150, 250, 100, 100, 250, 200, 150, 200, 250, 250};
  constexpr std::array<int, 8> NB_IN_CITY = {3, 7, 10, 13, 16, 12, 9, 6};
  constexpr std::array<std::uint16_t, 8> NB_BEARING = {0, 45, 90, 135, 180, 225, 270, 315};
  const std::uint32_t sizes[][2] = {{30, 46}, {40, 52}, {100, 96}};
  for (const auto& size : sizes) {
    test::fresh_grid(size[0], size[1], 1);
    for (LocCode code = 0; code < total_no_of_tiles; ++code) {
      neighborhood_record nb;
      city_record city;
      set_neighborhood_tiles(code, &nb);
      set_city_tiles(code, &city);
      std::set<LocCode> seen;
      for (int i = 0; i < 20; ++i) {
        if (city.loc[i] >= total_no_of_tiles) {
          const LocCode y = code / LX;
          int row = static_cast<int>(y) + (i < 2 ? -3 : i < 5 ? -2 : i < 9 ? -1 : i < 11 ? 0 : i < 15 ? 1 : i < 18 ? 2 : 3);
          ASSERT_EQ(city.loc[i], row < 0 ? NORTH : SOUTH) << code << " " << i;
          continue;
        }
        ASSERT_EQ(dist_tile_to_tile(code, city.loc[i]), CITY_DIST[i]) << code << " " << i;
        ASSERT_TRUE(seen.insert(city.loc[i]).second) << code << " " << i;
      }
      for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(nb.loc[i], city.loc[NB_IN_CITY[i]]) << code << " " << i;
        if (nb.loc[i] < total_no_of_tiles) {
          ASSERT_EQ(dist_tile_to_tile(code, nb.loc[i]), NB_DIST[i]) << code << " " << i;
          ASSERT_EQ(direction_tile_to_tile(code, nb.loc[i]), NB_BEARING[i]) << code << " " << i;
        }
      }
    }
  }
}

TEST(GeometryDeath, NullRecordEndsTheProcess) {
  test::fresh_grid(30, 46, 1);
  EXPECT_EXIT(set_neighborhood_tiles(0, nullptr), ::testing::ExitedWithCode(1), "^set_neighborhood_tiles: using NULL\n$");
  EXPECT_EXIT(set_city_tiles(0, nullptr), ::testing::ExitedWithCode(1), "^set_city_tiles: using NULL\n$");
}

TEST_F(Geometry, DistanceExamples) {
  struct Case {
    LocCode a, b;
    Distance d;
  };
  const Case cases[] = {
      {0, 0, 0},        {0, 29, 150},     // same row, opposite ends: across the wrap
      {0, 59, 100},     // row 1, eastern column: adjacent across the wrap
      {75, 135, 150},   {75, 76, 150},    {75, 45, 100},
      {0, 61, 200},     // two rows, two half-tiles
      {0, 31, 250},     {0, 90, 250},     // (3, 1) and (1, 3) apart
      {0, 3, 450},      {0, 15, 2250},    // half way round the row
      {0, 16, 2100},    {5, 1355, 3400},  // 45 rows apart, 1 half-tile
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dist_tile_to_tile(c.a, c.b), c.d) << c.a << " " << c.b;
    EXPECT_EQ(dist_tile_to_tile(c.b, c.a), c.d) << c.b << " " << c.a;
  }
  test::fresh_grid(100, 96, 1);
  EXPECT_EQ(dist_tile_to_tile(0, 50 + 94 * 100), 9850);  // the largest distance of the largest grid
}

TEST_F(Geometry, DistanceToGroupSkipsTheLastTile) {
  EXPECT_EQ(dist_tile_to_group(700, 0x01, 0x01), 0x7FFF);  // nobody in the group
  world_flags[1379] = 0x01;
  EXPECT_EQ(dist_tile_to_group(1378, 0x01, 0x01), 0x7FFF);  // only the last tile: never examined
  world_flags[700] = 0x01;
  EXPECT_EQ(dist_tile_to_group(700, 0x01, 0x01), 0);
  world_flags[0] = 0x01;
  EXPECT_EQ(dist_tile_to_group(29, 0x01, 0x01), 150);  // nearest across the wrap
  EXPECT_EQ(dist_tile_to_group(700, 0x01, 0x00), 100);  // value 0: the tiles without the bit
}

TEST_F(Geometry, BearingsAcrossTheEdgeAndToItself) {
  EXPECT_EQ(direction_tile_to_tile(75, 75), 0);
  EXPECT_EQ(direction_tile_to_tile(29, 0), 90);    // just across the eastern edge
  EXPECT_EQ(direction_tile_to_tile(0, 29), 270);   // just across the western edge
  EXPECT_EQ(direction_tile_to_tile(32, 3), 45);    // row 1 to row 0, half a tile east
  EXPECT_EQ(direction_tile_to_tile(0, 1320), 180); // straight south
  EXPECT_EQ(direction_tile_to_tile(0, 1), 90);
  EXPECT_EQ(direction_tile_to_tile(0, 120), 180);
  EXPECT_EQ(direction_tile_to_tile(0, 62), 117);   // dX 4, two rows: atan2(4, -2)
  EXPECT_EQ(direction_tile_to_tile(62, 0), 297);
  EXPECT_EQ(direction_tile_to_tile(0, 1350), 179);  // one half-tile east, 45 rows south
}

TEST_F(Geometry, IterationHelpersSkipPositionsOffTheGrid) {
  std::vector<LocCode> seen;
  for_each_neighbour(0, [&](LocCode loc, TileWord word) {
    seen.push_back(loc);
    EXPECT_EQ(word, world[loc]);
  });
  EXPECT_EQ(seen, (std::vector<LocCode>{1, 30, 60, 59, 29}));
  seen.clear();
  for_each_adjacent(1379, [&](LocCode loc, TileWord) { seen.push_back(loc); });
  EXPECT_EQ(seen, (std::vector<LocCode>{1320, 1349}));
  int city = 0;
  for_each_city_tile(0, [&](LocCode, TileWord) { ++city; });
  EXPECT_EQ(city, 11);
}

// The river flow leans on it: every tile is among the adjacent tiles of each
// of its adjacent tiles, on grids one or two columns wide (the wrap meets
// itself), one to a few rows high, and the grids of the size table.
TEST(GeometryGrids, AdjacencyIsSymmetricOnEveryGridShape) {
  std::vector<std::array<std::uint32_t, 2>> grids;
  for (std::uint32_t w = 1; w <= 9; ++w)
    for (std::uint32_t h = 1; h <= 9; ++h) grids.push_back({w, h});
  for (const map_grid& g : MAP_GRIDS) grids.push_back({g.lx, g.ly});
  grids.push_back({41, 33});
  grids.push_back({1, 9600});
  grids.push_back({9600, 1});
  for (const auto& [w, h] : grids) {
    test::fresh_grid(w, h, 1);
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      for (int d : ADJACENT_ENTRIES) {
        neighborhood_record around, back;
        set_neighborhood_tiles(t, &around);
        const LocCode n = around.loc[d];
        if (n >= total_no_of_tiles) continue;
        set_neighborhood_tiles(n, &back);
        bool found = false;
        for (int e : ADJACENT_ENTRIES) found |= back.loc[e] == t;
        ASSERT_TRUE(found) << w << "x" << h << ": tile " << t << " is adjacent to " << n << ", not back";
      }
  }
}

}  // namespace
}  // namespace landloom
