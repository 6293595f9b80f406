// The "Desert" map type: one DESERT region and one OCEAN region grow against
// each other from two nearby seeds until they share the whole map.  A ridge
// of MOUNTAINS with HILLS at its foot rises in the deep desert, rivers fed by
// terrain-dependent rain cross the sand, GRASSLAND grows along the shores and
// PRAIRIE along shores and rivers; special resources lie in the open desert.
#include <cstdint>
#include <cstdio>

#include "config/keys.h"
#include "driver/run_log.h"
#include "maptypes/growth_zones.h"
#include "maptypes/maptypes.h"
#include "positions/resources.h"
#include "positions/start_positions.h"
#include "rivers/rivers.h"
#include "shapes/clusters.h"
#include "shapes/coast.h"
#include "shapes/terrain_draw.h"
#include "support/random.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom {

namespace {

constexpr const char* WHO = "scenario_desert";

// Map-type defaults for keys the configuration file did not set.
void apply_desert_defaults() {
  if (!found_comp_opponents) comp_opponents = 1;
  if (!found_startpos_min_rating) startpos_min_rating = 8;
  if (!found_grassland_percentage) grassland_percentage = 1;
  if (!found_grassland_min_size) grassland_min_size = 1;
  if (!found_grassland_max_size) grassland_max_size = 6;
  if (!found_prairie_percentage) prairie_percentage = 1;
  if (!found_prairie_min_size) prairie_min_size = 1;
  if (!found_prairie_max_size) prairie_max_size = 6;
}

// Grows the region of `mask` (0x01 desert, 0x02 ocean) by one random
// candidate tile that no region has taken yet; 0xff when none is left.
// Both regions' candidates are kept in `zones` (mass 0 the desert, pattern
// 0x11 / 0x01, mass 1 the ocean, 0x22 / 0x02), the bits going through it, so
// that each pick is the one draw_on_flag_pattern_match would make.
std::uint8_t add_one_tile(growth_zones& zones, std::uint8_t mask) {
  const LocCode t = zones.draw(mask == 0x01 ? 0 : 1);
  if (t == NO_TILE) return 0xff;
  world[t] = (mask == 0x01) ? DESERT : OCEAN;
  zones.set_bits(t, 0xf0);
  zones.tag_adjacent(t, mask);
  return 0;
}

// Two seeds at most distance 500 apart, then the desert and the ocean grow
// one tile each in turn until every tile belongs to one of them.
void grow_desert_and_ocean() {
  claim_flags(0x10, WHO);
  clear_flags(0x10);
  const LocCode seed0 = draw_on_flag_pattern_match(0x10, 0);
  std::fprintf(log_fp, "seed point 0: tile %lu\n", static_cast<unsigned long>(seed0));
  tag_inside_radius(seed0, 500, 0x10);
  world_flags[seed0] &= static_cast<std::uint8_t>(~0x10);
  const LocCode seed1 = draw_on_flag_pattern_match(0x10, 0x10);
  std::fprintf(log_fp, "seed point 1: tile %lu\n", static_cast<unsigned long>(seed1));
  release_flags(0x10, WHO);

  claim_flags(0xff, WHO);
  clear_flags(0xff);
  world_flags[seed0] |= 0x01;
  world_flags[seed1] |= 0x02;
  std::uint8_t pending = 0x03;
  growth_zones zones{{0x11, 0x01}, {0x22, 0x02}};
  while (pending != 0) {
    for (unsigned i = 0; i < 2; ++i) {
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
      if ((pending & bit) && add_one_tile(zones, bit) != 0) pending &= static_cast<std::uint8_t>(~bit);
    }
  }
  release_flags(0xff, WHO);
}

// Record of one cluster request with the fields common to all four of them
// (no exclusion, no zones).
cluster_params desert_cluster(std::uint32_t method, std::uint16_t start_points, std::uint8_t area_mask,
                              std::uint8_t area_flags, std::uint8_t grow_anywhere, std::uint16_t size,
                              std::uint16_t min_size, terrain_setter set_tile, std::uint8_t tag_mask,
                              std::uint8_t border_mask, const char* name) {
  cluster_params p{};
  p.method = method;
  p.start_points = start_points;
  p.area_mask = area_mask;
  p.area_flags = area_flags;
  p.grow_anywhere = grow_anywhere;
  p.size = size;
  p.min_size = min_size;
  p.set_tile = set_tile;
  p.tag_mask = tag_mask;
  p.exclude_mask = 0;
  p.border_mask = border_mask;
  p.ttl = TTL_DESERT;
  p.name = name;
  return p;
}

// A MOUNTAINS ridge inside the deep desert (land whose whole city area is
// DESERT), then HILLS on the tiles next to it.
void add_ridge_and_hills() {
  claim_flags(0x10, WHO);
  clear_flags(0x10);
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    if (is_in_TTL(t, TTL_LAND) && count_city_tiles(t, TTL_DESERT) == 20) world_flags[t] |= 0x10;
  claim_flags(0x28, WHO);
  clear_flags(0x28);
  cluster_params ridge = desert_cluster(0, 2, 0x10, 0x10, 0, 20, 5, clus_mountains, 0x20, 0x08, "add mountain ridges");
  add_clusters(&ridge);
  clear_flags(0x20);
  cluster_params hills = desert_cluster(0, 4, 0x08, 0x08, TRUE_BYTE, 10, 2, clus_hills, 0x20, 0, "add hills");
  add_clusters(&hills);
  release_flags(0x28, WHO);
  release_flags(0x10, WHO);
}

// Rivers fed by terrain-dependent rain; where one crosses the ridge its
// MOUNTAINS tiles turn into PRAIRIE.
void add_desert_rivers() {
  river_request riv{};
  riv.rain_func = rain_on_land_terrain_dependant;
  riv.visibility = 80;
  riv.change_terrain = 0;
  riv.mountain_rivers = TRUE_BYTE;
  riv.mountain_river_terrain = PRAIRIE;
  std::fprintf(log_fp, "adding rivers\n");
  std::fprintf(log_fp, "riv.visibility = %u\n", unsigned{riv.visibility});
  add_rivers(&riv);
  std::fprintf(log_fp, "rivers added\n");
}

// Grows clusters of one terrain from the tiles marked 0x20 until `percentage`
// of the map has been added; logs the phase as "placing <what>" and
// "<what> placed".
void add_desert_patches(std::uint8_t percentage, std::uint16_t min_size, std::uint16_t max_size,
                        std::uint8_t grow_anywhere, terrain_setter set_tile, const char* name,
                        const char* placing, const char* placed) {
  if (percentage == 0) return;
  log_with_timestamp(placing);
  const std::uint16_t target = static_cast<std::uint16_t>(percentage * total_no_of_tiles / 100);
  std::fprintf(log_fp, "no_of_tiles_target = %u\n", unsigned{target});
  claim_flags(0x18, WHO);
  clear_flags(0x18);
  std::uint16_t sum = 0;
  while (sum < target) {
    const std::uint16_t size = random_draw_range(min_size, max_size);
    cluster_params p = desert_cluster(2, 1, 0x30, 0x20, grow_anywhere, size, 1, set_tile, 0x08, 0, name);
    add_clusters(&p);
    sum = static_cast<std::uint16_t>(sum + p.tiles_added);
  }
  release_flags(0x18, WHO);
  log_with_timestamp(placed);
}

// GRASSLAND from the shores over the desert in any direction, then PRAIRIE
// that keeps to the desert along shores and rivers.
void add_grass_and_prairie() {
  claim_flags(0x20, WHO);
  clear_flags(0x20);
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    if (is_in_TTL(t, TTL_LAND) && count_neighborhood_tiles(t, TTL_OCEAN | TTL_COAST) != 0) world_flags[t] |= 0x20;
  add_desert_patches(grassland_percentage, grassland_min_size, grassland_max_size, TRUE_BYTE, clus_grass,
                     "add grass", "placing grass", "grass placed");
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (world[t] & RIVER) world_flags[t] |= 0x20;
    if (terrain_of(world[t]) != DESERT) world_flags[t] &= static_cast<std::uint8_t>(~0x20);
  }
  add_desert_patches(prairie_percentage, prairie_min_size, prairie_max_size, 0, clus_prairie, "add prairie",
                     "placing prairie", "prairie placed");
  release_flags(0x20, WHO);
}

