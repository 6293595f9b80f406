// The world grid: LX columns by LY rows of 32-bit tile words, plus one scratch
// byte per tile.  A tile is addressed by its location code x + y * LX, row 0
// being the northern edge.
//
// Tile word layout:
//   bits 0-3    terrain code (OCEAN ... MOUNTAINS, table below)
//   bit 5       BONUS_RESOURCE_1
//   bit 6       BONUS_RESOURCE_2
//   bit 7       RIVER
//   bit 21      HUMAN_START
//   bit 22      COMPUTER_START
//   bits 24-26  special-resource field (DEAD_LANDS, SPECIAL_RESOURCE_1..3)
//   bits 27-30  never set in the grid; the map file sets all four
#pragma once
#include <cstdint>

namespace landloom {

using LocCode = std::uint32_t;   // x + y * LX; >= total_no_of_tiles is off the grid
using TileWord = std::uint32_t;
using TtlMask = std::uint32_t;   // a set of terrain kinds, one bit per code
using Distance = std::uint16_t;  // hundredths of an edge step
using Truth = std::uint8_t;      // 0 false, 0xFF true

inline constexpr Truth TRUE_BYTE = 0xFF;
inline constexpr Truth FALSE_BYTE = 0;

// Terrain codes (tile word bits 0-3).
inline constexpr TileWord OCEAN = 0;
inline constexpr TileWord COAST = 1;
inline constexpr TileWord GRASSLAND = 2;
inline constexpr TileWord DESERT = 3;
inline constexpr TileWord PRAIRIE = 4;
inline constexpr TileWord TUNDRA = 5;
inline constexpr TileWord GLACIER = 6;
inline constexpr TileWord TERRAIN_7 = 7;
inline constexpr TileWord FOREST = 9;
inline constexpr TileWord HILLS = 10;
inline constexpr TileWord MOUNTAINS = 11;
inline constexpr TileWord TERRAIN_MASK = 0x0000000F;

// Tile word bits.
inline constexpr TileWord BONUS_RESOURCE_1 = 0x00000020;
inline constexpr TileWord BONUS_RESOURCE_2 = 0x00000040;
inline constexpr TileWord RIVER = 0x00000080;
inline constexpr TileWord HUMAN_START = 0x00200000;
inline constexpr TileWord COMPUTER_START = 0x00400000;
inline constexpr TileWord SPECIAL_RESOURCE_FIELD = 0x07000000;
inline constexpr TileWord DEAD_LANDS = 0x01000000;
inline constexpr TileWord SPECIAL_RESOURCE_1 = 0x03000000;
inline constexpr TileWord SPECIAL_RESOURCE_2 = 0x05000000;
inline constexpr TileWord SPECIAL_RESOURCE_3 = 0x07000000;
inline constexpr TileWord UNASSIGNED = 0xFFFFFFFF;

// Positions beyond the northern / southern edge in neighbour and city lists,
// used both as location code and as tile word.
inline constexpr LocCode NORTH_OF_MAP = 0xFFFFFFFF;
inline constexpr LocCode SOUTH_OF_MAP = 0xFFFFFFFE;
inline constexpr LocCode NO_TILE = 0xFFFFFFFF;  // "none" result of searches

// TTL bits: 1 << code for the codes 0-7 and 9-11, plus off-map and river.
inline constexpr TtlMask TTL_OCEAN = 0x0001;
inline constexpr TtlMask TTL_COAST = 0x0002;
inline constexpr TtlMask TTL_GRASSLAND = 0x0004;
inline constexpr TtlMask TTL_DESERT = 0x0008;
inline constexpr TtlMask TTL_PRAIRIE = 0x0010;
inline constexpr TtlMask TTL_TUNDRA = 0x0020;
inline constexpr TtlMask TTL_GLACIER = 0x0040;
inline constexpr TtlMask TTL_TERRAIN_7 = 0x0080;
inline constexpr TtlMask TTL_FOREST = 0x0200;
inline constexpr TtlMask TTL_HILLS = 0x0400;
inline constexpr TtlMask TTL_MOUNTAINS = 0x0800;
inline constexpr TtlMask TTL_OFF_MAP = 0x1000;
inline constexpr TtlMask TTL_RIVER = 0x2000;
inline constexpr TtlMask TTL_WATER = 0x0003;
inline constexpr TtlMask TTL_LAND = 0x0EFC;

// Tiles of the largest grid (100 x 96, map size 230).
inline constexpr std::uint32_t MAX_TILES = 9600;

extern std::uint32_t LX, LY, LX2, LX3, LX4;
extern std::uint32_t total_no_of_tiles;
// Size class 0 to 5 of the chosen map size (35, 50, 70, 100, 150, 230), set
// with LX and LY.
extern std::uint32_t map_size_idx;
extern TileWord* world;
extern std::uint8_t* world_flags;

inline constexpr TileWord terrain_of(TileWord word) { return word & TERRAIN_MASK; }
inline bool on_grid(LocCode code) { return code < total_no_of_tiles; }

// Creates the grid for LX by LY (every tile UNASSIGNED, every scratch byte 0).
// Runs once per process; later calls do nothing.
void tavu_lib_init();

// A fresh grid of the given size, whatever ran before (also resets
// flags_in_use), for tests and for load_grid_words (grid_load.h).  The
// generator itself never calls it.
void world_reset_for_test(std::uint32_t width, std::uint32_t height);

// For the life of the object, the grid's shape (LX, LY, their row offsets
// and total_no_of_tiles) is that of a grid `width` by `height`; the shape
// found before is put back at its end.  The grid itself is not touched.  For
// making the per-size tables ahead of a run (ready_geometry_tables).
class grid_shape_scope {
 public:
  grid_shape_scope(std::uint32_t width, std::uint32_t height);
  ~grid_shape_scope();
  grid_shape_scope(const grid_shape_scope&) = delete;
  grid_shape_scope& operator=(const grid_shape_scope&) = delete;

