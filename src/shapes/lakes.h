// The lake builder: a connected patch of land turned into OCEAN, its shore
// marked for the caller and a zone (bit 0x40) reserved around it.
#pragma once
#include <cstdint>
#include "world/world.h"

namespace landloom {

LocCode add_lake(std::uint16_t size, std::uint16_t zone_dist, std::uint8_t shore_mask, std::uint8_t mode);
void add_tile_to_lake(LocCode code, std::uint8_t shore_mask);

}  // namespace landloom
