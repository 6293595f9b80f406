// The grid-wide solid city areas against counting the city area of every
// tile: the same tiles on random grids of every shape (the seam, the poles,
// grids a few tiles across), and the tile-by-tile count left to the caller
// where a reserved terrain code must stop the run or the grid is tiny.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/test_support.h"
#include "maptypes/growth_reference.h"
#include "maptypes/solid_city_areas.h"
#include "world/flags.h"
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

TEST(SolidCityAreas, MatchesTheCountOfEveryTile) {
  struct mask_case {
    TileWord main;
    TtlMask mask;
  };
  const mask_case masks[] = {{DESERT, TTL_DESERT},
                             {MOUNTAINS, TTL_MOUNTAINS},
                             {GLACIER, TTL_GLACIER | TTL_MOUNTAINS},
                             {DESERT, TTL_DESERT | TTL_OFF_MAP},
                             {OCEAN, TTL_RIVER | TTL_OCEAN}};
  std::vector<grid_size> grids = speed_grids;
  grids.insert(grids.end(), {{5, 7}, {6, 8}, {7, 12}, {64, 9}, {65, 10}});
  std::mt19937 gen(2026);
  std::vector<std::uint8_t> solid;
  for (const grid_size& g : grids)
    for (const mask_case& m : masks)
      for (unsigned density : {100u, 97u, 85u}) {
        SCOPED_TRACE(grid_name(g) + " mask " + std::to_string(m.mask) + " density " + std::to_string(density));
        fresh_grid(g.width, g.height, 1);
        random_terrain(gen, m.main, density);
        const bool tiny = g.width < 5 || g.height < 7;
        ASSERT_EQ(find_solid_city_areas(m.mask, solid), !tiny);
        if (tiny) continue;
        ASSERT_EQ(solid.size(), total_no_of_tiles);
        unsigned found = 0;
        for (LocCode t = 0; t < total_no_of_tiles; ++t) {
          ASSERT_EQ(solid[t], count_city_tiles(t, m.mask) == 20 ? 1 : 0) << "tile " << t;
          found += solid[t];
        }
        if (density == 100 && (m.mask & TTL_OFF_MAP)) {
          EXPECT_EQ(found, total_no_of_tiles);
        }
      }
}

// One reserved code anywhere, even where no city area of a solid tile
// reaches, leaves the whole count to the caller.
TEST(SolidCityAreas, AReservedCodeLeavesTheCountToTheCaller) {
  for (TileWord reserved : {TileWord{8}, TileWord{12}, TileWord{13}}) {
    for (LocCode at : {0u, 1234u, 100u * 96u - 1u}) {
      fresh_grid(100, 96, 1);
      for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = DESERT;
      world[at] = reserved | RIVER;
      std::vector<std::uint8_t> solid;
      EXPECT_FALSE(find_solid_city_areas(TTL_DESERT, solid)) << reserved << " at " << at;
    }
  }
}

}  // namespace
}  // namespace landloom::test
