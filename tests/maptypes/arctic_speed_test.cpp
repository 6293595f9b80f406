// Arctic harbour cities: the tile-by-tile coast and bonus update of
// set_harbor_city against the whole-map passes of the literal version, on
// many random grids.  Both must leave the same tile words, the same scratch
// bytes and claims, the same rating globals and the same random state, and
// pick the same site.  A fast version that leaves a trial map wrong tends to
// make a rating meet open ocean, which ends the test program through
// landloom_exit (status 19): that too is a failure of these tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "common/literal_reference.h"
#include "common/test_support.h"
#include "maptypes/arctic_reference.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "support/random.h"
#include "world/flags.h"

namespace landloom::test {
namespace {

// Everything either version may change or read back later: the grid, the
// claims and the rating globals.
struct harbour_state {
  grid_state grid;
  std::uint8_t in_use;
  yield_triple rating_total;
  std::uint8_t coast_city;
};

harbour_state take_state() { return {grid_state::take(), flags_in_use, total, is_coast_city}; }

void put_state(const harbour_state& s) {
  s.grid.put();
  flags_in_use = s.in_use;
  total = s.rating_total;
  is_coast_city = s.coast_city;
}

void expect_same_state(const harbour_state& literal, const harbour_state& fast) {
  EXPECT_EQ(first_difference(literal.grid.words, fast.grid.words), "") << "tile words";
  EXPECT_EQ(first_difference(literal.grid.flags, fast.grid.flags), "") << "scratch bytes";
  EXPECT_EQ(literal.in_use, fast.in_use);
  EXPECT_EQ(literal.grid.random, fast.grid.random);
  EXPECT_EQ(literal.rating_total.food, fast.rating_total.food);
  EXPECT_EQ(literal.rating_total.material, fast.rating_total.material);
  EXPECT_EQ(literal.rating_total.trade, fast.rating_total.trade);
  EXPECT_EQ(literal.coast_city, fast.coast_city);
}

constexpr TileWord LAND_KINDS[] = {GRASSLAND, DESERT, PRAIRIE, TUNDRA, GLACIER, TERRAIN_7, FOREST, HILLS, MOUNTAINS};

// Extra bits a tile word may carry: stale bonus bits and rivers anywhere (the
// whole-map passes drop or redo them), start bits and special resources on
// land.
TileWord random_extras(test_rng& rng, bool land) {
  TileWord extra = 0;
  if (rng.chance(15)) extra |= BONUS_RESOURCE_1;
  if (rng.chance(15)) extra |= BONUS_RESOURCE_2;
  if (rng.chance(10)) extra |= RIVER;
  if (land && rng.chance(4)) extra |= SPECIAL_RESOURCE_FIELD & (rng.next() << 24);
  if (land && rng.chance(2)) extra |= rng.chance(50) ? HUMAN_START : COMPUTER_START;
  return extra;
}

// Noise: land and water mixed tile by tile, with glacier more or less
// common.
void paint_noise(test_rng& rng, std::uint32_t land_percent, std::uint32_t glacier_percent) {
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    if (rng.chance(land_percent)) {
      TileWord t = rng.chance(glacier_percent) ? GLACIER : LAND_KINDS[rng.below(9)];
      world[i] = t | random_extras(rng, true);
    } else {
      world[i] = (rng.chance(50) ? COAST : OCEAN) | random_extras(rng, false);
    }
  }
}

// A polar layout: solid glacier in the north with patches of other land,
// pack ice thinning out southwards, open water and a few islands south.
void paint_polar(test_rng& rng) {
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    const std::uint32_t y = i / LX;
    const std::uint32_t ice = y < LY / 5 ? 100 : (y < LY / 2 ? 100 - 200 * (y - LY / 5) / LY : 3);
    TileWord t = OCEAN;
    if (rng.chance(ice))
      t = rng.chance(80) ? GLACIER : LAND_KINDS[rng.below(9)];
    else if (y > LY * 3 / 4 && rng.chance(30))
      t = LAND_KINDS[rng.below(9)];
    world[i] = t | (t == OCEAN ? 0 : random_extras(rng, true));
  }
}

