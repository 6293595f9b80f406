// The general cluster grower: seeds inside an allowed area, growth by one of
// six methods, a terrain setter per placed tile, zones after growth.
#pragma once
#include <cstdint>
#include "world/world.h"

namespace landloom {

using terrain_setter = TileWord (*)(LocCode code);

// How a cluster grows: which tiles around a placed tile become candidates,
// and which candidate is taken next.  A value from GROWTH_METHODS on is
// refused (the run ends).
enum growth_method : std::uint32_t {
  GROW_BY_SIDES = 0,       // the four adjacent tiles; a candidate at random
  GROW_BY_NEIGHBOURS = 1,  // all eight neighbours; a candidate at random
  GROW_BY_CITY_AREA = 2,   // the twenty city-area tiles; a candidate at random
  GROW_TO_SEA = 3,         // eight neighbours; mostly-water candidates first, then as GROW_TO_WATER
  GROW_TO_WATER = 4,       // eight neighbours; half the time a candidate with water on all four sides
  GROW_COMPACT = 5,        // eight neighbours; a candidate touching the most placed tiles
};
inline constexpr std::uint32_t GROWTH_METHODS = 6;

// A cluster request: the fields a caller leaves out stay 0 (designated
// initialisers name the rest).
struct cluster_params {
  growth_method method{};
  std::uint16_t start_points{};
  std::uint8_t area_mask{};
  std::uint8_t area_flags{};
  std::uint8_t grow_anywhere{};
  std::uint16_t size{};
  std::uint16_t min_size{};
  terrain_setter set_tile{};
  std::uint8_t tag_mask{};
  std::uint8_t exclude_mask{};
  std::uint8_t border_mask{};
  TtlMask ttl{};
  const char* name{};
  std::uint8_t zone1_mask{};
  std::uint8_t zone2_mask{};
  std::uint16_t zone1_dist{};
  std::uint16_t zone2_dist{};
  std::uint16_t tiles_added{};
  std::uint8_t member_mask{};
  std::uint8_t clear_mask{};
};

LocCode add_clusters(cluster_params* params);

// Patches: clusters of `patch` (one start point each, sizes drawn in
// min_size to max_size, one draw per patch) added one after another until
// at least `target` tiles have been placed.
void grow_patches(std::uint16_t target, std::uint16_t min_size, std::uint16_t max_size, cluster_params patch);
void add_tile_to_cluster(LocCode code, cluster_params* params);
Truth may_grow_into(LocCode code, const cluster_params* params);

TileWord clus_ocean(LocCode code);
TileWord clus_mountains(LocCode code);
TileWord clus_hills(LocCode code);
TileWord clus_grass(LocCode code);
TileWord clus_prairie(LocCode code);
TileWord clus_forest(LocCode code);
TileWord draw_land_tile(LocCode code);

// Distance zones around a group of tiles, shared by the builders: for every
// location code j below the last one, d = dist_tile_to_group(j, mask, value);
// d < zone1_dist sets zone1_mask on j, d < zone2_dist sets zone2_mask.
// mark_zones computes every d at once by a shortest-path sweep from the group
// and requires that the active zone masks do not overlap `mask`;
// mark_zones_literal calls dist_tile_to_group tile by tile and stays exact
// when marking a tile changes the group for the tiles after it.
void mark_zones(std::uint8_t mask, std::uint8_t value, std::uint8_t zone1_mask, Distance zone1_dist,
                std::uint8_t zone2_mask, Distance zone2_dist);
void mark_zones_literal(std::uint8_t mask, std::uint8_t value, std::uint8_t zone1_mask, Distance zone1_dist,
                        std::uint8_t zone2_mask, Distance zone2_dist);

}  // namespace landloom
