// Site rating: terrain caps, the food and material tests, the seven-tile food
// cap, the shore penalty, and the rating batch against the literal rating.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "positions/rating.h"
#include "positions/rating_reference.h"
#include "positions/rating_rule.h"
#include "support/random.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {
namespace {

constexpr LocCode SITE = 20 * 30 + 10;  // row 20, column 10 of the 30 x 46 grid

class Rating : public testing::Test {
 protected:
  void SetUp() override { fill(GRASSLAND); }
  static void fill(TileWord word) {
    test::fresh_grid();
    for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = word;
  }
  // Sets the words of the given city-area entries of SITE.
  static void city_entries(std::initializer_list<int> entries, TileWord word) {
    city_record city;
    set_city_tiles(SITE, &city);
    for (int e : entries) world[city.loc[e]] = word;
  }
};

TEST_F(Rating, SiteTerrainOutsideTheFourRatesZeroWithoutTouchingFlags) {
  for (TileWord site : {DESERT, GLACIER, TERRAIN_7, FOREST, MOUNTAINS, COAST, OCEAN}) {
    world[SITE] = site;
    std::memset(world_flags, 0x5A, total_no_of_tiles);
    EXPECT_EQ(rate_1st_pos(SITE), 0) << site;
    for (LocCode i = 0; i < total_no_of_tiles; ++i) ASSERT_EQ(world_flags[i], 0x5A) << site;
    EXPECT_EQ(flags_in_use, 0);
  }
}

TEST_F(Rating, LittleFoodRatesZeroBeforeTheLandMassIsMarked) {
  fill(MOUNTAINS);
  world[SITE] = GRASSLAND;  // 3 + 0 + 0 + 0: at most 7
  std::memset(world_flags, 0x01, total_no_of_tiles);
  EXPECT_EQ(rate_1st_pos(SITE), 0);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) ASSERT_EQ(world_flags[i], 0x01);
}

// All GRASSLAND without bonus: food totals 12 and 12, but no material at all.
// The rating stops before the city area is marked, so bit 0x08 is left on
// the site's land mass (the whole grid here).
TEST_F(Rating, PlainGrasslandHasNoMaterial) {
  std::vector<TileWord> before(world, world + total_no_of_tiles);
  EXPECT_EQ(rate_1st_pos(SITE), 0);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) ASSERT_EQ(world_flags[i], 0x08) << i;
  EXPECT_EQ(std::vector<TileWord>(world, world + total_no_of_tiles), before);
  EXPECT_EQ(flags_in_use, 0);
}

// Grassland with k tiles of BONUS_RESOURCE_1 (material 1 each): the material
// total is k.  Score 24 (food) + k or 15 (material) + 24 (best four plain
// grassland tiles 4, 0, 2); seven-tile food 3 + 7 * 4 keeps the cap.
TEST_F(Rating, MaterialTotalCapsTheRating) {
  struct material_case {
    std::initializer_list<int> bonus_entries;
    std::uint16_t rating;
  };
  const material_case cases[] = {{{9}, 3}, {{9, 10}, 8}, {{9, 10, 12}, 63}};
  for (const material_case& c : cases) {
    fill(GRASSLAND);
    city_entries(c.bonus_entries, GRASSLAND | BONUS_RESOURCE_1);
    EXPECT_EQ(rate_1st_pos(SITE), c.rating) << c.bonus_entries.size() << " bonus tiles";
  }
  // The best four tiles of the last case: four plain grassland tiles.
  EXPECT_EQ(total.food, 16);
  EXPECT_EQ(total.material, 0);
  EXPECT_EQ(total.trade, 8);
}