void paint_flags(test_rng& rng) {
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world_flags[i] = static_cast<std::uint8_t>(rng.next() >> 7);
}

// A fresh grid of the given size painted by one of the layouts; the held
// claims are those of the Arctic harbour phase.
void paint_grid(std::uint32_t width, std::uint32_t height, std::uint32_t seed, int layout) {
  fresh_grid(width, height, static_cast<std::uint16_t>(seed));
  test_rng rng{seed * 2654435761u + 1};
  switch (layout) {
    case 0: paint_noise(rng, 60, 20); break;
    case 1: paint_noise(rng, 45, 70); break;
    default: paint_polar(rng); break;
  }
  paint_flags(rng);
  flags_in_use = arctic_bits::OPEN_OCEAN | arctic_bits::KEPT_APART;
}

struct grid_case {
  const char* name;
  std::uint32_t width, height;
  int layout;
  int grids;
};

constexpr grid_case GRID_CASES[] = {
    {"noise 30x46", 30, 46, 0, 12},  {"glacier noise 30x46", 30, 46, 1, 12}, {"polar 30x46", 30, 46, 2, 12},
    {"polar 46x30", 46, 30, 2, 6},   {"noise 40x52", 40, 52, 0, 4},         {"polar 60x70", 60, 70, 2, 3},
    {"polar 100x96", 100, 96, 2, 2}, {"narrow noise 2x40", 2, 40, 0, 6},    {"narrow noise 3x30", 3, 30, 0, 6},
    {"narrow noise 4x30", 4, 30, 0, 6}, {"noise 30x46 again", 30, 46, 0, 4},
};

// The words the harbour scan writes, and others that change coast or turn
// the site into water.
constexpr TileWord HARBOR_WORDS[] = {HUMAN_START | GRASSLAND, COMPUTER_START | GRASSLAND, TUNDRA, GLACIER,
                                     HILLS | RIVER | BONUS_RESOURCE_2, COAST | BONUS_RESOURCE_1, OCEAN};

// Single calls on unsettled grids: a dozen random tiles of each grid (water
// or land), each tried with a random word on a copy of the same start.
TEST(ArcticHarborCity, SameAsWholeMapPassesOnRandomGrids) {
  unsigned sites = 0, calls = 0;
  for (const grid_case& c : GRID_CASES) {
    for (int g = 0; g < c.grids; ++g) {
      SCOPED_TRACE(std::string(c.name) + " grid " + std::to_string(g));
      paint_grid(c.width, c.height, 1000u * c.width + 17u * c.height + static_cast<std::uint32_t>(g), c.layout);
      test_rng pick{static_cast<std::uint32_t>(g) * 7919u + c.width};
      const harbour_state start = take_state();
      for (int k = 0; k < 12; ++k) {
        const LocCode code = pick.below(total_no_of_tiles);
        const TileWord word = HARBOR_WORDS[pick.below(std::size(HARBOR_WORDS))];
        SCOPED_TRACE("tile " + std::to_string(code) + " word " + std::to_string(word));
        const size_t log_before = log_text().size();
        put_state(start);
        const LocCode literal_site = set_harbor_city_literal(code, word);
        const harbour_state literal = take_state();
        const std::string literal_log = log_text().substr(log_before);
        put_state(start);
        const LocCode fast_site = set_harbor_city(code, word);
        EXPECT_EQ(fast_site, literal_site);
        expect_same_state(literal, take_state());
        EXPECT_EQ(log_text().substr(log_before + literal_log.size()), literal_log);
        ++calls;
        if (fast_site != NO_TILE) ++sites;
        if (HasFailure()) return;
      }
    }
  }
  // The grids must give real choices, not only refusals.
  EXPECT_GT(sites, calls / 2) << sites << " sites in " << calls << " calls";
  EXPECT_LT(sites, calls) << "and some refusals";
}

