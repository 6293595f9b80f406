// The map file's format, shared by the writer (world/map_file.h), the viewer
// and the picker: an 8-byte magic, two reserved words that are zero, the
// width and the height, then one little-endian 32-bit word per tile in
// location-code order.  The grids are the six of the map-size table.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "world/world.h"

namespace landloom {

// "tAvuMap" and its zero byte open every map file.
inline constexpr std::array<unsigned char, 8> MAP_MAGIC = {'t', 'A', 'v', 'u', 'M', 'a', 'p', '\0'};

// Set in every word of a map file, never in the grid; they carry no meaning.
inline constexpr TileWord MAP_FILE_BITS = 0x78000000;

// Magic, two reserved words, width, height.
inline constexpr std::size_t MAP_HEADER_BYTES = MAP_MAGIC.size() + 4 * 4;
inline constexpr std::uint32_t MAP_MAX_TILES = MAX_TILES;
inline constexpr std::size_t MAP_MAX_BYTES = MAP_HEADER_BYTES + 4 * MAP_MAX_TILES;

struct map_grid {
  std::uint32_t map_size;  // the nominal size the configuration names
  std::uint32_t lx, ly;    // the grid: tiles per row, rows
};

// The nominal map sizes and their grids; the row gives map_size_idx.
inline constexpr std::array<map_grid, 6> MAP_GRIDS = {{
    {35, 30, 46},    // 0
    {50, 40, 52},    // 1
    {70, 50, 60},    // 2
    {100, 60, 70},   // 3
    {150, 75, 82},   // 4
    {230, 100, 96},  // 5
}};
static_assert(MAP_GRIDS.back().lx * MAP_GRIDS.back().ly == MAX_TILES, "the largest grid sets the world's tile limit");

}  // namespace landloom
