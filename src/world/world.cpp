// The world grid: one tile word and one scratch byte per tile, allocated once
// per run, and the terrain classes (TTL bit sets) the builders test against.
#include "world/world.h"

#include <cstdio>

#include "support/memory.h"
#include "support/process_exit.h"
#include "world/flags.h"

namespace landloom {

std::uint32_t LX = 0, LY = 0, LX2 = 0, LX3 = 0, LX4 = 0;
std::uint32_t total_no_of_tiles = 0;
std::uint32_t map_size_idx = 0;
TileWord* world = nullptr;
std::uint8_t* world_flags = nullptr;

namespace {

// Set by the first tavu_lib_init (or by a test reset): the grid exists.
std::uint8_t initialised = 0;

// Tiles of the grid buffers as last allocated.
std::uint32_t allocated_tiles = 0;

// Sizes of the current grid from LX and LY, the grid itself allocated anew.
void allocate_grid() {
  total_no_of_tiles = LX * LY;
  world = static_cast<TileWord*>(falloc(4 * static_cast<std::size_t>(total_no_of_tiles)));
  world_flags = static_cast<std::uint8_t*>(falloc(total_no_of_tiles));
  allocated_tiles = total_no_of_tiles;
}

// The row offsets used by the geometry and by map types stepping rows.
void set_row_offsets() {
  LX2 = LX + LX;
  LX3 = LX2 + LX;
  LX4 = LX3 + LX;
}

// Every tile unassigned, every scratch byte clear.
void clear_grid() {
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    world[code] = UNASSIGNED;
    world_flags[code] = 0;
  }
}

}  // namespace

// Creates the grid once per run, for the LX and LY the driver has set.
void tavu_lib_init() {
  if (initialised) return;
  initialised = TRUE_BYTE;
  allocate_grid();
  set_row_offsets();
  clear_grid();
}

// Gives a test a fresh grid of the given size, whatever state the previous
// test left behind.  The buffers are reused when the size is unchanged and
// otherwise given back and taken anew at the exact size, so that tests which
// switch sizes neither pile up memory nor hide a read beyond the grid.
void world_reset_for_test(std::uint32_t width, std::uint32_t height) {
  LX = width;
  LY = height;
  if (!initialised || width * height != allocated_tiles) {
    if (initialised) {
      ffree(world);
      ffree(world_flags);
    }
    allocate_grid();
  } else {
    total_no_of_tiles = width * height;
  }
  initialised = TRUE_BYTE;
  set_row_offsets();
  clear_grid();
  flags_in_use = 0;
}

grid_shape_scope::grid_shape_scope(std::uint32_t width, std::uint32_t height)
    : lx_(LX), ly_(LY), lx2_(LX2), lx3_(LX3), lx4_(LX4), tiles_(total_no_of_tiles) {
  LX = width;
  LY = height;
  set_row_offsets();
  total_no_of_tiles = width * height;
}

grid_shape_scope::~grid_shape_scope() {
  LX = lx_;
  LY = ly_;
  LX2 = lx2_;
  LX3 = lx3_;
  LX4 = lx4_;
  total_no_of_tiles = tiles_;
}

// The TTL bits of one tile word: its terrain kind, plus TTL_RIVER for a river.
// Codes 14 and 15 (sentinels, unassigned) are off the map; the reserved codes
// never occur on a sound grid, so meeting one stops the run.
TtlMask tile2TTL(TileWord word) {
  TileWord code = terrain_of(word);
  TtlMask ttl;
  if (is_reserved_terrain(code)) {
    std::fprintf(stderr, "tile2TTL: unexpected tile: %08lx\n", static_cast<unsigned long>(word));
    process_exit(STATUS_INCONSISTENT);
  }
  ttl = code >= 14 ? TTL_OFF_MAP : (TtlMask{1} << code);
  if (word & RIVER) ttl |= TTL_RIVER;
  return ttl;
}

}  // namespace landloom
