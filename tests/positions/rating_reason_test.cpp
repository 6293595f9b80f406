// Why a site rates 0: each test of the rating that can give 0, on a painted
// city area, and the verdict against the rating itself on random grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/test_support.h"
#include "positions/rating.h"
#include "positions/rating_reason.h"
#include "support/random.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {
namespace {

constexpr LocCode SITE = 20 * 30 + 10;  // row 20, column 10 of the 30 x 46 grid

// The site, its eight neighbours and the twelve other tiles of its city area.
struct painted_site {
  const char* name;
  TileWord everywhere, site, neighbours, outer;
  unusable_site why;
  unsigned food, water_tiles;
};

void paint(const painted_site& p) {
  test::fresh_grid();
  std::fill(world, world + total_no_of_tiles, p.everywhere);
  city_record city;
  set_city_tiles(SITE, &city);
  neighborhood_record near;
  set_neighborhood_tiles(SITE, &near);
  for (LocCode loc : city.loc)
    if (loc < total_no_of_tiles) world[loc] = p.outer;
  for (LocCode loc : near.loc)
    if (loc < total_no_of_tiles) world[loc] = p.neighbours;
  world[SITE] = p.site;
}

class RatingReason : public testing::TestWithParam<painted_site> {};

TEST_P(RatingReason, NamesTheTestThatGivesZero) {
  const painted_site& p = GetParam();
  paint(p);
  const std::uint16_t rating = rate_1st_pos(SITE);
  site_verdict v = judge_site(SITE);
  EXPECT_EQ(static_cast<int>(v.why), static_cast<int>(p.why));
  EXPECT_EQ(rating == 0, v.why != unusable_site::usable) << rating;
  EXPECT_EQ(v.food, p.food);
  EXPECT_EQ(v.water_tiles, p.water_tiles);
  EXPECT_EQ(rate_1st_pos(SITE), rating);  // judging changes nothing
  EXPECT_EQ(flags_in_use, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, RatingReason,
    testing::Values(
        painted_site{"DesertSite", GRASSLAND, DESERT, GRASSLAND, GRASSLAND, unusable_site::site_terrain, 0, 0},
        // 3 at the site, nothing around it.
        painted_site{"AmongMountains", MOUNTAINS, GRASSLAND, MOUNTAINS, MOUNTAINS, unusable_site::little_food, 3, 0},
        // Food 3 + 3 + 3 + 3, but grassland gives no shield.
        painted_site{"PlainGrassland", GRASSLAND, GRASSLAND, GRASSLAND, GRASSLAND, unusable_site::no_material, 12, 0},
        // Food and shield enough (score 57), but twelve water tiles out of reach.
        painted_site{"InlandAmongWater", COAST, TUNDRA, GRASSLAND | BONUS_RESOURCE_1, COAST,
                     unusable_site::water_out_of_reach, 0, 12},
        painted_site{"Usable", GRASSLAND, GRASSLAND, HILLS, GRASSLAND | BONUS_RESOURCE_1, unusable_site::usable, 0,
                     0}),
    [](const testing::TestParamInfo<painted_site>& info) { return std::string(info.param.name); });

// On random land the verdict is "usable" exactly where the rating is above 0.
TEST(RatingReasonOnRandomGrids, UsableExactlyWhereTheRatingIsAboveZero) {
  const TileWord terrains[] = {COAST, GRASSLAND, DESERT, PRAIRIE, TUNDRA, HILLS, FOREST, MOUNTAINS, GLACIER};
  unsigned usable = 0, unusable = 0;
  random_init(1, 77);
  for (int grid = 0; grid < 3; ++grid) {
    test::fresh_grid();
    for (LocCode i = 0; i < total_no_of_tiles; ++i) {
      TileWord t = terrains[random_draw_range(0, 8)];
      if (t != COAST && random_draw_range(0, 5) == 0) t |= BONUS_RESOURCE_1;
      world[i] = t;
    }
    for (LocCode loc = 0; loc < total_no_of_tiles; ++loc) {
      const std::uint16_t rating = rate_1st_pos(loc);
      const site_verdict v = judge_site(loc);
      ASSERT_EQ(rating == 0, v.why != unusable_site::usable) << "location " << loc;
      ++(v.why == unusable_site::usable ? usable : unusable);
    }
  }
  EXPECT_GT(usable, 100u);
  EXPECT_GT(unusable, 100u);
}

}  // namespace
}  // namespace landloom
