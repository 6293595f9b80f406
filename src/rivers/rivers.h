// Rivers: an eroded elevation field, rain, flow downhill to the sea, and the
// drawing of river tiles upstream from their mouths.
#pragma once
#include <cstdint>
#include "world/world.h"

namespace landloom {

using rain_function = std::uint16_t (*)(LocCode code);

struct river_request {
  rain_function rain_func{};
  std::uint16_t visibility{};
  std::uint8_t change_terrain{};
  std::uint8_t mountain_rivers{};
  std::uint32_t mountain_river_terrain{};
};

void add_rivers(const river_request* request);
// Makes the adjacency table of the flow steps for the current grid shape now
// rather than at its first use (ready_geometry_tables, world/geometry.h, says
// why the generation server does so).
void ready_river_tables();
// The erosion of the last add_rivers, one value per location code (the water
// that passed through each tile in its last cycle); nullptr while no call has
// taken the river arrays.
const std::uint16_t* river_erosion();
std::uint16_t rain_on_land_uniform(LocCode code);
std::uint16_t rain_on_land_terrain_dependant(LocCode code);

}  // namespace landloom
