// The floods, radius tags and group distances of the world model against
// their literal forms (whole passes until stable, one distance per tile of the
// grid), on many random grids of every size: same scratch bytes, same results.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/literal_reference.h"
#include "common/test_support.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {
namespace {

using test::literal_dist_tile_to_group;
using test::literal_tag_inside_radius;
using test::literal_untag_inside_radius;

// ---- Literal forms, written straight from the descriptions ----

// Passes over the grid in location order; every tagged tile gives the tag to
// its untagged neighbours of the class; until a pass changes nothing.
template <class InClass>
void literal_flood(std::uint8_t tag, InClass in_class) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (LocCode code = 0; code < total_no_of_tiles; ++code) {
      if (!(world_flags[code] & tag)) continue;
      neighborhood_record nb;
      set_neighborhood_tiles(code, &nb);
      for (int i = 0; i < 8; ++i) {
        const LocCode n = nb.loc[i];
        if (n >= total_no_of_tiles) continue;
        if (in_class(n) && !(world_flags[n] & tag)) {
          world_flags[n] = static_cast<std::uint8_t>(world_flags[n] | tag);
          changed = true;
        }
      }
    }
  }
}

void literal_tag_whole_land() { literal_flood(0x10, [](LocCode c) { return is_land_tile(c) != 0; }); }
void literal_tag_whole_ocean(std::uint8_t tag) {
  literal_flood(tag, [](LocCode c) { return is_in_TTL(c, TTL_WATER) != 0; });
}
void literal_tag_whole_TTL(TtlMask mask, std::uint8_t tag) {
  literal_flood(tag, [mask](LocCode c) { return is_in_TTL(c, mask) != 0; });
}

void literal_tag_whole_coast_water(std::uint8_t seed_mask, std::uint8_t tag) {
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    if (!(world_flags[code] & seed_mask)) continue;
    city_record city;
    set_city_tiles(code, &city);
    for (int i = 0; i < 20; ++i)
      if ((city.tile[i] & TERRAIN_MASK) == COAST)
        world_flags[city.loc[i]] = static_cast<std::uint8_t>(world_flags[city.loc[i]] | tag);
  }
  literal_flood(tag, [](LocCode c) { return (world[c] & TERRAIN_MASK) == COAST; });
}

// ---- Random grids ----

constexpr TileWord TERRAINS[] = {OCEAN, COAST, GRASSLAND, DESERT, PRAIRIE, TUNDRA, GLACIER,
                                 TERRAIN_7, FOREST, HILLS, MOUNTAINS, UNASSIGNED};

// Blobs of land on water, so that the floods meet long winding shores, with
// rivers and unassigned tiles sprinkled in; scratch bytes sparse and random.
void random_grid(test::test_rng& rng, std::uint32_t width, std::uint32_t height) {
  test::fresh_grid(width, height, 1);
  const std::uint32_t land_percent = 20 + rng.below(60);
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    TileWord word = rng.below(100) < land_percent ? TERRAINS[2 + rng.below(10)] : TERRAINS[rng.below(2)];
    if (word != UNASSIGNED && rng.below(10) == 0) word |= RIVER;
    world[code] = word;
    world_flags[code] = rng.below(40) == 0 ? static_cast<std::uint8_t>(rng.next()) : 0;
  }
}

std::vector<std::uint8_t> flags_now() { return {world_flags, world_flags + total_no_of_tiles}; }
void restore(const std::vector<std::uint8_t>& bytes) {
  for (LocCode code = 0; code < total_no_of_tiles; ++code) world_flags[code] = bytes[code];
}

struct GridSize {
  std::uint32_t width, height;
};
constexpr GridSize SIZES[] = {{30, 46}, {40, 52}, {50, 60}, {60, 70}, {75, 82}, {100, 96}};

// Runs `fast` and `literal` from the same scratch bytes and compares the bytes
// they leave.
template <class Fast, class Literal>
void expect_same_bytes(const char* what, Fast fast, Literal literal) {
  const std::vector<std::uint8_t> start = flags_now();
  literal();
  const std::vector<std::uint8_t> expected = flags_now();
  restore(start);
  fast();
  const std::vector<std::uint8_t> got = flags_now();
  for (LocCode code = 0; code < total_no_of_tiles; ++code)
    ASSERT_EQ(got[code], expected[code]) << what << ", tile " << code;
}

