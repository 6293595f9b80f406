// Counts of terrain kinds around every tile of the grid, worked out for the
// whole grid at once: tiles whose whole city area is of given kinds
// (Desert's deep and open desert, Mountains' solid rock) and the number of
// neighbours of given kinds (shores, the foot of the mountains).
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
// Literal form: GridCounts.SolidCityAreasMatchTheCountOfEveryTile (tests/world).
bool find_solid_city_areas(TtlMask mask, std::vector<std::uint8_t>& solid);

// Fills `counts` with count_neighborhood_tiles(t, mask) for every tile and
// returns true; returns false as find_solid_city_areas does (a reserved
// code, or a grid narrower than 3 or lower than 5 tiles).
// Literal form: GridCounts.NeighbourCountsMatchTheCountOfEveryTile (tests/world).
bool count_neighbour_kinds(TtlMask mask, std::vector<std::uint8_t>& counts);

// The same for count_adjacent_tiles(t, mask).
// Literal form: GridCounts.AdjacentCountsMatchTheCountOfEveryTile (tests/world).
bool count_adjacent_kinds(TtlMask mask, std::vector<std::uint8_t>& counts);

// Sets `bit` on every land tile with an OCEAN or COAST neighbour (the
// shores where grass patches start), from the grid-wide counts where they
// can be had, else counting tile by tile.
void tag_shore_land(std::uint8_t bit);

}  // namespace landloom
