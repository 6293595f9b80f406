// Geometry of the grid.  Tiles are stored row by row, and every odd row sits
// half a tile east of the even rows, so the tiles form a lattice of diamonds.
// Positions are compared in the double-x coordinate X = 2x + (y mod 2) (half
// tiles) and rows y; the grid wraps east-west (X modulo 2 LX) but not
// north-south.  Tiles that share an edge are one half tile and one row apart
// (distance 100); N, E, S and W touch only at a corner (distance 150).  The
// distance of two tiles is 75 * max(|dX|, |dy|) + 25 * min(|dX|, |dy|), dX
// taken the short way round the wrap.
//
// Worked example on a grid 30 tiles wide: tile 95 is x 5, y 3 (X 11).  Its
// neighbours, clockwise from north, are
//     N 35, NE 66, E 96, SE 126, S 155, SW 125, W 94, NW 65
// (the odd entries NE, SE, SW, NW are the adjacent tiles).  Its city area,
// the 20 tiles 100 to 250 away, row by row from north to south:
//     5 6 | 34 35 36 | 64 65 66 67 | 94 96 | 124 125 126 127 | 154 155 156 | 185 186
// Tile 0 (X 0, y 0) is 75 * 11 + 25 * 3 = 900 away; so is tile 119 at the
// eastern end of row 3 (X 59): dX = 48 is more than half the width, so the
// way round the wrap, 60 - 48 = 12 half tiles, is taken.
//
// Rows above row 0 and below the last row do not exist: list entries that
// fall there carry the sentinels NORTH_OF_MAP and SOUTH_OF_MAP, as location
// code and as tile word, so that callers can skip them.
#include "world/geometry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "support/debug.h"
#include "support/process_exit.h"