TEST(LiteralReference, FloodsLeaveTheSameBits) {
  test::test_rng rng{12345};
  for (const GridSize& size : SIZES) {
    for (int round = 0; round < 12; ++round) {
      random_grid(rng, size.width, size.height);
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " round " + std::to_string(round));
      const std::uint8_t tag = static_cast<std::uint8_t>(1u << rng.below(8));
      const std::uint8_t two_bits = static_cast<std::uint8_t>(tag | (1u << rng.below(8)));
      const TtlMask ttl = rng.next() & 0x3EFF;
      const std::uint8_t seed_mask = static_cast<std::uint8_t>(1u << rng.below(8));
      expect_same_bytes("land", [] { tag_whole_land(); }, [] { literal_tag_whole_land(); });
      expect_same_bytes("ocean", [&] { tag_whole_ocean(two_bits); }, [&] { literal_tag_whole_ocean(two_bits); });
      expect_same_bytes("TTL", [&] { tag_whole_TTL(ttl, tag); }, [&] { literal_tag_whole_TTL(ttl, tag); });
      // The seed bit may be the tag itself: tiles tagged early in the seed pass
      // then seed in their turn.
      expect_same_bytes("coast water", [&] { tag_whole_coast_water(seed_mask, tag); },
                        [&] { literal_tag_whole_coast_water(seed_mask, tag); });
      expect_same_bytes("coast water, seed is tag", [&] { tag_whole_coast_water(tag, tag); },
                        [&] { literal_tag_whole_coast_water(tag, tag); });
    }
  }
}

// Floods one after another over the same tiles (as the trial sites of a
// search make them), from few seeds or many, the words between floods now
// and then changed within the class or across it, and the tag sometimes
// partly on the grid already.
TEST(LiteralReference, RepeatedFloodsOverTheSameLandLeaveTheSameBits) {
  test::test_rng rng{2468};
  for (const GridSize& size : SIZES) {
    random_grid(rng, size.width, size.height);
    for (int round = 0; round < 16; ++round) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " round " + std::to_string(round));
      const TtlMask ttl = round % 4 == 3 ? TTL_WATER : TTL_LAND;
      const std::uint8_t tag = round % 5 == 4 ? 0x18 : 0x08;
      for (LocCode code = 0; code < total_no_of_tiles; ++code) {
        world_flags[code] = static_cast<std::uint8_t>(world_flags[code] & ~0x18);
        if (rng.below(round % 3 == 0 ? 2000 : 60) == 0) world_flags[code] |= rng.below(3) == 0 ? 0x10 : 0x08;
      }
      if (round % 6 == 5) world[rng.below(total_no_of_tiles)] = GRASSLAND;  // land stays land, or water turns land
      if (round % 7 == 6) world[rng.below(total_no_of_tiles)] = COAST;
      expect_same_bytes("TTL", [&] { tag_whole_TTL(ttl, tag); }, [&] { literal_tag_whole_TTL(ttl, tag); });
    }
  }
}

TEST(LiteralReference, GroupDistancesAreTheSame) {
  test::test_rng rng{4242};
  for (const GridSize& size : SIZES) {
    for (int round = 0; round < 6; ++round) {
      random_grid(rng, size.width, size.height);
      if (round == 1) world_flags[total_no_of_tiles - 1] |= 0x01;  // the last tile, never examined
      const std::uint8_t mask = static_cast<std::uint8_t>(rng.next() | 0x01);
      const std::uint8_t value = static_cast<std::uint8_t>(rng.next() & mask);
      for (LocCode code = 0; code < total_no_of_tiles; code += 1 + rng.below(7)) {
        for (std::uint8_t m : {mask, std::uint8_t{0x01}}) {
          const std::uint8_t v = m == mask ? value : 0x01;
          ASSERT_EQ(dist_tile_to_group(code, m, v), literal_dist_tile_to_group(code, m, v))
              << size.width << "x" << size.height << " tile " << code << " pattern " << int{m} << "/" << int{v};
        }
      }
    }
  }
}

