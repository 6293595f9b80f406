// Special resources on the poorest city-area tile, and the bonus pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sandbox.h"
#include "common/test_support.h"
#include "positions/resources.h"
#include "world/geometry.h"

namespace landloom {
namespace {

constexpr LocCode CENTRE = 20 * 30 + 10;

void fill(TileWord word) {
  test::fresh_grid();
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = word;
}

city_record city_of(LocCode centre) {
  city_record city;
  set_city_tiles(centre, &city);
  return city;
}

TEST(SpecialResourceTable, OrderOfHandingOut) {
  const std::uint32_t want[12] = {0x3000000, 0x5000000, 0x7000000, 0x3000000, 0x7000000, 0x5000000,
                                  0x1000000, 0x1000000, 0x1000000, 0x1000000, 0x1000000, 0x1000000};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(special_resource_tab[i], want[i]) << i;
}

// Equal tiles: the last in city-area order goes first; a second call for the
// same centre skips it once and takes the one before.
TEST(SetSpecialResource, TwiceOnOneCentre) {
  fill(GRASSLAND);
  const city_record city = city_of(CENTRE);
  set_special_resource(CENTRE, SPECIAL_RESOURCE_1);
  set_special_resource(CENTRE, SPECIAL_RESOURCE_1);
  EXPECT_EQ(world[city.loc[19]], DESERT | SPECIAL_RESOURCE_1);
  EXPECT_EQ(world[city.loc[18]], DESERT | SPECIAL_RESOURCE_1);
  EXPECT_EQ(world[CENTRE], GRASSLAND);
  EXPECT_EQ(test::log_text(),
            "set_special_resource: replacing tile type 00000002 at loc. code " + std::to_string(city.loc[19]) +
                "\nset_special_resource: trying another tile\n"
                "set_special_resource: replacing tile type 00000002 at loc. code " +
                std::to_string(city.loc[18]) + "\n");
}

// Least food first, then least material + trade; COAST is never used.  The
// new word keeps only the terrain code ORed with 3 and the resource.
TEST(SetSpecialResource, PoorestTileAndNewWord) {
  fill(GRASSLAND);
  const city_record city = city_of(CENTRE);
  // Most developed yields: grassland 6, 0, 3; with river 6, 0, 4; with
  // BONUS_RESOURCE_1 and river 4, 1, 4; coast is skipped; hills 1, 4, 0 and
  // with BONUS_RESOURCE_2 1, 8, 0.
  for (LocCode loc : city.loc) world[loc] = GRASSLAND | RIVER;
  world[city.loc[3]] = GRASSLAND | RIVER | BONUS_RESOURCE_1 | COMPUTER_START;
  world[city.loc[19]] = COAST;
  world[city.loc[5]] = HILLS | BONUS_RESOURCE_2;
  world[city.loc[8]] = HILLS;
  set_special_resource(CENTRE, SPECIAL_RESOURCE_3);
  EXPECT_EQ(world[city.loc[8]], MOUNTAINS | SPECIAL_RESOURCE_3);  // food 1, material + trade 4
  set_special_resource(CENTRE, SPECIAL_RESOURCE_3);              // the dead lands tile is skipped
  EXPECT_EQ(world[city.loc[5]], MOUNTAINS | SPECIAL_RESOURCE_3);
  set_special_resource(CENTRE, SPECIAL_RESOURCE_3);
  EXPECT_EQ(world[city.loc[3]], DESERT | SPECIAL_RESOURCE_3);  // river, bonus and start bit gone
  EXPECT_EQ(world[city.loc[19]], COAST);
}

TEST(SetSpecialResourceDeathTest, NoUsableTile) {
  fill(COAST);
  world[CENTRE] = GRASSLAND;
  EXPECT_EXIT(
      {
        test::abort_sandbox();
        set_special_resource(CENTRE, DEAD_LANDS);
      },
      testing::ExitedWithCode(19),
      "cannot place special resource -- no land tile available \\(610\\)\n(.|\n)*"
      "cannot place special resource -- no land tile available \\(610\\)\n");
  fill(GRASSLAND | DEAD_LANDS);
  EXPECT_EXIT(
      {
        test::abort_sandbox();
        set_special_resource(CENTRE, DEAD_LANDS);
      },
      testing::ExitedWithCode(19), "set_special_resource: all land tiles already used\n");
}

struct pattern_row {
  std::uint32_t row, first_column;
};

// Rows and first columns of the two land patterns, the two coast patterns
// and the grassland pairs, on grids of one terrain each.
TEST(SetBonusResources, PatternRowsAndFirstColumns) {
  const pattern_row land1[] = {{0, 0},  {2, 3},  {6, 9},  {10, 5}, {14, 1}, {16, 4},
                               {18, 7}, {22, 3}, {26, 9}, {30, 5}, {32, 8}, {34, 1}};
  const pattern_row land2[] = {{2, 8}, {4, 1}, {12, 3}, {14, 6}, {18, 2}, {20, 5}, {28, 7}, {30, 0}, {34, 6}};
  auto expect_rows = [](const char* what, TileWord bit, const pattern_row* rows, size_t n, std::uint32_t last_row) {
    for (std::uint32_t y = 0; y <= last_row; ++y) {
      const pattern_row* hit = nullptr;
      for (size_t i = 0; i < n; ++i)
        if (rows[i].row == y) hit = &rows[i];
      for (std::uint32_t x = 0; x < LX; ++x) {
        bool want = hit && x % 10 == hit->first_column;
        ASSERT_EQ((world[x + y * LX] & bit) != 0, want) << what << " row " << y << " column " << x;
      }
    }
  };
  fill(DESERT | BONUS_RESOURCE_1 | BONUS_RESOURCE_2);  // old bits go first
  set_bonus_resources();
  expect_rows("land 1", BONUS_RESOURCE_1, land1, std::size(land1), 34);
  expect_rows("land 2", BONUS_RESOURCE_2, land2, std::size(land2), 34);
  const std::vector<TileWord> once(world, world + total_no_of_tiles);
  set_bonus_resources();
  EXPECT_EQ(std::vector<TileWord>(world, world + total_no_of_tiles), once);

  fill(GLACIER);  // the second land pattern gives glacier the first bonus
  set_bonus_resources();
  for (const pattern_row& r : land2) EXPECT_EQ(world[r.first_column + r.row * LX], GLACIER | BONUS_RESOURCE_1);

  fill(COAST);
  set_bonus_resources();
  const pattern_row coast1[] = {{2, 3}, {6, 9}, {10, 5}, {14, 1}, {18, 7}, {22, 3},
                                {26, 9}, {30, 5}, {34, 1}, {38, 7}, {42, 3}};
  const pattern_row coast2[] = {{0, 0}, {16, 4}, {32, 8}};
  expect_rows("coast 1", BONUS_RESOURCE_1, coast1, std::size(coast1), 45);
  expect_rows("coast 2", BONUS_RESOURCE_2, coast2, std::size(coast2), 45);

  fill(GRASSLAND);
  set_bonus_resources();
  const std::uint32_t pair_start[8] = {1, 3, 2, 0, 3, 1, 0, 2};
  for (std::uint32_t y = 0; y < LY; ++y) {
    for (std::uint32_t x = 0; x < LX; ++x) {
      // Pairs x, x + 1 from the first column every four columns; the pair
      // that would wrap past the eastern edge keeps only its first tile.
      std::uint32_t c = pair_start[y % 8];
      bool want = x >= c && (x - c) % 4 == 0;
      want = want || (x >= c + 1 && (x - c - 1) % 4 == 0);
      ASSERT_EQ(world[x + y * LX], want ? (GRASSLAND | BONUS_RESOURCE_1) : GRASSLAND) << "row " << y << " column " << x;
    }
  }
  EXPECT_EQ(world[29], GRASSLAND | BONUS_RESOURCE_1);  // row 0: pair 29, 30 is cut to 29
  EXPECT_EQ(world[0], GRASSLAND);
}

}  // namespace
}  // namespace landloom