namespace landloom {

namespace {

// Offset of a list entry in the double-x coordinate (half tiles) and in rows.
struct offset {
  int dX;
  int dy;
};

// The 20 city-area entries, rows from north to south, west to east in a row.
constexpr std::array<offset, 20> CITY_OFFSETS = {{
    {-1, -3}, {+1, -3},                        // row y - 3
    {-2, -2}, {0, -2}, {+2, -2},               // row y - 2
    {-3, -1}, {-1, -1}, {+1, -1}, {+3, -1},    // row y - 1
    {-2, 0}, {+2, 0},                          // row y
    {-3, +1}, {-1, +1}, {+1, +1}, {+3, +1},    // row y + 1
    {-2, +2}, {0, +2}, {+2, +2},               // row y + 2
    {-1, +3}, {+1, +3},                        // row y + 3
}};

static_assert(
    [] {
      constexpr int starts[8] = {0, 2, 5, 9, 11, 15, 18, 20};
      for (int r = 0; r < 7; ++r)
        for (int i = starts[r]; i < starts[r + 1]; ++i)
          if (CITY_OFFSETS[i].dy != r - 3) return false;
      return true;
    }(),
    "the city area lists its rows north to south");

// Column shift of each city-area entry by the parity p of the tile's row:
// entry (dX, dy) lands in column (X + dX - q) / 2 of its row, q the parity of
// that row and X = 2x + p, an exact halving, so the column is x plus
// (p + dX - q) / 2.
constexpr std::array<std::array<std::int8_t, 20>, 2> CITY_COLUMN_SHIFTS = [] {
  std::array<std::array<std::int8_t, 20>, 2> out{};
  for (int p = 0; p < 2; ++p)
    for (std::size_t i = 0; i < CITY_OFFSETS.size(); ++i) {
      const int q = (p + CITY_OFFSETS[i].dy) & 1;
      out[p][i] = static_cast<std::int8_t>((p + CITY_OFFSETS[i].dX - q) / 2);
    }
  return out;
}();

// Ends the process when a list routine is handed no record to fill.
[[noreturn]] void null_record(const char* name) {
  if (debug_trace_flag) {
    std::fprintf(stderr, "%s: ", name);
    std::fprintf(stderr, "using NULL\n");
  }
  process_exit(STATUS_BAD_LINE);
}

// The tile word of a list entry: the sentinel itself off the grid.
TileWord word_at(LocCode code) { return code >= total_no_of_tiles ? code : world[code]; }

// Double-x coordinate of a tile: odd rows sit half a tile further east.
std::int32_t double_x(LocCode code) {
  return static_cast<std::int32_t>(2 * (code % LX) + (code / LX) % 2);
}

// The eight neighbour location codes N, NE, E, SE, S, SW, W, NW of a tile,
// wrapping east-west and marking rows beyond the poles with the sentinels.
void neighbour_locs(LocCode code, std::array<LocCode, 8>& loc) {
  const LocCode x = code % LX, y = code / LX;
  if (y % 2 == 0) {
    loc = {code - LX2, code - LX, code + 1, code + LX, code + LX2, code + LX - 1, code - 1, code - LX - 1};
  } else {
    loc = {code - LX2, code - LX + 1, code + 1, code + LX + 1, code + LX2, code + LX, code - 1, code - LX};
  }
  if (x == 0) {
    loc[NB_W] = code + LX - 1;
    if (y % 2 == 0) {
      loc[NB_NW] = code - 1;
      loc[NB_SW] = code + LX2 - 1;
    }
  }
  if (x == LX - 1) {
    loc[NB_E] = code - LX + 1;
    if (y % 2 == 1) {
      loc[NB_NE] = code - LX2 + 1;
      loc[NB_SE] = code + 1;
    }
  }
  if (code < LX2) loc[NB_N] = NORTH_OF_MAP;
  if (code < LX) loc[NB_NE] = loc[NB_NW] = NORTH_OF_MAP;
  if (code >= (LY - 2) * LX) loc[NB_S] = SOUTH_OF_MAP;
  if (code >= (LY - 1) * LX) loc[NB_SE] = loc[NB_SW] = SOUTH_OF_MAP;
}

}  // namespace

// Fills the eight neighbours N, NE, E, SE, S, SW, W, NW of a tile, wrapping
// east-west and marking rows beyond the poles with the sentinels.  A tile on
// the grid takes its list from the neighbour table.
neighborhood_record* set_neighborhood_tiles(LocCode code, neighborhood_record* record) {
  if (!record) null_record("set_neighborhood_tiles");
  auto& loc = record->loc;
  if (code < total_no_of_tiles) {
    const LocCode* from = neighbour_table() + 8 * std::size_t{code};
    for (int i = 0; i < 8; ++i) loc[i] = from[i];
  } else {
    neighbour_locs(code, loc);
  }
  for (int i = 0; i < 8; ++i) record->tile[i] = word_at(loc[i]);
  return record;
}

// Offsets of the city-area entries from a tile whose area lies inside the
// grid.  Entry (dX, dy) lands in column (X + dX - row parity) / 2 of row
// y + dy, an exact halving, so the column moves by (p + dX - q) / 2 with p and
// q the parities of the two rows.
void city_offsets(std::uint32_t row_parity, std::int32_t offsets[20]) {
  const std::int32_t p = static_cast<std::int32_t>(row_parity & 1), width = static_cast<std::int32_t>(LX);
  for (std::size_t i = 0; i < CITY_OFFSETS.size(); ++i) {
    const std::int32_t q = (p + CITY_OFFSETS[i].dy) & 1;
    offsets[i] = (p + CITY_OFFSETS[i].dX - q) / 2 + CITY_OFFSETS[i].dy * width;
  }
}

namespace {

// Neighbour table of the grid size it was made for; `capacity` entries are
// held (left uninitialised until the table is made).
struct neighbour_cache {
  std::uint32_t width = 0, height = 0;
  std::size_t capacity = 0;
  std::unique_ptr<LocCode[]> locs;
};
neighbour_cache neighbours;

// City offsets for both row parities, for the grid width they were made for.
struct city_offset_cache {
  std::uint32_t width = 0;
  std::int32_t offsets[2][20];
};
city_offset_cache city_deltas;

}  // namespace

// Literal form: LiteralReference.CityListsAndCountsAreTheSame (tests/world).
const std::int32_t* city_offset_table(std::uint32_t row_parity) {
  if (city_deltas.width != LX) {
    city_offsets(0, city_deltas.offsets[0]);
    city_offsets(1, city_deltas.offsets[1]);
    city_deltas.width = LX;
  }
  return city_deltas.offsets[row_parity & 1];
}

namespace geometry_detail {

neighbour_key neighbour_table_key;

// Tiles away from the poles and the seam take the fixed offsets of their
// row's parity; the first and last tile of a row and the two rows at each
// pole take neighbour_locs.
// Literal form: LiteralReference.CityListsAndCountsAreTheSame (tests/world).
const LocCode* make_neighbour_table() {
  const std::size_t entries = 8 * std::size_t{total_no_of_tiles};
  if (neighbours.capacity < entries) {
    neighbours.locs.reset(new LocCode[entries]);
    neighbours.capacity = entries;
  }
  LocCode* const table = neighbours.locs.get();
  const auto from_locs = [table](LocCode code) {
    std::array<LocCode, 8> loc;
    neighbour_locs(code, loc);
    for (int i = 0; i < 8; ++i) table[8 * std::size_t{code} + i] = loc[i];
  };
  const LocCode even[8] = {0u - LX2, 0u - LX, 1, LX, LX2, LX - 1, 0u - 1, 0u - LX - 1};
  const LocCode odd[8] = {0u - LX2, 0u - LX + 1, 1, LX + 1, LX2, LX, 0u - 1, 0u - LX};
  LocCode code = 0;
  for (LocCode y = 0; y < LY && code + LX <= total_no_of_tiles; ++y) {
    const LocCode row_end = code + LX;
    if (y < 2 || y + 2 >= LY || LX < 3) {
      for (; code < row_end; ++code) from_locs(code);
      continue;
    }
    const LocCode* const delta = y % 2 == 0 ? even : odd;
    from_locs(code++);
    for (; code + 1 < row_end; ++code) {
      LocCode* const entry = table + 8 * std::size_t{code};
      for (int i = 0; i < 8; ++i) entry[i] = code + delta[i];
    }
    from_locs(code++);
  }
  for (; code < total_no_of_tiles; ++code) from_locs(code);
  neighbours.width = LX;
  neighbours.height = LY;
  neighbour_table_key = {LX, LY, total_no_of_tiles, table};
  return neighbour_table_key.locs;
}

tile_row_key tile_row_table_key;

// One byte per tile, row by row: the row's parity, and whether the tile's
// city area lies inside the grid.
// Literal form: LiteralReference.CityListsAndCountsAreTheSame (tests/world).
const std::uint8_t* make_tile_row_table() {
  static std::unique_ptr<std::uint8_t[]> rows;
  static std::size_t capacity = 0;
  if (capacity < total_no_of_tiles) {
    rows.reset(new std::uint8_t[total_no_of_tiles]);
    capacity = total_no_of_tiles;
  }
  for (std::uint32_t y = 0, code = 0; y < LY; ++y)
    for (std::uint32_t x = 0; x < LX; ++x, ++code) {
      const bool inside = y >= 3 && y + 3 < LY && x >= 2 && x + 2 < LX;
      rows[code] = static_cast<std::uint8_t>((y & 1) | (inside ? AREA_INSIDE : 0));
    }
  tile_row_table_key = {LX, LY, total_no_of_tiles, rows.get()};
  return tile_row_table_key.rows;
}

}  // namespace geometry_detail

// Fills the 20 tiles of the city area around a tile (distance 100 to 250),
// wrapping east-west; rows beyond the poles give the sentinels.
city_record* set_city_tiles(LocCode code, city_record* record) {
  if (!record) null_record("set_city_tiles");
  const std::uint8_t row = code < total_no_of_tiles ? tile_row_table()[code] : 0;
  if (row & AREA_INSIDE) {
    // Well inside the grid: fixed offsets, no seam, no pole.  The words are
    // the seven row runs of the area (2, 3, 4, the two beside the tile, 4, 3,
    // 2 tiles; the runs of rows y - 3, y - 1, y + 1 and y + 3 half a tile
    // further east on odd rows), copied run by run.
    const std::uint32_t p = row & ROW_ODD;
    const std::int32_t* deltas = city_offset_table(p);
    for (int i = 0; i < 20; ++i) record->loc[i] = static_cast<LocCode>(static_cast<std::int32_t>(code) + deltas[i]);
    const TileWord* const at = world + code;
    const std::ptrdiff_t w = LX, shift = p;
    TileWord* const tile = record->tile.data();
    std::memcpy(tile + 0, at - 3 * w + shift - 1, 2 * sizeof(TileWord));
    std::memcpy(tile + 2, at - 2 * w - 1, 3 * sizeof(TileWord));
    std::memcpy(tile + 5, at - w + shift - 2, 4 * sizeof(TileWord));
    tile[9] = at[-1];
    tile[10] = at[1];
    std::memcpy(tile + 11, at + w + shift - 2, 4 * sizeof(TileWord));
    std::memcpy(tile + 15, at + 2 * w - 1, 3 * sizeof(TileWord));
    std::memcpy(tile + 18, at + 3 * w + shift - 1, 2 * sizeof(TileWord));
    return record;
  }
  city_locs(code, record->loc.data());
  for (int i = 0; i < 20; ++i) record->tile[i] = word_at(record->loc[i]);
  return record;
}

// The city list of any tile: each entry's row, and its column as the tile's
// column moved by the entry's shift for the row parity (the shift of
// city_offsets), taken once round the seam; rows beyond the poles give the
// sentinels.
void city_locs(LocCode code, LocCode locs[20]) {
  const std::uint32_t row_of_code = code / LX;
  const std::int32_t y = static_cast<std::int32_t>(row_of_code);
  const std::int32_t x = static_cast<std::int32_t>(code % LX);
  const std::int32_t width = static_cast<std::int32_t>(LX), last_row = static_cast<std::int32_t>(LY) - 1;
  const std::array<std::int8_t, 20>& shift = CITY_COLUMN_SHIFTS[row_of_code & 1];
  // One row's entries, from list place `first` on, `count` of them.
  const auto row_entries = [&](int dy, int first, int count) {
    const std::int32_t row = y + dy;
    if (row < 0 || row > last_row) {
      const LocCode sentinel = row < 0 ? NORTH_OF_MAP : SOUTH_OF_MAP;
      for (int i = first; i < first + count; ++i) locs[i] = sentinel;
      return;
    }
    const std::int32_t base = row * width;
    for (int i = first; i < first + count; ++i) {
      std::int32_t column = x + shift[i];
      if (column < 0) column += width;
      if (column >= width) column -= width;
      locs[i] = static_cast<LocCode>(column + base);
    }
  };
  row_entries(-3, 0, 2);
  row_entries(-2, 2, 3);
  row_entries(-1, 5, 4);
  row_entries(0, 9, 2);
  row_entries(1, 11, 4);
  row_entries(2, 15, 3);
  row_entries(3, 18, 2);
}

// Distance of two tiles in hundredths of an edge step: 75 per step along the
// longer axis and 25 per step along the shorter, the shorter way round.
Distance dist_tile_to_tile(LocCode a, LocCode b) {
  const std::int32_t ya = static_cast<std::int32_t>(a / LX), yb = static_cast<std::int32_t>(b / LX);
  const std::int32_t dy = ya > yb ? ya - yb : yb - ya;
  const std::int32_t Xa = double_x(a), Xb = double_x(b);
  const std::int32_t dX = Xa > Xb ? Xa - Xb : Xb - Xa;
  return static_cast<Distance>(distance_of_offset(shorter_way_round(static_cast<std::uint32_t>(dX), LX),
                                                  static_cast<std::uint32_t>(dy)));
}

// Distance from a tile to the nearest tile matching a flag pattern, 0x7FFF
// when none matches.  The last tile of the grid is never examined.  Rows are
// searched outwards from the tile's own row and the search stops once a row
// lies too far to beat the best so far (a tile dy rows away is at least
// 75 * dy away), which finds the same smallest distance as a whole-grid scan.
// Literal form: LiteralReference.GroupDistancesAreTheSame (tests/world).
Distance dist_tile_to_group(LocCode code, std::uint8_t mask, std::uint8_t value) {
  Distance best = 0x7FFF;
  const LocCode last = total_no_of_tiles - 1;
  if (code >= total_no_of_tiles) {
    // Off the grid: no row to start from, so every tile is measured.
    for (LocCode i = 0; i + 1 < total_no_of_tiles; ++i)
      if ((world_flags[i] & mask) == value) {
        const Distance d = dist_tile_to_tile(i, code);
        if (d < best) best = d;
      }
    return best;
  }
  const std::uint32_t y = code / LX;
  for (std::uint32_t dy = 0; dy < LY && LONG_AXIS_STEP * dy < best; ++dy) {
    for (int side = 0; side < (dy == 0 ? 1 : 2); ++side) {
      if (side == 0 ? dy > y : y + dy >= LY) continue;
      const std::uint32_t row = side == 0 ? y - dy : y + dy;
      for (LocCode i = row * LX; i < (row + 1) * LX; ++i) {
        if (i == last || (world_flags[i] & mask) != value) continue;
        const Distance d = dist_tile_to_tile(i, code);
        if (d < best) best = d;
      }
    }
  }
  return best;
}

// Compass bearing from tile a to tile b in whole degrees, 0 north, clockwise,
// taking the shorter way across the east-west wrap.
std::uint16_t direction_tile_to_tile(LocCode a, LocCode b) {
  const std::int32_t dRow = static_cast<std::int32_t>(a / LX) - static_cast<std::int32_t>(b / LX);
  std::int32_t dX = double_x(b) - double_x(a);
  const std::int32_t width = static_cast<std::int32_t>(LX);
  if (dX > width) dX -= 2 * width;
  if (dX < -width) dX += 2 * width;
  double angle = std::atan2(static_cast<double>(dX), static_cast<double>(dRow));
  if (angle < 0) angle += 6.2831852;
  std::uint32_t degrees = static_cast<std::uint32_t>(angle * 57.29578 + 0.5);
  if (degrees > 359) degrees = 359;
  return static_cast<std::uint16_t>(degrees);
}

void ready_geometry_tables() {
  neighbour_table();
  tile_row_table();
  city_offset_table(0);
}

}  // namespace landloom