// The tiles at double-x offsets (dX, dy) from `code`, every entry through the
// seam and pole rules.
template <std::size_t N>
void literal_offset_locs(LocCode code, const int (&offsets)[N][2], LocCode* locs) {
  const int w = static_cast<int>(LX), y = static_cast<int>(code / LX);
  const int X = 2 * static_cast<int>(code % LX) + (y & 1);
  for (std::size_t i = 0; i < N; ++i) {
    const int row = y + offsets[i][1];
    if (row < 0) {
      locs[i] = NORTH_OF_MAP;
    } else if (row >= static_cast<int>(LY)) {
      locs[i] = SOUTH_OF_MAP;
    } else {
      const int column = (((X + offsets[i][0] - (row & 1)) / 2) % w + w) % w;
      locs[i] = static_cast<LocCode>(column + row * w);
    }
  }
}

// The city list straight from the double-x coordinates.
void literal_city_locs(LocCode code, LocCode locs[20]) {
  static constexpr int OFFSETS[20][2] = {{-1, -3}, {1, -3}, {-2, -2}, {0, -2}, {2, -2}, {-3, -1}, {-1, -1},
                                         {1, -1},  {3, -1}, {-2, 0},  {2, 0},  {-3, 1}, {-1, 1},  {1, 1},
                                         {3, 1},   {-2, 2}, {0, 2},   {2, 2},  {-1, 3}, {1, 3}};
  literal_offset_locs(code, OFFSETS, locs);
}

// The eight neighbours N, NE, E, SE, S, SW, W, NW the same way.
void literal_neighbour_locs(LocCode code, LocCode locs[8]) {
  static constexpr int OFFSETS[8][2] = {{0, -2}, {1, -1}, {2, 0}, {1, 1}, {0, 2}, {-1, 1}, {-2, 0}, {-1, -1}};
  literal_offset_locs(code, OFFSETS, locs);
}

std::uint8_t literal_count_city_tiles(LocCode code, TtlMask mask) {
  LocCode locs[20];
  literal_city_locs(code, locs);
  std::uint8_t count = 0;
  for (LocCode loc : locs) {
    const TtlMask ttl = loc >= total_no_of_tiles ? TTL_OFF_MAP : tile2TTL(world[loc]);
    if (ttl & mask) ++count;
  }
  return count;
}

// Narrow and flat grids as well, where the city area of every tile crosses
// the seam or a pole, and the neighbour table must follow each change of size.
constexpr GridSize LIST_SIZES[] = {{1, 4}, {2, 9}, {3, 5}, {4, 6}, {5, 7}, {6, 9}, {7, 8}, {30, 46}, {5, 7}, {100, 96}, {61, 3}};

TEST(LiteralReference, CityListsAndCountsAreTheSame) {
  test::test_rng rng{31337};
  for (const GridSize& size : LIST_SIZES) {
    // One or two columns: an entry may wrap more than once round the seam,
    // which the list does not follow; no map is that narrow.
    if (size.width < 3) continue;
    random_grid(rng, size.width, size.height);
    const LocCode* table = neighbour_table();
    const std::uint8_t* rows = tile_row_table();
    for (LocCode code = 0; code < total_no_of_tiles; ++code) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " tile " + std::to_string(code));
      ASSERT_EQ(rows[code], ((code / LX) & 1) | (city_area_inside(code) ? AREA_INSIDE : 0));
      LocCode locs[20];
      literal_city_locs(code, locs);
      city_record city;
      set_city_tiles(code, &city);
      for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(city.loc[i], locs[i]) << "entry " << i;
        ASSERT_EQ(city.tile[i], locs[i] >= total_no_of_tiles ? locs[i] : world[locs[i]]) << "entry " << i;
      }
      neighborhood_record nb;
      set_neighborhood_tiles(code, &nb);
      LocCode neighbours[8];
      literal_neighbour_locs(code, neighbours);
      for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(table[8 * code + i], neighbours[i]) << "neighbour " << i;
        ASSERT_EQ(nb.loc[i], neighbours[i]) << "neighbour " << i;
      }
      const TtlMask masks[] = {TTL_WATER, TTL_LAND, TTL_OFF_MAP, TTL_RIVER | TTL_OCEAN, rng.next() & 0x3EFF};
      for (TtlMask mask : masks) {
        ASSERT_EQ(count_city_tiles(code, mask), literal_count_city_tiles(code, mask)) << mask;
        std::uint8_t around = 0, adjacent = 0;
        for (int i = 0; i < 8; ++i) {
          const TtlMask ttl = neighbours[i] >= total_no_of_tiles ? TTL_OFF_MAP : tile2TTL(world[neighbours[i]]);
          if (ttl & mask) {
            ++around;
            if (i & 1) ++adjacent;
          }
        }
        ASSERT_EQ(count_neighborhood_tiles(code, mask), around) << mask;
        ASSERT_EQ(count_adjacent_tiles(code, mask), adjacent) << mask;
      }
    }
  }
}

