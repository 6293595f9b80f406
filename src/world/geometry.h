// Geometry of the offset, east-west wrapping grid: neighbour lists, city
// areas, distances and bearings.  Odd rows sit half a tile east of even rows;
// positions are measured in the double-x coordinate X = 2x + (y mod 2).
#pragma once
#include <array>
#include <cstdint>
#include "world/world.h"

namespace landloom {

// Neighbour list order, clockwise from north.  The odd entries are the four
// adjacent tiles (distance 100), the even ones touch at a corner (150).
inline constexpr int NB_N = 0, NB_NE = 1, NB_E = 2, NB_SE = 3, NB_S = 4, NB_SW = 5, NB_W = 6, NB_NW = 7;
inline constexpr std::array<int, 4> ADJACENT_ENTRIES = {NB_NE, NB_SE, NB_SW, NB_NW};

struct neighborhood_record {
  std::array<TileWord, 8> tile;
  std::array<LocCode, 8> loc;
};

struct city_record {
  std::array<TileWord, 20> tile;
  std::array<LocCode, 20> loc;
};

neighborhood_record* set_neighborhood_tiles(LocCode code, neighborhood_record* record);
city_record* set_city_tiles(LocCode code, city_record* record);
// The location codes alone of set_city_tiles' list.
void city_locs(LocCode code, LocCode locs[20]);
// The distance rule: 75 hundredths of an edge step per step along the longer
// of the two axes (half-tile columns X, rows y) and 25 per step along the
// shorter.  So every tile dy rows away is at least LONG_AXIS_STEP * dy away.
inline constexpr std::uint32_t LONG_AXIS_STEP = 75;
inline constexpr std::uint32_t SHORT_AXIS_STEP = 25;

// The distance of an offset of dX half tiles and dy rows, dX already taken the
// shorter way round.
constexpr std::uint32_t distance_of_offset(std::uint32_t dX, std::uint32_t dy) {
  return dX > dy ? LONG_AXIS_STEP * dX + SHORT_AXIS_STEP * dy : LONG_AXIS_STEP * dy + SHORT_AXIS_STEP * dX;
}

// A half-tile column difference (0 to 2 * width) the shorter way round a grid
// `width` tiles wide.
constexpr std::uint32_t shorter_way_round(std::uint32_t dX, std::uint32_t width) {
  return dX > width ? 2 * width - dX : dX;
}

Distance dist_tile_to_tile(LocCode a, LocCode b);
Distance dist_tile_to_group(LocCode code, std::uint8_t mask, std::uint8_t value);
std::uint16_t direction_tile_to_tile(LocCode a, LocCode b);

// The eight neighbour location codes of every tile of the current grid, tile
// after tile in list order, exactly as set_neighborhood_tiles gives them; made
// once per grid size.  For loops that walk the neighbours of many tiles.
namespace geometry_detail {
// The grid the table was made for, and the table.
struct neighbour_key {
  std::uint32_t width = 0, height = 0, tiles = 0;
  const LocCode* locs = nullptr;
};
extern neighbour_key neighbour_table_key;
const LocCode* make_neighbour_table();
}  // namespace geometry_detail

inline const LocCode* neighbour_table() {
  const geometry_detail::neighbour_key& key = geometry_detail::neighbour_table_key;
  if (key.locs != nullptr && key.width == LX && key.height == LY && key.tiles == total_no_of_tiles) return key.locs;
  return geometry_detail::make_neighbour_table();
}

// Whether the city area of a tile lies wholly on the grid without crossing the
// east-west seam, and then the offset of each of its 20 entries from the tile,
// by the parity of its row (set_city_tiles order).
inline bool city_area_inside(LocCode code) {
  const std::uint32_t x = code % LX, y = code / LX;
  return y >= 3 && y + 3 < LY && x >= 2 && x + 2 < LX;
}
void city_offsets(std::uint32_t row_parity, std::int32_t offsets[20]);

// The same, with the row's parity, from a byte per tile of the current grid
// (made once per grid size), for loops that ask it of many tiles: bit 0 is
// the parity of the tile's row, bit 1 whether its city area lies inside.
inline constexpr std::uint8_t ROW_ODD = 1, AREA_INSIDE = 2;
namespace geometry_detail {
struct tile_row_key {
  std::uint32_t width = 0, height = 0, tiles = 0;
  const std::uint8_t* rows = nullptr;
};
extern tile_row_key tile_row_table_key;
const std::uint8_t* make_tile_row_table();
}  // namespace geometry_detail

inline const std::uint8_t* tile_row_table() {
  const geometry_detail::tile_row_key& key = geometry_detail::tile_row_table_key;
  if (key.rows != nullptr && key.width == LX && key.height == LY && key.tiles == total_no_of_tiles) return key.rows;
  return geometry_detail::make_tile_row_table();
}
// The same offsets, kept for the current grid width.
const std::int32_t* city_offset_table(std::uint32_t row_parity);

// Makes the tables above (neighbours, tile rows, city offsets) for the
// current grid shape now rather than at their first use.  The generation
// server makes them for its map size before it forks its children: each
// table is a function of the grid's shape alone and is looked up, never
// written, once made, so a child finds it made for its grid and reads it from
// pages it shares with the server instead of filling its own.
void ready_geometry_tables();

// "For each neighbour / adjacent tile / city-area tile on the grid", in list
// order.  The callback gets the location code and the tile word as read when
// the list was filled.  For a tile on the grid the list comes from the
// neighbour table or the city offsets and each word is read just before its
// callback, which is the same word as long as the callbacks leave the tile
// words of the list alone (none reads a word after changing one).
template <class Fn>
void for_each_neighbour(LocCode code, Fn&& fn) {
  if (code < total_no_of_tiles) {
    const LocCode* nb = neighbour_table() + 8 * std::size_t{code};
    for (int i = 0; i < 8; ++i)
      if (on_grid(nb[i])) fn(nb[i], world[nb[i]]);
    return;
  }
  neighborhood_record nb;
  set_neighborhood_tiles(code, &nb);
  for (int i = 0; i < 8; ++i)
    if (on_grid(nb.loc[i])) fn(nb.loc[i], nb.tile[i]);
}

template <class Fn>
void for_each_adjacent(LocCode code, Fn&& fn) {
  if (code < total_no_of_tiles) {
    const LocCode* nb = neighbour_table() + 8 * std::size_t{code};
    for (int i : ADJACENT_ENTRIES)
      if (on_grid(nb[i])) fn(nb[i], world[nb[i]]);
    return;
  }
  neighborhood_record nb;
  set_neighborhood_tiles(code, &nb);
  for (int i : ADJACENT_ENTRIES)
    if (on_grid(nb.loc[i])) fn(nb.loc[i], nb.tile[i]);
}

template <class Fn>
void for_each_city_tile(LocCode code, Fn&& fn) {
  if (code < total_no_of_tiles && city_area_inside(code)) {
    const std::int32_t* deltas = city_offset_table((code / LX) & 1);
    for (int i = 0; i < 20; ++i) {
      const LocCode loc = static_cast<LocCode>(static_cast<std::int32_t>(code) + deltas[i]);
      fn(loc, world[loc]);
    }
    return;
  }
  city_record city;
  set_city_tiles(code, &city);
  for (int i = 0; i < 20; ++i)
    if (on_grid(city.loc[i])) fn(city.loc[i], city.tile[i]);
}

}  // namespace landloom
