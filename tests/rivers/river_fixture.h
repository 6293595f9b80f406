// Shared set-up of the river tests: hand-made grids with the river arrays in
// place, random grids of lakes and sea, and running a procedure that ends the
// run in a death-test child inside a scratch directory.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/literal_reference.h"
#include "common/sandbox.h"
#include "common/test_support.h"
#include "rivers/river_internals.h"
#include "support/run_log.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom::test {

// A fresh grid of one terrain with river arrays (elevation `elevation`, no water
// on it, no erosion).
inline void river_grid(std::uint32_t width, std::uint32_t height, TileWord terrain, std::uint16_t elevation = 1000,
                       std::uint16_t seed = 1) {
  fresh_grid(width, height, seed);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = terrain;
  take_river_arrays();
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    elev[t] = elevation;
    quantity[t] = 0;
    erosion[t] = 0;
  }
}

inline LocCode at(std::uint32_t x, std::uint32_t y) { return x + y * LX; }

inline LocCode neighbour(LocCode code, int index) {
  neighborhood_record nb;
  set_neighborhood_tiles(code, &nb);
  return nb.loc[index];
}

// Land of mixed terrain with round lakes and seas dropped on it; `blots`
// water discs of radius up to `max_radius` (hundredths of an edge step).
inline void random_lake_grid(std::uint32_t width, std::uint32_t height, std::uint32_t grid_seed, unsigned blots,
                             unsigned max_radius) {
  static constexpr TileWord LAND[] = {GRASSLAND, DESERT, PRAIRIE, TUNDRA, GLACIER, TERRAIN_7, FOREST, HILLS, MOUNTAINS};
  test_rng rng{grid_seed};
  world_reset_for_test(width, height);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = LAND[rng.below(9)];
  for (unsigned b = 0; b < blots; ++b) {
    const LocCode centre = rng.below(total_no_of_tiles);
    const unsigned radius = rng.below(max_radius + 1);
    const TileWord water = rng.below(2) ? OCEAN : COAST;
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      if (dist_tile_to_tile(t, centre) <= radius) world[t] = water;
  }
}


}  // namespace landloom::test