// TUNDRA and HILLS sites are held at 10 unless the seven-tile food is low,
// which replaces every cap by 40.  HILLS site among MOUNTAINS with three or
// four GRASSLAND tiles: 18 + 15 + best four (21 or 24).
TEST_F(Rating, TerrainCapAndSevenTileFood) {
  struct cap_case {
    TileWord site;
    std::initializer_list<int> grass;
    std::uint16_t rating;
  };
  const cap_case cases[] = {
      {HILLS, {9, 10, 12, 13}, 10},  // seven-tile food 2 + 16 = 18: terrain cap stays
      {TUNDRA, {9, 10, 12, 13}, 10},
      {HILLS, {9, 10, 12}, 40},      // 2 + 12 = 14: cap 40 replaces the cap of 10
      {GRASSLAND, {9, 10, 12}, 40},  // 3 + 12 = 15: score 61, cap 40
  };
  for (const cap_case& c : cases) {
    fill(MOUNTAINS);
    world[SITE] = c.site;
    city_entries(c.grass, GRASSLAND);
    EXPECT_EQ(rate_1st_pos(SITE), c.rating) << c.site << " with " << c.grass.size() << " grassland";
  }
  // With the grassland site and three material-1 tiles in plain grassland the
  // result is the score, far above any cap: the low-food cap needs low food.
  fill(GRASSLAND);
  world[SITE] = TUNDRA;
  city_entries({9, 10, 12}, GRASSLAND | BONUS_RESOURCE_1);
  EXPECT_EQ(rate_1st_pos(SITE), 10);
}

// Water the city cannot use: 5 points per water tile unless a neighbour of
// the site is water.
TEST_F(Rating, InlandWaterPenalty) {
  city_entries({9, 10, 12}, GRASSLAND | BONUS_RESOURCE_1);
  city_entries({0, 1, 2}, COAST);  // none of them a neighbour
  EXPECT_EQ(rate_1st_pos(SITE), 63 - 15);
  EXPECT_EQ(is_coast_city, 0);
  city_entries({2}, GRASSLAND);
  city_entries({6}, COAST);  // NW neighbour
  EXPECT_EQ(rate_1st_pos(SITE), 63);
  EXPECT_EQ(is_coast_city, 0xFF);
}

// A full rating leaves bit 0x08 on the site and its city area only, claims
// nothing, changes no tile word and gives the same result twice.
TEST_F(Rating, RepeatableAndLeavesOnlyTheCityArea) {
  city_entries({9, 10, 12}, GRASSLAND | BONUS_RESOURCE_1);
  std::vector<TileWord> before(world, world + total_no_of_tiles);
  std::memset(world_flags, 0x08, total_no_of_tiles);
  EXPECT_EQ(rate_1st_pos(SITE), 63);
  EXPECT_EQ(rate_1st_pos(SITE), 63);
  city_record city;
  set_city_tiles(SITE, &city);
  std::vector<std::uint8_t> want(total_no_of_tiles, 0);
  want[SITE] = 0x08;
  for (LocCode loc : city.loc) want[loc] = 0x08;
  EXPECT_EQ(std::vector<std::uint8_t>(world_flags, world_flags + total_no_of_tiles), want);
  EXPECT_EQ(std::vector<TileWord>(world, world + total_no_of_tiles), before);
  EXPECT_EQ(flags_in_use, 0);
}

TEST_F(Rating, HeldBitEndsTheRun) {
  city_entries({9, 10, 12}, GRASSLAND | BONUS_RESOURCE_1);
  EXPECT_EXIT(
      {
        std::string dir = test::make_temp_dir();
        if (chdir(dir.c_str()) != 0) std::abort();
        log_fp = stderr;
        claim_flags(0x08, "test");
        rate_1st_pos(SITE);
      },
      testing::ExitedWithCode(19), "rate_1st_pos: flags already in use: 0x08");
}

// The second food test takes the food of developed land from 8 to 12 (the
// rule cannot give other values: the first test asks for 8, and the centre
// and three tiles hold 3 each at most); any other food stops the run.
TEST(RatingDeath, SecondFoodTestOutsideItsTableEndsTheRun) {
  for (unsigned food : {7u, 13u}) {
    SCOPED_TRACE(food);
    EXPECT_EXIT(
        {
          std::string dir = test::make_temp_dir();
          if (chdir(dir.c_str()) != 0) std::abort();
          test::fresh_grid();
          log_fp = stderr;
          std::uint16_t score = 0;
          std::uint16_t cap = 999;
          rating_rule::score_food(food, score, cap);
        },
        testing::ExitedWithCode(19), "4-tile-food is " + std::to_string(food) + "\n");
  }
}

