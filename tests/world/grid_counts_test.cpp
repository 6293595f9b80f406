// The grid-wide solid city areas, neighbour and adjacent counts against
// counting the city area, the neighbours or the adjacent tiles of every
// tile: the same results on random grids of every shape (the seam, the
// poles, grids a few tiles across), and the tile-by-tile count left to the
// caller where a reserved terrain code must stop the run or the grid is tiny.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/random_grids.h"
#include "common/test_support.h"
#include "world/flags.h"
#include "world/grid_counts.h"
#include "world/world.h"

namespace landloom::test {
namespace {

// Mostly `main` terrain (density percent), the rest drawn from every
// non-reserved code including the two off-map ones; a river on some tiles.
void random_terrain(std::mt19937& gen, TileWord main, unsigned density) {
  static constexpr TileWord others[] = {OCEAN, COAST, GRASSLAND, DESERT, PRAIRIE, TUNDRA, GLACIER,
                                        TERRAIN_7, FOREST, HILLS, MOUNTAINS, 14, 15};
  std::uniform_int_distribution<unsigned> percent(0, 99), pick(0, std::size(others) - 1);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    const TileWord terrain = percent(gen) < density ? main : others[pick(gen)];
    world[t] = terrain | (percent(gen) < 10 ? RIVER : 0);
  }
}

struct mask_case {
  TileWord main;
  TtlMask mask;
};
const mask_case masks[] = {{DESERT, TTL_DESERT},
                           {MOUNTAINS, TTL_MOUNTAINS},
                           {GLACIER, TTL_GLACIER | TTL_MOUNTAINS},
                           {DESERT, TTL_DESERT | TTL_OFF_MAP},
                           {OCEAN, TTL_RIVER | TTL_OCEAN | TTL_COAST}};

// Every grid of the speed tests and a few more around the smallest that the
// grid-wide forms take, each with every mask and four densities; `check`
// gets the trace and whether the grid is too small for the grid-wide form.
template <class Check>
void for_each_random_grid(std::uint32_t min_width, std::uint32_t min_height, Check check) {
  std::vector<grid_size> grids = speed_grids;
  grids.insert(grids.end(), {{3, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 12}, {64, 9}, {65, 10}});
  std::mt19937 gen(2026);
  for (const grid_size& g : grids)
    for (const mask_case& m : masks)
      for (unsigned density : {100u, 97u, 85u, 50u}) {
        SCOPED_TRACE(::testing::Message() << g.width << "x" << g.height << " mask " << m.mask << " density "
                                          << density);
        fresh_grid(g.width, g.height, 1);
        random_terrain(gen, m.main, density);
        check(m.mask, density, g.width < min_width || g.height < min_height);
      }
}

TEST(GridCounts, SolidCityAreasMatchTheCountOfEveryTile) {
  std::vector<std::uint8_t> solid;
  for_each_random_grid(5, 7, [&](TtlMask mask, unsigned density, bool tiny) {
    ASSERT_EQ(find_solid_city_areas(mask, solid), !tiny);
    if (tiny) return;
    ASSERT_EQ(solid.size(), total_no_of_tiles);
    unsigned found = 0;
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      ASSERT_EQ(solid[t], count_city_tiles(t, mask) == 20 ? 1 : 0) << "tile " << t;
      found += solid[t];
    }
    if (density == 100 && (mask & TTL_OFF_MAP)) {
      EXPECT_EQ(found, total_no_of_tiles);
    }
  });
}

TEST(GridCounts, NeighbourCountsMatchTheCountOfEveryTile) {
  std::vector<std::uint8_t> counts;
  for_each_random_grid(3, 5, [&](TtlMask mask, unsigned, bool tiny) {
    ASSERT_EQ(count_neighbour_kinds(mask, counts), !tiny);
    if (tiny) return;
    ASSERT_EQ(counts.size(), total_no_of_tiles);
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      ASSERT_EQ(counts[t], count_neighborhood_tiles(t, mask)) << "tile " << t;
  });
}

TEST(GridCounts, AdjacentCountsMatchTheCountOfEveryTile) {
  std::vector<std::uint8_t> counts;
  for_each_random_grid(3, 5, [&](TtlMask mask, unsigned, bool tiny) {
    ASSERT_EQ(count_adjacent_kinds(mask, counts), !tiny);
    if (tiny) return;
    ASSERT_EQ(counts.size(), total_no_of_tiles);
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      ASSERT_EQ(counts[t], count_adjacent_tiles(t, mask)) << "tile " << t;
  });
}

// One reserved code anywhere, even where no city area of a solid tile
// reaches, leaves the whole count to the caller.
TEST(GridCounts, AReservedCodeLeavesTheCountToTheCaller) {
  for (TileWord reserved : {TileWord{8}, TileWord{12}, TileWord{13}}) {
    for (LocCode at : {0u, 1234u, 100u * 96u - 1u}) {
      fresh_grid(100, 96, 1);
      for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = DESERT;
      world[at] = reserved | RIVER;
      std::vector<std::uint8_t> out;
      EXPECT_FALSE(find_solid_city_areas(TTL_DESERT, out)) << reserved << " at " << at;
      EXPECT_FALSE(count_neighbour_kinds(TTL_DESERT, out)) << reserved << " at " << at;
      EXPECT_FALSE(count_adjacent_kinds(TTL_DESERT, out)) << reserved << " at " << at;
    }
  }
}

}  // namespace
}  // namespace landloom::test
