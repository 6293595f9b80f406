// Coast finishing: single land tiles left alone in the ocean go back to
// OCEAN, and every water tile becomes COAST when land other than glacier lies
// in its city area, OCEAN otherwise.
#include "shapes/coast.h"

#include <cstdio>
#include <vector>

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
// unassigned tiles are no company.  The first company found settles it.
bool is_alone(LocCode code) {
  const LocCode* const nb = neighbour_table() + 8 * std::size_t{code};
  for (int i = 0; i < 8; ++i) {
    if (!on_grid(nb[i])) continue;
    const TileWord t = terrain_of(world[nb[i]]);
    if (t >= 1 && t <= 13) return false;
  }
  return true;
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
//
// Water stays water, so no tile's verdict changes another's.  A city area
// well inside the grid is seven row pieces of 2, 3, 4, 3, 4, 3 and 2 side by
// side tiles (the piece in the tile's own row also covers the tile, which is
// water), so the land in it is seven differences of a running count of
// coast land over the location codes.  Tiles near an edge are counted one by
// one; a grid holding a reserved terrain code is counted tile by tile
// throughout, so the count stops the run where it always did.
void set_ocean_and_coast() {
  const std::uint32_t tiles = total_no_of_tiles, width = LX;
  std::vector<std::uint32_t> before(static_cast<std::size_t>(tiles) + 1, 0);  // coast land below each code
  bool plain = width < 5 || LY < 7;
  for (LocCode t = 0; t < tiles && !plain; ++t) {
    const TtlMask ttl = TTL_OF_TERRAIN[world[t] & TERRAIN_MASK];
    if (ttl == 0) plain = true;  // a reserved code
    before[t + 1] = before[t] + ((ttl & TTL_COAST_LAND) != 0 ? 1u : 0u);
  }
  for (LocCode code = 0; code < tiles; ++code) {
    if (plain || !city_area_inside(code)) {
      if (!is_in_TTL(code, TTL_WATER)) continue;
      world[code] = count_city_tiles(code, TTL_COAST_LAND) != 0 ? COAST : OCEAN;
      continue;
    }
    if ((TTL_OF_TERRAIN[world[code] & TERRAIN_MASK] & TTL_WATER) == 0) continue;
    // Entries 0, 2, 5, 9, 11, 15 and 18 start the pieces.
    const std::int32_t* off = city_offset_table((code / width) & 1);
    const std::uint32_t* at = before.data() + code;
    auto land_in = [at, off](int entry, std::int32_t length) { return at[off[entry] + length] != at[off[entry]]; };
    const bool coast = land_in(0, 2) || land_in(2, 3) || land_in(5, 4) || land_in(9, 3) || land_in(11, 4) ||
                       land_in(15, 3) || land_in(18, 2);
    world[code] = coast ? COAST : OCEAN;
  }
}

}  // namespace landloom