// Harbour after harbour on the same map, as the northern scan places them:
// every later call starts from the map the earlier ones left, with the
// radius tags of the earlier harbours.
TEST(ArcticHarborCity, SameAsWholeMapPassesAlongAHarbourScan) {
  unsigned placed = 0;
  for (const grid_case& c : GRID_CASES) {
    for (int g = 0; g < c.grids && g < 4; ++g) {
      SCOPED_TRACE(std::string(c.name) + " grid " + std::to_string(g));
      paint_grid(c.width, c.height, 77u * c.width + c.height + static_cast<std::uint32_t>(g), c.layout);
      harbour_state literal = take_state();
      harbour_state fast = literal;
      for (unsigned h = 0; h < 4; ++h) {
        const TileWord word = h == 0 ? (HUMAN_START | GRASSLAND) : TUNDRA;
        LocCode literal_site = NO_TILE, fast_site = NO_TILE;
        for (LocCode j = 0; j < total_no_of_tiles && literal_site == NO_TILE; ++j) {
          if (!(literal.grid.flags[j] & 0x20) || (literal.grid.flags[j] & 0x80) || terrain_of(literal.grid.words[j]) > COAST)
            continue;
          put_state(literal);
          literal_site = set_harbor_city_literal(j, word);
          if (literal_site != NO_TILE) tag_inside_radius(literal_site, 500, 0x80);
          literal = take_state();
          put_state(fast);
          fast_site = set_harbor_city(j, word);
          if (fast_site != NO_TILE) tag_inside_radius(fast_site, 500, 0x80);
          fast = take_state();
          ASSERT_EQ(fast_site, literal_site) << "ocean tile " << j;
          expect_same_state(literal, fast);
          if (HasFailure()) return;
        }
        if (literal_site == NO_TILE) break;
        ++placed;
      }
    }
  }
  EXPECT_GT(placed, 20u);
}

// An ocean tile without land around it places nothing, but still leaves
// coast and bonus resources settled over the whole map.
TEST(ArcticHarborCity, NoLandNeighbourSettlesTheMapAndRefuses) {
  fresh_grid(30, 46, 3);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = (i / LX < 20) ? GLACIER : OCEAN | RIVER;
  world[25 * LX + 10] = HILLS;  // coast around it
  const LocCode lonely = 40 * LX + 15;
  const harbour_state start = take_state();
  EXPECT_EQ(set_harbor_city_literal(lonely, HUMAN_START | GRASSLAND), NO_TILE);
  const harbour_state literal = take_state();
  put_state(start);
  EXPECT_EQ(set_harbor_city(lonely, HUMAN_START | GRASSLAND), NO_TILE);
  expect_same_state(literal, take_state());
  EXPECT_EQ(world[lonely], OCEAN) << "the river bit on water is dropped";
  EXPECT_EQ(terrain_of(world[24 * LX + 10]), COAST);
}

// A word of a reserved terrain code on the chosen site ends the run in the
// whole-map passes, with the same message and status as the literal version.
TEST(ArcticHarborCityDeathTest, ReservedWordEndsTheRunAsTheWholeMapPassesDo) {
  paint_grid(30, 46, 5, 0);
  const harbour_state start = take_state();
  LocCode code = 0;
  while (code < total_no_of_tiles) {
    put_state(start);
    if (set_harbor_city_literal(code, TUNDRA) != NO_TILE) break;
    ++code;
  }
  ASSERT_LT(code, total_no_of_tiles);
  const TileWord reserved = 8;
  put_state(start);
  EXPECT_EXIT(set_harbor_city_literal(code, reserved), testing::ExitedWithCode(18),
              "tile2TTL: unexpected tile: 00000008");
  put_state(start);
  EXPECT_EXIT(set_harbor_city(code, reserved), testing::ExitedWithCode(18), "tile2TTL: unexpected tile: 00000008");
}

}  // namespace
}  // namespace landloom::test
