// Tiles whose whole city area is of given terrain kinds, worked out for the
// whole grid at once (Desert's deep and open desert, Mountains' solid rock).
#pragma once
#include <cstdint>
#include <vector>

#include "world/world.h"

namespace landloom {

// Fills `solid` with one byte per tile, 1 where count_city_tiles(t, mask)
// is 20 (every city-area entry counts for the mask, off-map entries under
// TTL_OFF_MAP) and 0 elsewhere, and returns true.  Returns false, leaving
// the count to the caller tile by tile, when the grid holds a reserved
// terrain code (the count must stop the run where it always did) or is
// narrower than 5 or lower than 7 tiles.
// Literal form: SolidCityAreas.MatchesTheCountOfEveryTile (tests/maptypes).
bool find_solid_city_areas(TtlMask mask, std::vector<std::uint8_t>& solid);

}  // namespace landloom
