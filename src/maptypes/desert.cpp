// The "Desert" map type: one DESERT region and one OCEAN region grow against
// each other from two nearby seeds until they share the whole map.  A ridge
// of MOUNTAINS with HILLS at its foot rises in the deep desert, rivers fed by
// terrain-dependent rain cross the sand, GRASSLAND grows along the shores and
// PRAIRIE along shores and rivers; special resources lie in the open desert.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "config/keys.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "positions/resources.h"
#include "positions/start_positions.h"
#include "rivers/rivers.h"
#include "shapes/clusters.h"
#include "shapes/coast.h"
#include "shapes/pattern_sets.h"
#include "shapes/terrain_draw.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/grid_counts.h"
#include "world/world.h"

namespace landloom {

namespace {

using namespace desert_bits;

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

// Grows the region of `mask` (DESERT_FRONTIER or OCEAN_FRONTIER) by one random
// candidate tile that no region has taken yet; 0xff when none is left.
// Both regions' candidates are kept in `zones` (mass 0 the desert, mass 1
// the ocean: frontier tiles the region has not taken), the bits going through
// it, so that each pick is the one draw_on_flag_pattern_match would make.
std::uint8_t add_one_tile(growth_zones& zones, std::uint8_t mask) {
  const LocCode t = zones.draw(mask == DESERT_FRONTIER ? 0 : 1);
  if (t == NO_TILE) return 0xff;
  world[t] = (mask == DESERT_FRONTIER) ? DESERT : OCEAN;
  zones.set_bits(t, TAKEN);
  zones.tag_adjacent(t, mask);
  return 0;
}

// Two seeds at most distance 500 apart, then the desert and the ocean grow
// one tile each in turn until every tile belongs to one of them.
void grow_desert_and_ocean() {
  claim_flags(NEAR_FIRST_SEED, WHO);
  clear_flags(NEAR_FIRST_SEED);
  const LocCode seed0 = draw_on_flag_pattern_match(NEAR_FIRST_SEED, 0);
  std::fprintf(log_fp, "seed point 0: tile %lu\n", static_cast<unsigned long>(seed0));
  tag_inside_radius(seed0, 500, NEAR_FIRST_SEED);
  world_flags[seed0] &= static_cast<std::uint8_t>(~NEAR_FIRST_SEED);
  const LocCode seed1 = draw_on_flag_pattern_match(NEAR_FIRST_SEED, NEAR_FIRST_SEED);
  std::fprintf(log_fp, "seed point 1: tile %lu\n", static_cast<unsigned long>(seed1));
  release_flags(NEAR_FIRST_SEED, WHO);

  claim_flags(REGION_GROWTH_BITS, WHO);
  clear_flags(REGION_GROWTH_BITS);
  world_flags[seed0] |= DESERT_FRONTIER;
  world_flags[seed1] |= OCEAN_FRONTIER;
  std::uint8_t pending = DESERT_FRONTIER | OCEAN_FRONTIER;
  growth_zones zones{{DESERT_CANDIDATE_MASK, DESERT_FRONTIER}, {OCEAN_CANDIDATE_MASK, OCEAN_FRONTIER}};
  while (pending != 0) {
    for (unsigned i = 0; i < 2; ++i) {
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
      if ((pending & bit) && add_one_tile(zones, bit) != 0) pending &= static_cast<std::uint8_t>(~bit);
    }
  }
  release_flags(REGION_GROWTH_BITS, WHO);
}

// A MOUNTAINS ridge inside the deep desert (land whose whole city area is
// DESERT), then HILLS on the tiles next to it.  The deep desert comes from
// the grid-wide runs of desert where they can be had, else from counting
// the city area of every land tile.
void add_ridge_and_hills() {
  claim_flags(DEEP_DESERT, WHO);
  clear_flags(DEEP_DESERT);
  static std::vector<std::uint8_t> solid;
  if (find_solid_city_areas(TTL_DESERT, solid)) {
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      if (solid[t] && is_in_TTL(t, TTL_LAND)) world_flags[t] |= DEEP_DESERT;
  } else {
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      if (is_in_TTL(t, TTL_LAND) && count_city_tiles(t, TTL_DESERT) == 20) world_flags[t] |= DEEP_DESERT;
  }
  claim_flags(RIDGE_TILE | RIDGE_FOOT, WHO);
  clear_flags(RIDGE_TILE | RIDGE_FOOT);
  cluster_params ridge{.method = GROW_BY_SIDES,
                       .start_points = 2,
                       .area_mask = DEEP_DESERT,
                       .area_flags = DEEP_DESERT,
                       .grow_anywhere = 0,
                       .size = 20,
                       .min_size = 5,
                       .set_tile = clus_mountains,
                       .tag_mask = RIDGE_TILE,
                       .border_mask = RIDGE_FOOT,
                       .ttl = TTL_DESERT,
                       .name = "add mountain ridges"};
  add_clusters(&ridge);
  clear_flags(RIDGE_TILE);
  cluster_params hills{.method = GROW_BY_SIDES,
                       .start_points = 4,
                       .area_mask = RIDGE_FOOT,
                       .area_flags = RIDGE_FOOT,
                       .grow_anywhere = TRUE_BYTE,
                       .size = 10,
                       .min_size = 2,
                       .set_tile = clus_hills,
                       .tag_mask = RIDGE_TILE,
                       .ttl = TTL_DESERT,
                       .name = "add hills"};
  add_clusters(&hills);
  release_flags(RIDGE_TILE | RIDGE_FOOT, WHO);
  release_flags(DEEP_DESERT, WHO);
}

// Rivers fed by terrain-dependent rain; where one crosses the ridge its
// MOUNTAINS tiles turn into PRAIRIE.
void add_desert_rivers() {
  const river_request riv{.rain_func = rain_on_land_terrain_dependant,
                          .visibility = 80,
                          .change_terrain = 0,
                          .mountain_rivers = TRUE_BYTE,
                          .mountain_river_terrain = PRAIRIE};
  std::fprintf(log_fp, "adding rivers\n");
  std::fprintf(log_fp, "riv.visibility = %u\n", unsigned{riv.visibility});
  add_rivers(&riv);
  std::fprintf(log_fp, "rivers added\n");
}

// Grows clusters of one terrain from the tiles marked PATCH_AREA until `percentage`
// of the map has been added; logs the phase as "placing <what>" and
// "<what> placed".
void add_desert_patches(std::uint8_t percentage, std::uint16_t min_size, std::uint16_t max_size,
                        std::uint8_t grow_anywhere, terrain_setter set_tile, const char* name,
                        const char* placing, const char* placed) {
  if (percentage == 0) return;
  log_with_timestamp(placing);
  const std::uint16_t target = static_cast<std::uint16_t>(percentage * total_no_of_tiles / 100);
  std::fprintf(log_fp, "no_of_tiles_target = %u\n", unsigned{target});
  claim_flags(PATCH_KEPT_CLEAR | PATCH_TILE, WHO);
  clear_flags(PATCH_KEPT_CLEAR | PATCH_TILE);
  grow_patches(target, min_size, max_size,
               {.method = GROW_BY_CITY_AREA,
                .area_mask = PATCH_KEPT_CLEAR | PATCH_AREA,
                .area_flags = PATCH_AREA,
                .grow_anywhere = grow_anywhere,
                .min_size = 1,
                .set_tile = set_tile,
                .tag_mask = PATCH_TILE,
                .ttl = TTL_DESERT,
                .name = name});
  release_flags(PATCH_KEPT_CLEAR | PATCH_TILE, WHO);
  log_with_timestamp(placed);
}

// GRASSLAND from the shores over the desert in any direction, then PRAIRIE
// that keeps to the desert along shores and rivers.
void add_grass_and_prairie() {
  claim_flags(PATCH_AREA, WHO);
  clear_flags(PATCH_AREA);
  tag_shore_land(PATCH_AREA);
  add_desert_patches(grassland_percentage, grassland_min_size, grassland_max_size, TRUE_BYTE, clus_grass,
                     "add grass", "placing grass", "grass placed");
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (world[t] & RIVER) world_flags[t] |= PATCH_AREA;
    if (terrain_of(world[t]) != DESERT) world_flags[t] &= static_cast<std::uint8_t>(~PATCH_AREA);
  }
  add_desert_patches(prairie_percentage, prairie_min_size, prairie_max_size, 0, clus_prairie, "add prairie",
                     "placing prairie", "prairie placed");
  release_flags(PATCH_AREA, WHO);
}

// Up to twelve special resources on tiles in the open desert (whole city
// area DESERT, found as for the deep desert), away from the start positions
// and from the tiles the river drawing closed.
void add_desert_special_resources() {
  claim_flags(OPEN_DESERT, WHO);
  clear_flags(OPEN_DESERT);
  static std::vector<std::uint8_t> solid;
  if (find_solid_city_areas(TTL_DESERT, solid)) {
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      if (solid[t] && (world_flags[t] & START_BITS) == 0) world_flags[t] |= OPEN_DESERT;
  } else {
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      if ((world_flags[t] & START_BITS) == 0 && count_city_tiles(t, TTL_DESERT) == 20) world_flags[t] |= OPEN_DESERT;
  }
  for (std::uint8_t k = 0; k < 12; ++k) {
    const LocCode c = draw_on_flag_pattern_match(OPEN_DESERT, OPEN_DESERT);
    if (c == NO_TILE) {
      if (k > 2) break;
      std::fprintf(log_fp, "Can place only %u special resources\n", unsigned{k});
      std::printf("Can place only %u special resources\n", unsigned{k});
      landloom_exit();
    }
    world[c] |= special_resource_tab[k];
    world_flags[c] &= static_cast<std::uint8_t>(~OPEN_DESERT);
  }
  release_flags(OPEN_DESERT, WHO);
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
  // START_SPACING (0x80) left beside the rivers by the river drawing still
  // stands and keeps start positions and special resources off those tiles.
  claim_flags(START_BITS, WHO);
  start_pos_params params{.min_rating = startpos_min_rating,
                          .no_of_pos = static_cast<std::uint8_t>(comp_opponents + 1),
                          .city_flag = START_CITY_AREA,
                          .city_dist = starting_pos_dist,
                          .dist_flag = START_SPACING,
                          .human_last = TRUE_BYTE};
  add_starting_positions(&params);
  std::fprintf(log_fp, "starting positions added\n");
  std::fprintf(log_fp, "adding special resources\n");
  add_desert_special_resources();
  release_flags(START_BITS, WHO);
}

}  // namespace landloom
