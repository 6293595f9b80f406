// Coast finishing: single land tiles left alone in the ocean go back to
// OCEAN, and every water tile becomes COAST when land other than glacier lies
// in its city area, OCEAN otherwise.
#include "shapes/coast.h"

#include <cstdio>

#include "support/run_log.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {

namespace {

constexpr TileWord BARE_GLACIER = GLACIER;
// Land other than glacier: the land whose waters count as coast.
constexpr TtlMask TTL_COAST_LAND = TTL_GRASSLAND | TTL_DESERT | TTL_PRAIRIE | TTL_TUNDRA | TTL_TERRAIN_7 |
                                   TTL_FOREST | TTL_HILLS | TTL_MOUNTAINS;
static_assert(TTL_COAST_LAND == 0x0EBC);

// True when no neighbour on the grid is coast or land; bare ocean and
// unassigned tiles are no company.
bool is_alone(LocCode code) {
  bool alone = true;
  for_each_neighbour(code, [&](LocCode, TileWord word) {
    TileWord t = terrain_of(word);
    if (t >= 1 && t <= 13) alone = false;
  });
  return alone;
}

}  // namespace

// Turns every land tile without land or coast around it into bare ocean; a
// bare glacier word is kept.  Removing a tile never leaves another one alone,
// so one pass suffices.
void eliminate_one_tile_islands() {
  std::uint32_t count = 0;
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    if (!is_land_tile(code) || world[code] == BARE_GLACIER) continue;
    if (!is_alone(code)) continue;
    world[code] = OCEAN;
    ++count;
  }
  std::fprintf(log_fp, "Eliminated one-tile islands: %lu\n", static_cast<unsigned long>(count));
}

// Decides deep or shallow for every water tile; the whole word is replaced,
// so river and bonus bits on water are dropped.
void set_ocean_and_coast() {
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    if (!is_in_TTL(code, TTL_WATER)) continue;
    world[code] = count_city_tiles(code, TTL_COAST_LAND) != 0 ? COAST : OCEAN;
  }
}

}  // namespace landloom
