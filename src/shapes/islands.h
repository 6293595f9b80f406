// The island builder: one island of a requested size grown out of open ocean,
// with two exclusion zones (bits 0x40 and 0x80) marked around it.
#pragma once
#include <cstdint>
#include "world/world.h"

namespace landloom {

inline constexpr std::uint8_t ISLAND_CLASS_COMPACT = 0x40;  // big islands
inline constexpr std::uint8_t ISLAND_CLASS_RAGGED = 0x80;   // small islands

// A tile carrying a class's bit is closed to islands of that class: no such
// island starts or grows there.  Every island closes the tiles within
// zone1_dist of it to compact islands and those within zone2_dist to ragged
// ones; map types close their polar rows the same way.
inline constexpr std::uint8_t CLOSED_TO_COMPACT = ISLAND_CLASS_COMPACT;
inline constexpr std::uint8_t CLOSED_TO_RAGGED = ISLAND_CLASS_RAGGED;

LocCode add_island(std::uint16_t size, std::uint16_t min_size, std::uint8_t island_class,
                   std::uint16_t zone1_dist, std::uint16_t zone2_dist,
                   std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra);
void add_tile_to_island(LocCode code, std::uint8_t island_class,
                        std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra);

}  // namespace landloom