// Up to twelve special resources on tiles in the open desert, away from the
// start positions and from the tiles the river drawing closed.
void add_desert_special_resources() {
  claim_flags(0x10, WHO);
  clear_flags(0x10);
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    if ((world_flags[t] & 0xc0) == 0 && count_city_tiles(t, TTL_DESERT) == 20) world_flags[t] |= 0x10;
  for (std::uint8_t k = 0; k < 12; ++k) {
    const LocCode c = draw_on_flag_pattern_match(0x10, 0x10);
    if (c == NO_TILE) {
      if (k > 2) break;
      std::fprintf(log_fp, "Can place only %u special resources\n", unsigned{k});
      std::printf("Can place only %u special resources\n", unsigned{k});
      landloom_exit();
    }
    world[c] |= special_resource_tab[k];
    world_flags[c] &= static_cast<std::uint8_t>(~0x10);
  }
  release_flags(0x10, WHO);
  std::fprintf(log_fp, "special resources added\n");
}

}  // namespace

// Builds the whole Desert map.
void scenario_desert() {
  apply_desert_defaults();
  grow_desert_and_ocean();
  eliminate_one_tile_islands();
  add_ridge_and_hills();
  add_desert_rivers();
  add_grass_and_prairie();
  set_ocean_and_coast();
  set_bonus_resources();

  std::fprintf(log_fp, "adding starting positions\n");
  // Bit 0x80 left beside the rivers by the river drawing still stands and
  // keeps start positions and special resources off those tiles.
  claim_flags(0xc0, WHO);
  start_pos_params params{};
  params.min_rating = startpos_min_rating;
  params.no_of_pos = static_cast<std::uint8_t>(comp_opponents + 1);
  params.city_flag = 0x40;
  params.city_dist = starting_pos_dist;
  params.dist_flag = 0x80;
  params.human_last = TRUE_BYTE;
  add_starting_positions(&params);
  std::fprintf(log_fp, "starting positions added\n");
  std::fprintf(log_fp, "adding special resources\n");
  add_desert_special_resources();
  release_flags(0xc0, WHO);
}

}  // namespace landloom
