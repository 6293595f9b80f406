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

// The seven row pieces of a city area by the parity of the tile's row: row
// offset, first column from the tile's, and length.  The piece in the tile's
// own row also covers the tile.
struct row_piece {
  std::int32_t dy, dx, length;
};
constexpr row_piece PIECES[2][7] = {
    {{-3, -1, 2}, {-2, -1, 3}, {-1, -2, 4}, {0, -1, 3}, {1, -2, 4}, {2, -1, 3}, {3, -1, 2}},
    {{-3, 0, 2}, {-2, -1, 3}, {-1, -1, 4}, {0, -1, 3}, {1, -1, 4}, {2, -1, 3}, {3, 0, 2}},
};

// Whether coast land lies in the city area of the tile at column x, row y,
// from the running count `before` (coast land below each code), for a grid
// at least five tiles wide.
bool land_in_cut_pieces(const std::uint32_t* before, std::uint32_t x, std::uint32_t y) {
  const std::int32_t width = static_cast<std::int32_t>(LX), height = static_cast<std::int32_t>(LY);
  for (const row_piece& piece : PIECES[y & 1]) {
    const std::int32_t row = static_cast<std::int32_t>(y) + piece.dy;
    if (row < 0 || row >= height) continue;
    const std::uint32_t* const line = before + static_cast<std::size_t>(row) * LX;
    const std::int32_t first = static_cast<std::int32_t>(x) + piece.dx, end = first + piece.length;
    const auto land = [line](std::int32_t from, std::int32_t to) { return line[to] != line[from]; };
    if (first < 0) {
      if (land(first + width, width) || land(0, end)) return true;
    } else if (end > width) {
      if (land(first, width) || land(0, end - width)) return true;
    } else if (land(first, end)) {
      return true;
    }
  }
  return false;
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
// coast land over the location codes.  Near a pole the pieces beyond it are
// left out, and at the seam a piece is taken in two.  A grid holding a
// reserved terrain code, or too small for that, is counted tile by tile
// throughout, so the count stops the run where it always did.
// Literal form: Coast.OceanAndCoastMatchTheTileByTileCountOnRandomGrids (tests/shapes).
void set_ocean_and_coast() {
  const std::uint32_t tiles = total_no_of_tiles, width = LX;
  std::vector<std::uint32_t> before(static_cast<std::size_t>(tiles) + 1, 0);  // coast land below each code
  bool plain = width < 5 || LY < 7;
  for (LocCode t = 0; t < tiles && !plain; ++t) {
    const TtlMask ttl = TTL_OF_TERRAIN[world[t] & TERRAIN_MASK];
    if (ttl == 0) plain = true;  // a reserved code
    before[t + 1] = before[t] + ((ttl & TTL_COAST_LAND) != 0 ? 1u : 0u);
  }
  // Row by row, column by column: location order, with the row known.
  const std::uint32_t height = LY;
  for (std::uint32_t y = 0; y < height; ++y) {
    const bool inner_row = y >= 3 && y + 3 < height;
    const std::ptrdiff_t w = width, p = y & 1;
    for (std::uint32_t x = 0; x < width; ++x) {
      const LocCode code = y * width + x;
      if (plain) {
        if (!is_in_TTL(code, TTL_WATER)) continue;
        world[code] = count_city_tiles(code, TTL_COAST_LAND) != 0 ? COAST : OCEAN;
        continue;
      }
      if (!inner_row || x < 2 || x + 2 >= width) {
        // At the seam or a pole: the same pieces, those of rows beyond the
        // poles left out (nothing there is land) and those the seam cuts
        // taken in two; a grid at least five tiles wide is cut once at most.
        if ((TTL_OF_TERRAIN[world[code] & TERRAIN_MASK] & TTL_WATER) == 0) continue;
        world[code] = land_in_cut_pieces(before.data(), x, y) ? COAST : OCEAN;
        continue;
      }
      if ((TTL_OF_TERRAIN[world[code] & TERRAIN_MASK] & TTL_WATER) == 0) continue;
      // The pieces start where city-area entries 0, 2, 5, 9, 11, 15 and 18
      // lie; rows y - 3, y - 1, y + 1 and y + 3 are half a tile further east
      // on odd rows.  All seven are read (no early way out, which the shore
      // would make a guess the processor often gets wrong).
      const std::uint32_t* at = before.data() + code;
      auto land_in = [at](std::ptrdiff_t from, std::ptrdiff_t length) { return at[from + length] != at[from]; };
      const bool coast = land_in(-3 * w + p - 1, 2) | land_in(-2 * w - 1, 3) | land_in(-w + p - 2, 4) |
                         land_in(-1, 3) | land_in(w + p - 2, 4) | land_in(2 * w - 1, 3) | land_in(3 * w + p - 1, 2);
      world[code] = coast ? COAST : OCEAN;
    }
  }
}

}  // namespace landloom