TEST(LiteralReference, TableTtlIsTile2TTL) {
  for (TileWord code = 0; code < 16; ++code) {
    if (code == 8 || code == 12 || code == 13) continue;
    for (TileWord extra : {TileWord{0}, RIVER, BONUS_RESOURCE_1 | HUMAN_START, UNASSIGNED & ~TERRAIN_MASK})
      EXPECT_EQ(word_TTL(code | extra), tile2TTL(code | extra)) << code << " " << extra;
  }
}

// The class bits, and is_in_TTL that reads them, agree with tile2TTL for every
// mask of the fourteen TTL bits and every word kind; reserved codes are never
// in a class and are marked.
TEST(LiteralReference, ClassBitsAreTile2TTL) {
  test::fresh_grid(1, 1, 1);
  for (TtlMask mask = 0; mask < 0x4000; ++mask) {
    const std::uint32_t bits = ttl_hit_bits(mask);
    // A code off the grid reads as the all-ones word.
    ASSERT_EQ(is_in_TTL(1, mask) != 0, (tile2TTL(0xFFFFFFFF) & mask) != 0) << mask;
    for (TileWord code = 0; code < 16; ++code)
      for (TileWord extra : {TileWord{0}, RIVER, RIVER | BONUS_RESOURCE_1, UNASSIGNED & ~TERRAIN_MASK & ~RIVER}) {
        const TileWord word = code | extra;
        const unsigned index = ttl_class_index(word);
        if (is_reserved_terrain(code)) {
          ASSERT_NE(RESERVED_CLASS_BITS >> index & 1, 0u) << word;
          ASSERT_EQ(bits >> index & 1, 0u) << mask << " " << word;
          continue;
        }
        ASSERT_EQ(RESERVED_CLASS_BITS >> index & 1, 0u) << word;
        ASSERT_EQ(bits >> index & 1, (tile2TTL(word) & mask) != 0 ? 1u : 0u) << mask << " " << word;
        world[0] = word;
        ASSERT_EQ(is_in_TTL(0, mask) != 0, (tile2TTL(word) & mask) != 0) << mask << " " << word;
      }
  }
}

// A reserved code in the city area stops the run from the fast count too.
TEST(LiteralReferenceDeath, ReservedCodeInTheCityAreaStopsTheCount) {
  EXPECT_EXIT(
      {
        test::fresh_grid(30, 46, 1);
        for (LocCode code = 0; code < total_no_of_tiles; ++code) world[code] = OCEAN;
        const LocCode centre = 20 * 30 + 10;
        world[centre + 2 * 30] = 12;
        count_city_tiles(centre, TTL_WATER);
      },
      testing::ExitedWithCode(18), "tile2TTL: unexpected tile: 0000000c");
}

// A reserved terrain code sends the TTL flood to the passes: out of its reach
// the flood ends as the literal one does; next to a reached tile it stops the
// run as the literal classification does.
TEST(LiteralReference, FloodPastAReservedCodeOutOfReach) {
  test::test_rng rng{5};
  random_grid(rng, 30, 46);
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    world[code] = code % 30 < 10 ? GRASSLAND : OCEAN;
    world_flags[code] = 0;
  }
  world[20 * 30 + 20] = 13;  // in the ocean, which a land flood never reaches
  world_flags[5 * 30 + 3] = 0x04;
  expect_same_bytes("land TTL", [] { tag_whole_TTL(TTL_LAND, 0x04); }, [] { literal_tag_whole_TTL(TTL_LAND, 0x04); });
}

