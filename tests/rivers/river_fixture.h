// Shared set-up of the river tests: hand-made grids with the river arrays in
// place, random grids of lakes and sea, and running a procedure that ends the
// run in a death-test child inside a scratch directory.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// Small deterministic generator for building test grids (kept apart from the
// program's generator so that building a grid consumes none of its draws).
struct grid_rng {
  std::uint32_t state;
  std::uint32_t next(std::uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % bound;
  }
};

// Land of mixed terrain with round lakes and seas dropped on it; `blots`
// water discs of radius up to `max_radius` (hundredths of an edge step).
inline void random_lake_grid(std::uint32_t width, std::uint32_t height, std::uint32_t grid_seed, unsigned blots,
                             unsigned max_radius) {
  static constexpr TileWord LAND[] = {GRASSLAND, DESERT, PRAIRIE, TUNDRA, GLACIER, TERRAIN_7, FOREST, HILLS, MOUNTAINS};
  grid_rng rng{grid_seed};
  world_reset_for_test(width, height);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = LAND[rng.next(9)];
  for (unsigned b = 0; b < blots; ++b) {
    const LocCode centre = rng.next(total_no_of_tiles);
    const unsigned radius = rng.next(max_radius + 1);
    const TileWord water = rng.next(2) ? OCEAN : COAST;
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      if (dist_tile_to_tile(t, centre) <= radius) world[t] = water;
  }
}

// Runs `body` in a death-test child inside `dir`, with the run log in
// dir/landloom.log and standard output in dir/stdout.txt.
template <class Fn>
void run_in_scratch_dir(const std::string& dir, Fn&& body) {
  if (chdir(dir.c_str()) != 0) _exit(90);
  log_fp = std::fopen("landloom.log", "w");
  if (!log_fp || !std::freopen("stdout.txt", "w", stdout)) _exit(91);
  body();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace landloom::test
