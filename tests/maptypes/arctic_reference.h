// The harbour-city choice of the Arctic map type as first written: every
// trial site and the final site run set_ocean_and_coast and
// set_bonus_resources over the whole map.  The tests hold the fast version
// to it.
#pragma once
#include "positions/rating.h"
#include "positions/resources.h"
#include "shapes/coast.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom::test {

inline LocCode set_harbor_city_literal(LocCode code, TileWord word) {
  std::uint16_t best = 0;
  LocCode site = NO_TILE;
  neighborhood_record nb;
  set_neighborhood_tiles(code, &nb);
  for (LocCode n : nb.loc) {
    if (!on_grid(n) || !is_land_tile(n)) continue;
    TileWord saved = world[n];
    world[n] = GRASSLAND;
    set_ocean_and_coast();
    set_bonus_resources();
    std::uint16_t rating = rate_1st_pos(n);
    if (rating > best) {
      best = rating;
      site = n;
    }
    world[n] = saved;
  }
  if (best == 0) {
    set_ocean_and_coast();
    set_bonus_resources();
    return NO_TILE;
  }
  world[site] = word;
  set_ocean_and_coast();
  set_bonus_resources();
  return site;
}

}  // namespace landloom::test
