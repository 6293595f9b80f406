// The scratch bits of the map types, a name per role.  A map type claims its
// bits by these names, tests them by these names and releases them by these
// names; the tests of the map types use them too.  Bits of different phases
// of one map type may share a value: each phase claims them afresh.
#pragma once
#include <cstdint>

#include "shapes/islands.h"
#include "world/flags.h"

namespace landloom {

// Starting positions (every map type that places them): the city areas of
// the starts, and the tiles within the start distance of a start, which the
// river drawing may already have set beside its rivers.
inline constexpr std::uint8_t START_CITY_AREA = 0x40;
inline constexpr std::uint8_t START_SPACING = 0x80;
inline constexpr std::uint8_t START_BITS = START_CITY_AREA | START_SPACING;

// Special resources placed by rating (Micronesia, Volcano_Islands): the city
// areas closed to further sites, the starts' and the sites' already taken.
inline constexpr std::uint8_t CLOSED_CITY_AREA = START_CITY_AREA;

// Terrain patches grown from marked tiles (grass, prairie and forest of
// Desert and Great_Plains): where they may start and grow, the patch tiles,
// and a bit kept clear that the area test reads together with PATCH_AREA.
inline constexpr std::uint8_t PATCH_AREA = 0x20;
inline constexpr std::uint8_t PATCH_TILE = 0x08;
inline constexpr std::uint8_t PATCH_KEPT_CLEAR = 0x10;

namespace hard_fight_bits {
// The islands' water belt (their zone 2, within water_width), which the
// continent must not enter; the continent fill marks every tile it visits
// with it too.
inline constexpr std::uint8_t ISLAND_BELT = CLOSED_TO_RAGGED;
// The land mass of one island (the bit tag_whole_land spreads); for the
// continent starts, all three islands' masses, which stay free.
inline constexpr std::uint8_t ISLAND_MASS = LAND_FLOOD_BIT;
}  // namespace hard_fight_bits

namespace navigation_bits {
// Claimed while the computer islands grow and never set.
inline constexpr std::uint8_t COMPUTER_ISLANDS_RESERVED = 0x28;
// The land mass of one player's island (the bit tag_whole_land spreads).
inline constexpr std::uint8_t ISLAND_MASS = LAND_FLOOD_BIT;
}  // namespace navigation_bits

namespace big_river_bits {
// Growth of the two land masses: the frontier of each, and the tiles closed
// to each (taken by it, or within water_width of the other side; the edge
// rows of the other side start closed).
inline constexpr std::uint8_t NORTH_FRONTIER = 0x10;
inline constexpr std::uint8_t NORTH_CLOSED = 0x80;
inline constexpr std::uint8_t SOUTH_FRONTIER = 0x01;
inline constexpr std::uint8_t SOUTH_CLOSED = 0x08;
inline constexpr std::uint8_t LAND_GROWTH_BITS = NORTH_FRONTIER | NORTH_CLOSED | SOUTH_FRONTIER | SOUTH_CLOSED;
// Starts and special resources: the land mass searched, and the tiles kept
// apart (the three rows at each edge and the spacing around each site).
inline constexpr std::uint8_t SEARCH_REGION = LAND_FLOOD_BIT;
inline constexpr std::uint8_t KEPT_APART = START_SPACING;
}  // namespace big_river_bits

namespace desert_bits {
// The two seeds: tiles within 500 of the first, where the second is drawn.
inline constexpr std::uint8_t NEAR_FIRST_SEED = 0x10;
// Growth of the two regions: the frontier of each (bit r for region r), and
// the taken mark, four high bits so that region r reads it at bit r << 4.
inline constexpr std::uint8_t DESERT_FRONTIER = 0x01;
inline constexpr std::uint8_t OCEAN_FRONTIER = 0x02;
inline constexpr std::uint8_t TAKEN = 0xF0;
inline constexpr std::uint8_t REGION_GROWTH_BITS = 0xFF;  // claimed whole
// A region's candidates: on its frontier and not yet taken by it.
inline constexpr std::uint8_t DESERT_CANDIDATE_MASK = DESERT_FRONTIER | (DESERT_FRONTIER << 4);
inline constexpr std::uint8_t OCEAN_CANDIDATE_MASK = OCEAN_FRONTIER | (OCEAN_FRONTIER << 4);
// The ridge: deep desert (land whose whole city area is DESERT), the ridge
// and hill tiles, and the foot of the ridge where the hills grow.
inline constexpr std::uint8_t DEEP_DESERT = 0x10;
inline constexpr std::uint8_t RIDGE_TILE = 0x20;
inline constexpr std::uint8_t RIDGE_FOOT = 0x08;
// Special resources: open desert away from starts and rivers.
inline constexpr std::uint8_t OPEN_DESERT = 0x10;
}  // namespace desert_bits

namespace arctic_bits {
// MHT patches: the northern half where they may start and grow, their tiles.
inline constexpr std::uint8_t NORTHERN_HALF = 0x10;
inline constexpr std::uint8_t MHT_TILE = 0x20;
// Southern land: the open ocean (connected to the last tile, kept claimed
// until the harbours are placed), the closed north where no cluster starts,
// and the tiles of the southern land.
inline constexpr std::uint8_t OPEN_OCEAN = 0x20;
inline constexpr std::uint8_t CLOSED_NORTH = 0x40;
inline constexpr std::uint8_t SOUTHERN_LAND = 0x10;
// Northern special resources: centres deep in the glacier.
inline constexpr std::uint8_t DEEP_GLACIER = 0x10;
// Tiles kept apart (claimed from the harbours to the end of the run): within
// starting_pos_dist of a harbour, the special resources' city areas, and the
// closed north for the southern starts.
inline constexpr std::uint8_t KEPT_APART = START_SPACING;
}  // namespace arctic_bits

namespace great_plains_bits {
// The four seeds: tiles within effective_area_dist of a seed, where no
// further seed may lie.
inline constexpr std::uint8_t NEAR_SEED = 0x10;
// Growth of the four continents: the frontier of continent i (bit i) and the
// tiles closed to it (bit i + 4), set within water_width of the others.
inline constexpr std::uint8_t CONTINENT_FRONTIER[4] = {0x01, 0x02, 0x04, 0x08};
inline constexpr std::uint8_t CONTINENT_CLOSED[4] = {0x10, 0x20, 0x40, 0x80};
inline constexpr std::uint8_t ALL_FRONTIERS = 0x0F;
inline constexpr std::uint8_t ALL_CLOSED = 0xF0;
inline constexpr std::uint8_t CONTINENT_GROWTH_BITS = 0xFF;  // claimed whole
// Lakes: the lake tiles, their shores, and the zone where no lake may start
// (the polar bands, then lake_dist around every lake).
inline constexpr std::uint8_t LAKE_TILE = 0x10;
inline constexpr std::uint8_t LAKE_SHORE = 0x20;
inline constexpr std::uint8_t LAKE_ZONE = 0x40;
inline constexpr std::uint8_t LAKE_BITS = LAKE_TILE | LAKE_SHORE | LAKE_ZONE;
// Special resources: candidate centres in the polar mountains, and the city
// area of the centre just chosen.
inline constexpr std::uint8_t SPECIAL_SPOT = 0x10;
inline constexpr std::uint8_t SPOT_AREA = 0x01;
}  // namespace great_plains_bits

namespace mountains_bits {
// Lakes: the shore the lake builder marks (it keeps its own zone bit, 0x40).
inline constexpr std::uint8_t LAKE_SHORE = 0x20;
// Tiles whose whole city area is rock: glacier seeds, then special-resource
// centres and the human valley (in high rock).
inline constexpr std::uint8_t SOLID_ROCK = 0x10;
// The tiles a glacier may grow into next, the city area of a special-resource
// centre just chosen, and the neighbourhood of the human valley.
inline constexpr std::uint8_t GLACIER_FRONTIER = 0x01;
inline constexpr std::uint8_t SPOT_AREA = 0x01;
inline constexpr std::uint8_t VALLEY_AREA = 0x01;
inline constexpr std::uint8_t ROCK_BITS = SOLID_ROCK | 0x01;  // claimed together
}  // namespace mountains_bits

namespace volcano_bits {
// The volcanoes: their tiles and the zone around them that keeps the next
// volcano at island_dist; 0x20 is claimed with them and never set.
inline constexpr std::uint8_t VOLCANO_TILE = 0x10;
inline constexpr std::uint8_t VOLCANO_ZONE = 0x40;
inline constexpr std::uint8_t VOLCANO_BITS = 0x70;
}  // namespace volcano_bits

}  // namespace landloom