 private:
  std::uint32_t lx_, ly_, lx2_, lx3_, lx4_, tiles_;
};

// The terrain codes no tile of a sound grid carries: 8, 12 and 13.  Meeting
// one where a tile is classified stops the run (tile2TTL).
inline constexpr bool is_reserved_terrain(TileWord code) { return code == 8 || code == 12 || code == 13; }

// Land is every terrain code above COAST; an unassigned tile counts as land.
inline Truth is_land_tile(LocCode code) { return terrain_of(world[code]) > COAST ? TRUE_BYTE : FALSE_BYTE; }
TtlMask tile2TTL(TileWord word);
inline Truth is_in_TTL(LocCode code, TtlMask mask);

// TTL bit of each terrain code; 0 marks the reserved codes 8, 12 and 13.
inline constexpr TtlMask TTL_OF_TERRAIN[16] = {
    TTL_OCEAN,   TTL_COAST,  TTL_GRASSLAND, TTL_DESERT, TTL_PRAIRIE, TTL_TUNDRA,  TTL_GLACIER, TTL_TERRAIN_7,
    0,           TTL_FOREST, TTL_HILLS,     TTL_MOUNTAINS, 0,        0,           TTL_OFF_MAP, TTL_OFF_MAP,
};
static_assert(
    [] {
      for (TileWord code = 0; code < 14; ++code)
        if ((TTL_OF_TERRAIN[code] == 0) != is_reserved_terrain(code)) return false;
      return true;
    }(),
    "the table's reserved codes are the reserved terrain codes");

// tile2TTL by table, for the loops that classify many tiles: the same bits,
// and a reserved terrain code still goes through tile2TTL, which stops the run.
// Literal form: LiteralReference.TableTtlIsTile2TTL (tests/world).
inline TtlMask word_TTL(TileWord word) {
  const TtlMask ttl = TTL_OF_TERRAIN[word & TERRAIN_MASK];
  if (ttl == 0) return tile2TTL(word);
  return ttl | ((word & RIVER) ? TTL_RIVER : 0);
}

// The same classification as one bit per class index (terrain code, plus 16
// for a river tile): bit i says whether a word of index i is in the TTL of
// `mask`.  The reserved codes' bits are never set; RESERVED_CLASS_BITS holds
// them, for the callers that must still stop the run on meeting one.
// Literal form: LiteralReference.ClassBitsAreTile2TTL (tests/world).
inline constexpr std::uint32_t RESERVED_CLASS_BITS = 0x31003100;
inline constexpr unsigned ttl_class_index(TileWord word) { return (word & TERRAIN_MASK) | ((word & RIVER) >> 3); }
constexpr std::uint32_t ttl_hit_bits(TtlMask mask) {
  // Codes 0-7 and 9-11 are their own TTL bit; 14 and 15 are off the map.
  std::uint32_t codes = mask & 0x0EFF;
  if (mask & TTL_OFF_MAP) codes |= 0xC000;
  std::uint32_t bits = codes | codes << 16;
  if (mask & TTL_RIVER) bits |= 0xFFFF0000u & ~RESERVED_CLASS_BITS;
  return bits;
}

// Whether the tile at `code` is one of the kinds in `mask`; a code off the grid
// reads as the all-ones word (off the map, with river bit).  The word's class
// bit is tested, and a reserved code goes through tile2TTL, which stops the run.
// Literal form: LiteralReference.ClassBitsAreTile2TTL (tests/world).
inline Truth is_in_TTL(LocCode code, TtlMask mask) {
  const TileWord word = code >= total_no_of_tiles ? 0xFFFFFFFF : world[code];
  const unsigned index = ttl_class_index(word);
  if (RESERVED_CLASS_BITS >> index & 1) tile2TTL(word);
  return (ttl_hit_bits(mask) >> index & 1) ? TRUE_BYTE : FALSE_BYTE;
}

}  // namespace landloom