TEST(LiteralReferenceDeath, FloodMeetingAReservedCodeStops) {
  EXPECT_EXIT(
      {
        test::fresh_grid(30, 46, 1);
        for (LocCode code = 0; code < total_no_of_tiles; ++code) world[code] = GRASSLAND;
        world[30 * 30 + 7] = 8;
        world_flags[0] = 0x04;
        tag_whole_TTL(TTL_LAND, 0x04);
      },
      testing::ExitedWithCode(18), "tile2TTL: unexpected tile: 00000008");
  // The same after floods over the same land that kept away from the code.
  EXPECT_EXIT(
      {
        test::fresh_grid(30, 46, 1);
        for (LocCode code = 0; code < total_no_of_tiles; ++code) world[code] = code % 30 < 10 ? GRASSLAND : OCEAN;
        for (LocCode code = 20 * 30 + 12; code < 20 * 30 + 18; ++code) world[code] = HILLS;  // an island
        world[20 * 30 + 18] = 12;  // beside it
        for (int round = 0; round < 3; ++round) {
          world_flags[5 * 30 + 3] = 0x04;
          tag_whole_TTL(TTL_LAND, 0x04);
          clear_flags(0x04);
        }
        world_flags[20 * 30 + 12] = 0x04;
        tag_whole_TTL(TTL_LAND, 0x04);
      },
      testing::ExitedWithCode(18), "tile2TTL: unexpected tile: 0000000c");
}

// Radius tags on the program's grids and on narrow and flat ones (rows that
// wrap all round, runs split by the seam), with radii of every size: multiples
// of 25 and 75 hit the row bound exactly, some radii span the grid.
TEST(LiteralReference, RadiusTagsLeaveTheSameBits) {
  struct radius_case {
    const char* name;
    std::span<const GridSize> sizes;
    std::uint32_t seed;
    int rounds;
    Distance (*radius)(test::test_rng& rng, int round);
  };
  const radius_case cases[] = {
      {"map grids", SIZES, 777, 60,
       [](test::test_rng& rng, int round) {
         return static_cast<Distance>(round % 3 == 0 ? 75 * rng.below(20) : rng.below(round % 2 ? 1000 : 12000));
       }},
      {"narrow grids", LIST_SIZES, 2024, 80,
       [](test::test_rng& rng, int round) {
         return static_cast<Distance>(round % 4 == 0 ? 25 * rng.below(40) : rng.below(round % 2 ? 600 : 65536));
       }},
  };
  for (const radius_case& c : cases) {
    test::test_rng rng{c.seed};
    for (const GridSize& size : c.sizes) {
      random_grid(rng, size.width, size.height);
      for (int round = 0; round < c.rounds; ++round) {
        const LocCode centre = rng.below(total_no_of_tiles);
        const Distance radius = c.radius(rng, round);
        const std::uint8_t tag = static_cast<std::uint8_t>(rng.next());
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                     " centre " + std::to_string(centre) + " radius " + std::to_string(radius));
        expect_same_bytes("tag", [&] { tag_inside_radius(centre, radius, tag); },
                          [&] { literal_tag_inside_radius(centre, radius, tag); });
        expect_same_bytes("untag", [&] { untag_inside_radius(centre, radius, tag); },
                          [&] { literal_untag_inside_radius(centre, radius, tag); });
      }
    }
  }
}

// Whole-grid clearing and pattern tagging against their one-tile-at-a-time
// forms, the pattern count included.
TEST(LiteralReference, ClearAndPatternTagAreTheSame) {
  test::test_rng rng{99};
  for (const GridSize& size : LIST_SIZES) {
    random_grid(rng, size.width, size.height);
    for (LocCode code = 0; code < total_no_of_tiles; ++code) world_flags[code] = static_cast<std::uint8_t>(rng.next());
    for (int round = 0; round < 10; ++round) {
      const std::uint8_t mask = static_cast<std::uint8_t>(rng.next()), value = static_cast<std::uint8_t>(rng.next() & mask);
      const std::uint8_t tag = static_cast<std::uint8_t>(rng.next()), untag = static_cast<std::uint8_t>(rng.next());
      std::uint32_t literal_count = 0, count = 0;
      expect_same_bytes("pattern tag", [&] { count = tag_on_flag_pattern_match(mask, value, tag, untag); },
                        [&] {
                          for (LocCode code = 0; code < total_no_of_tiles; ++code) {
                            if ((world_flags[code] & mask) != value) continue;
                            world_flags[code] = static_cast<std::uint8_t>((world_flags[code] | tag) & ~untag);
                            ++literal_count;
                          }
                        });
      EXPECT_EQ(count, literal_count);
      expect_same_bytes("clear", [&] { clear_flags(mask); },
                        [&] {
                          for (LocCode code = 0; code < total_no_of_tiles; ++code)
                            world_flags[code] = static_cast<std::uint8_t>(world_flags[code] & ~mask);
                        });
    }
  }
}

}  // namespace
}  // namespace landloom
