// The "Fjords" map type: a solid block of MOUNTAINS over the north with open
// sea south of it; the rivers carve their valleys and every valley the water
// eroded is flooded, so long fjords reach from the sea into the rock.  The
// map type has no finishing stage: it always ends through the abort path,
// leaving the debug map with the state reached.
#include <algorithm>
#include <cstdint>

#include "config/keys.h"
#include "maptypes/maptypes.h"
#include "rivers/rivers.h"
#include "world/abort.h"
#include "world/world.h"

namespace landloom {

namespace {

// Erosion from which a tile is flooded.
constexpr std::uint16_t FLOOD_EROSION = 2;

}  // namespace

// Builds the fjord landscape and ends the run (debug map, status 19).
void scenario_fjords() {
  // Without the key the stripe covers nine tenths of the rows, beyond the
  // range the configuration file may give it.
  if (!found_mountain_stripe) mountain_stripe = static_cast<std::uint8_t>(LY * 90 / 100);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = OCEAN;
  // All rows of the stripe plus the first tile of the next row.
  const std::uint32_t last_rock = std::min(LX * mountain_stripe, total_no_of_tiles - 1);
  for (LocCode t = 0; t <= last_rock; ++t) world[t] = MOUNTAINS;

  river_request riv{};
  riv.rain_func = rain_on_land_uniform;
  riv.visibility = 30;
  riv.change_terrain = TRUE_BYTE;
  riv.mountain_rivers = 0;
  riv.mountain_river_terrain = 0;
  add_rivers(&riv);

  // Flood the eroded valleys; the first eighth of the grid is never flooded.
  // (The erosion arrays exist whenever the map has water, which it always
  // has south of the stripe.)
  const std::uint16_t* erosion = river_erosion();
  if (erosion != nullptr)
    for (LocCode t = total_no_of_tiles / 8; t < total_no_of_tiles; ++t)
      if (erosion[t] >= FLOOD_EROSION) world[t] = OCEAN;
  landloom_exit();
}

}  // namespace landloom