// Random land of every terrain (or, `lean`, only GRASSLAND and TUNDRA, where
// many sites lack material) with bonus, river and special-resource bits and
// COAST between; scratch bytes random (bit 0x08 included).
void random_world(std::uint32_t width, std::uint32_t height, std::uint16_t seed, bool lean) {
  test::fresh_grid(width, height, seed);
  static const TileWord land[] = {GRASSLAND, GRASSLAND, GRASSLAND, PRAIRIE, PRAIRIE, TUNDRA, HILLS,
                                  DESERT,    FOREST,    MOUNTAINS, GLACIER, TERRAIN_7};
  const unsigned water_share = random_draw_range(20, 70);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    const TileWord kind = lean ? (random_draw_range(0, 3) ? GRASSLAND : TUNDRA) : land[random_draw_range(0, 11)];
    TileWord w = random_draw_range(0, 99) < water_share ? COAST : kind;
    if (random_draw_range(0, 9) == 0) w |= BONUS_RESOURCE_1;
    if (random_draw_range(0, 9) == 0) w |= BONUS_RESOURCE_2;
    if (random_draw_range(0, 7) == 0) w |= RIVER;
    if (w != COAST && random_draw_range(0, 40) == 0) w |= SPECIAL_RESOURCE_2;
    world[i] = w;
    world_flags[i] = static_cast<std::uint8_t>(random_draw());
  }
}

// What the literal rating gives for a list of sites rated in order from the
// given scratch bytes: per call the rating, best-four sums and shore flag,
// and after the last call the scratch bytes, yield table and switches.
struct literal_run {
  std::vector<std::uint16_t> rating;
  std::vector<yield_triple> best_four;
  std::vector<std::uint8_t> coast;
  std::vector<std::uint8_t> flags;
  std::array<idx_entry, 20> table;
  modifier_record mod;
};

literal_run rate_literally(const std::vector<LocCode>& sites, const std::vector<std::uint8_t>& flags) {
  literal_run run;
  std::memcpy(world_flags, flags.data(), flags.size());
  total = {0, 0, 0};
  is_coast_city = 0;
  for (LocCode t : sites) {
    run.rating.push_back(test::reference_rate_1st_pos(t));
    run.best_four.push_back(total);
    run.coast.push_back(is_coast_city);
  }
  run.flags.assign(world_flags, world_flags + flags.size());
  run.table = idx_table;
  run.mod = common_mod;
  return run;
}

void expect_same_table(const std::array<idx_entry, 20>& want) {
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(idx_table[i].loc, want[i].loc) << "entry " << i;
    EXPECT_EQ(idx_table[i].yield.food, want[i].yield.food) << "entry " << i;
    EXPECT_EQ(idx_table[i].yield.material, want[i].yield.material) << "entry " << i;
    EXPECT_EQ(idx_table[i].yield.trade, want[i].yield.trade) << "entry " << i;
  }
}

// Changes `count` random tile words between batches: new land kinds, bonus
// and river bits, special resources, or (`shores`) land to COAST and back.
void change_words(unsigned count, bool shores) {
  static const TileWord land[] = {GRASSLAND, PRAIRIE, TUNDRA, HILLS, DESERT, FOREST, MOUNTAINS, TERRAIN_7};
  for (unsigned k = 0; k < count; ++k) {
    const LocCode t = random_draw_range(0, total_no_of_tiles - 1);
    const TileWord w = world[t];
    if (shores) {
      world[t] = terrain_of(w) == COAST ? GRASSLAND : COAST;
    } else if (terrain_of(w) == COAST) {
      world[t] = w ^ BONUS_RESOURCE_1;
    } else {
      switch (random_draw_range(0, 3)) {
        case 0: world[t] = (w & ~TERRAIN_MASK) | land[random_draw_range(0, 7)]; break;
        case 1: world[t] = w ^ BONUS_RESOURCE_1; break;
        case 2: world[t] = w ^ RIVER; break;
        default: world[t] = terrain_of(w) | 3 | DEAD_LANDS; break;  // as set_special_resource
      }
    }
  }
}

// A reserved terrain code (8) amid a block of COAST seven rows and seven
// columns wide: no site a rating gets past the terrain test for reaches it,
// nor does any flood over land, so the literal rating never meets it, but a
// batch must take the literal way while it is on the grid.
void put_reserved_block(LocCode centre) {
  const std::uint32_t cx = centre % LX, cy = centre / LX;
  for (std::uint32_t y = cy - 3; y <= cy + 3; ++y)
    for (std::uint32_t x = cx - 3; x <= cx + 3; ++x) world[y * LX + x] = COAST;
  world[centre] = 8;
}

