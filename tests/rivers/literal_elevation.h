// The elevation of the river builder as first described, for the tests that
// hold the fast one to it: the working bit on the water, one group distance
// per land tile, one pull per pair of water and land tile, and the random
// bumps walked tile by tile through the neighbour and city lists.
#pragma once
#include <cstdint>

#include "rivers/river_internals.h"
#include "support/random.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom::test {

inline bool literal_is_water(LocCode c) { return is_in_TTL(c, TTL_WATER) != 0; }

inline void literal_generate_elevation() {
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (literal_is_water(t))
      world_flags[t] = static_cast<std::uint8_t>(world_flags[t] | 0x10);
    else
      world_flags[t] = static_cast<std::uint8_t>(world_flags[t] & ~0x10);
  }
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    elev[t] = literal_is_water(t) ? 0 : static_cast<std::uint16_t>(50000 + dist_tile_to_group(t, 0x10, 0x10) / 10);
  for (LocCode w = 0; w < total_no_of_tiles; ++w) {
    if (!literal_is_water(w)) continue;
    for (LocCode k = 0; k < total_no_of_tiles; ++k) {
      if (literal_is_water(k)) continue;
      unsigned s = dist_tile_to_tile(w, k) / 100;
      if (s < 1) s = 1;
      elev[k] = static_cast<std::uint16_t>(elev[k] - 30 / s);
    }
  }
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (literal_is_water(t)) {
      elev[t] = 0;
      continue;
    }
    const std::uint16_t r = random_draw_range(0, 10);
    elev[t] = static_cast<std::uint16_t>(elev[t] + 3 * r);
    neighborhood_record nb;
    set_neighborhood_tiles(t, &nb);
    for (int i = 0; i < 8; ++i)
      if (nb.loc[i] < total_no_of_tiles && is_land_tile(nb.loc[i]))
        elev[nb.loc[i]] = static_cast<std::uint16_t>(elev[nb.loc[i]] + r);
    city_record city;
    set_city_tiles(t, &city);
    for (int i = 0; i < 20; ++i)
      if (city.loc[i] < total_no_of_tiles && is_land_tile(city.loc[i]))
        elev[city.loc[i]] = static_cast<std::uint16_t>(elev[city.loc[i]] + r);
  }
}

}  // namespace landloom::test
