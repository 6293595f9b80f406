// Literal pattern draw and radius tag as the grid-wide procedures define
// them (count every match, draw, walk to the k-th; measure every tile of the
// grid), and random grids, for checking the growth candidates of
// The_big_river and Great_Plains against them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "support/random.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom::test {

inline LocCode literal_draw_on_flag_pattern_match(std::uint8_t mask, std::uint8_t value) {
  std::uint16_t count = 0;
  for (LocCode code = 0; code < total_no_of_tiles; ++code)
    if ((world_flags[code] & mask) == value) ++count;
  if (count == 0) return NO_TILE;
  std::uint16_t k = random_draw_range(1, count);
  for (LocCode code = 0; code < total_no_of_tiles; ++code)
    if ((world_flags[code] & mask) == value && --k == 0) return code;
  ADD_FAILURE() << "k-th match not found";
  return NO_TILE;
}

inline void literal_tag_inside_radius(LocCode centre, Distance radius, std::uint8_t tag) {
  for (LocCode code = 0; code < total_no_of_tiles; ++code)
    if (dist_tile_to_tile(code, centre) <= radius) world_flags[code] = static_cast<std::uint8_t>(world_flags[code] | tag);
}

inline void literal_tag_neighborhood_tiles(LocCode centre, std::uint8_t tag) {
  world_flags[centre] = static_cast<std::uint8_t>(world_flags[centre] | tag);
  neighborhood_record nb;
  set_neighborhood_tiles(centre, &nb);
  for (LocCode loc : nb.loc)
    if (loc < total_no_of_tiles) world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | tag);
}

// Tile words, scratch bytes and generator state, to run the fast and the
// literal procedure from the same start and compare where they end.
struct grid_state {
  std::vector<TileWord> words;
  std::vector<std::uint8_t> flags;
  std::uint32_t random;

  static grid_state take() {
    return {std::vector<TileWord>(world, world + total_no_of_tiles),
            std::vector<std::uint8_t>(world_flags, world_flags + total_no_of_tiles), random_state_for_test()};
  }
  void put() const {
    std::copy(words.begin(), words.end(), world);
    std::copy(flags.begin(), flags.end(), world_flags);
    random_set_state_for_test(random);
  }
  bool operator==(const grid_state&) const = default;
};

// Index of the first differing tile, for the failure message.
inline std::string first_difference(const grid_state& a, const grid_state& b) {
  for (size_t i = 0; i < a.flags.size(); ++i)
    if (a.flags[i] != b.flags[i] || a.words[i] != b.words[i])
      return "tile " + std::to_string(i) + ": flags " + std::to_string(a.flags[i]) + " vs " +
             std::to_string(b.flags[i]) + ", word " + std::to_string(a.words[i]) + " vs " + std::to_string(b.words[i]);
  return a.random == b.random ? "none" : "random state";
}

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