// The shipped rating, alone and inside batches, against the literal one on
// many random grids, in ascending order as the searches rate them.  Alone,
// the scratch bytes must match after every call; in a batch, the ratings,
// best-four sums and shore flag after every call, and the scratch bytes,
// yield table and switches once the batch closes.  Between batches words
// change (ratings kept from earlier batches must follow), and some batches
// rate only every third tile.  On some grids a reserved terrain code comes
// (batch 2) and goes again (batch 4).
TEST(RatingBatch, SameAsTheLiteralRatingOnRandomGrids) {
  struct grid_case {
    std::uint32_t width, height;
    bool lean;
    bool reserved;
  };
  const grid_case grids[] = {{30, 46, false, false}, {31, 40, false, true}, {30, 46, true, false},
                             {12, 9, false, false}, {30, 46, false, true},  {1, 40, false, false},
                             {2, 40, false, false}, {40, 1, false, false},  {40, 2, false, false}};
  for (const grid_case& g : grids) {
    for (std::uint16_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height) + (g.lean ? " lean" : "") +
                   (g.reserved ? " reserved" : "") + " seed " + std::to_string(seed));
      random_world(g.width, g.height, seed, g.lean);
      const std::size_t n = total_no_of_tiles;
      std::vector<LocCode> all(n), some;
      for (LocCode t = 0; t < n; ++t) all[t] = t;
      for (LocCode t = seed % 3; t < n; t += 3) some.push_back(t);

      // Alone: the scratch bytes after every call.
      std::vector<std::uint8_t> start(world_flags, world_flags + n);
      std::vector<std::uint8_t> ref_flags = start, mine = start;
      for (LocCode t = 0; t < n; ++t) {
        std::memcpy(world_flags, ref_flags.data(), n);
        const std::uint16_t want = test::reference_rate_1st_pos(t);
        std::memcpy(ref_flags.data(), world_flags, n);
        std::memcpy(world_flags, mine.data(), n);
        ASSERT_EQ(rate_1st_pos(t), want) << "tile " << t;
        std::memcpy(mine.data(), world_flags, n);
        ASSERT_EQ(std::memcmp(mine.data(), ref_flags.data(), n), 0) << "scratch bytes after tile " << t;
      }

      unsigned rated = 0;
      for (int batch = 0; batch < 7; ++batch) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        if (batch == 2 || batch == 5) change_words(1 + n / 60, false);
        if (batch == 4) change_words(2, true);
        const LocCode reserved_at = (10 + seed) * LX + 12;
        if (g.reserved && batch >= 2 && batch < 4) put_reserved_block(reserved_at);
        if (g.reserved && batch == 4) world[reserved_at] = COAST;
        const std::vector<LocCode>& sites = (batch == 1 || batch == 5) ? some : all;
        start.assign(world_flags, world_flags + n);
        const literal_run want = rate_literally(sites, start);

        std::memcpy(world_flags, start.data(), n);
        std::vector<std::uint16_t> got;
        std::vector<yield_triple> got_four;
        std::vector<std::uint8_t> got_coast;
        total = {0, 0, 0};
        is_coast_city = 0;
        open_rating_batch();
        for (LocCode t : sites) {
          got.push_back(rate_1st_pos(t));
          got_four.push_back(total);
          got_coast.push_back(is_coast_city);
        }
        close_rating_batch();
        for (std::size_t k = 0; k < sites.size(); ++k) {
          ASSERT_EQ(got[k], want.rating[k]) << "tile " << sites[k];
          ASSERT_EQ(got_four[k].food, want.best_four[k].food) << "tile " << sites[k];
          ASSERT_EQ(got_four[k].material, want.best_four[k].material) << "tile " << sites[k];
          ASSERT_EQ(got_four[k].trade, want.best_four[k].trade) << "tile " << sites[k];
          ASSERT_EQ(got_coast[k], want.coast[k]) << "tile " << sites[k];
          if (got[k] > 0) ++rated;
        }
        ASSERT_EQ(std::memcmp(world_flags, want.flags.data(), n), 0) << "scratch bytes after the batch";
        expect_same_table(want.table);
        EXPECT_EQ(std::memcmp(&common_mod, &want.mod, sizeof common_mod), 0);
      }
      if (g.height > 2) {  // a row or two holds too little food
        EXPECT_GT(rated, 0u);
      }
      EXPECT_EQ(flags_in_use, 0);
    }
  }
}

}  // namespace
}  // namespace landloom
