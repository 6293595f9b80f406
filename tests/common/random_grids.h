// Random grids and grid sizes for holding the grid-wide fast forms (the
// growth candidates, the grid counts) to the literal forms of
// common/literal_reference.h.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/literal_reference.h"
#include "common/test_support.h"
#include "support/random.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom::test {

// Each scratch bit set with probability `density` percent in the bits of
// `bits`; land terrain on about a third of the tiles, OCEAN elsewhere.
inline void random_grid(std::mt19937& gen, std::uint8_t bits, unsigned density) {
  std::uniform_int_distribution<unsigned> percent(0, 99), terrain(2, 11);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    std::uint8_t f = 0;
    for (unsigned b = 0; b < 8; ++b)
      if ((bits >> b & 1) && percent(gen) < density) f = static_cast<std::uint8_t>(f | (1u << b));
    world_flags[t] = f;
    const TileWord land = terrain(gen);
    world[t] = percent(gen) < 33 && land != 8 ? land : OCEAN;
  }
}

struct grid_size {
  std::uint32_t width, height;
};

inline std::string grid_name(const grid_size& g) { return std::to_string(g.width) + "x" + std::to_string(g.height); }

// Grids with one or two columns (the wrap meets itself), odd and even
// heights, and the largest grid of the size table.
inline const std::vector<grid_size> speed_grids = {{1, 1}, {1, 7}, {2, 5},  {3, 4},   {5, 9},
                                                   {8, 2}, {30, 46}, {41, 33}, {100, 96}};

}  // namespace landloom::test
