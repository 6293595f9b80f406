// The "Great_Plains" map type: a world of PRAIRIE, one continent or four
// continents parted by ocean channels wider than water_width, with lakes,
// rivers, a MOUNTAINS belt along each pole that thins out towards the
// equator, GRASSLAND along the shores, FOREST at the foot of the mountains
// and special resources inside the polar mountains.
#include <algorithm>
#include <array>
#include <bit>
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

using namespace great_plains_bits;

namespace {

constexpr const char* WHO = "scenario_great_plains";

// Least spacing of the four continent seeds, by map size class.
constexpr std::array<std::uint16_t, 6> area_dist = {
    1500,  // map size 35
    1800,  // map size 50
    2000,  // map size 70
    2200,  // map size 100
    2500,  // map size 150
    3000,  // map size 230
};

// Tiles the polar mountains leave alone: OCEAN, COAST and river tiles.
constexpr TtlMask TTL_RESISTS_MOUNTAINS = TTL_OCEAN | TTL_COAST | TTL_RIVER;
// Special-resource spots need more than 17 city-area tiles of these.
constexpr TtlMask TTL_MOUNTAINS_OR_OFF_MAP = TTL_MOUNTAINS | TTL_OFF_MAP;
// Special resources keep this far from each other.
constexpr Distance SPECIAL_RESOURCE_DIST = 450;

constexpr TileWord with_terrain(TileWord word, TileWord terrain) { return (word & ~TERRAIN_MASK) | terrain; }

// Terrain setters of the lake, grass and forest clusters.
TileWord ocean(LocCode) { return OCEAN; }
TileWord grass(LocCode code) { return with_terrain(world[code], GRASSLAND); }
TileWord forest(LocCode code) { return with_terrain(world[code], FOREST); }

// Map-type defaults for keys the configuration file did not set.
void apply_great_plains_defaults() {
  if (!found_comp_opponents) comp_opponents = 1;
  if (!found_startpos_min_rating) startpos_min_rating = 8;
  if (!found_mountain_stripe) mountain_stripe = 12;
  if (!found_mountain_stripe_uncond) mountain_stripe_uncond = 2;
  if (!found_grassland_percentage) grassland_percentage = 1;
  if (!found_grassland_min_size) grassland_min_size = 1;
  if (!found_grassland_max_size) grassland_max_size = 6;
  if (!found_forest_percentage) forest_percentage = 1;
  if (!found_forest_min_size) forest_min_size = 2;
  if (!found_forest_max_size) forest_max_size = 8;
}

void fill_world(TileWord word) {
  for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = word;
}

// Grows continent `mask` (one of CONTINENT_FRONTIER) by one candidate tile
// not closed to it, and closes everything within water_width of that tile to
// the three other continents; 0xff when the continent has no candidate left.
// `zones` keeps the four continents' candidates in the order of their bits.
// Literal form: GreatPlainsSpeed.ContinentGrowthMatchesTheLiteralStepByStep (tests/maptypes).
std::uint8_t add_one_tile(growth_zones& zones, std::uint8_t mask) {
  const std::uint8_t closed = static_cast<std::uint8_t>(mask << 4);  // its CONTINENT_CLOSED bit
  const LocCode t = zones.draw(static_cast<unsigned>(std::countr_zero(mask)));
  if (t == NO_TILE) return 0xff;
  world[t] = PRAIRIE;
  zones.set_bits(t, ALL_CLOSED);
  zones.tag_neighbourhood(t, mask);
  zones.tag_radius(t, water_width, static_cast<std::uint8_t>(ALL_CLOSED & ~closed));
  return 0;
}

// Four seeds more than effective_area_dist apart, then four continents
// growing one tile per pass each, continent 0 first.
void grow_four_continents() {
  const std::uint16_t table_dist = area_dist[map_size_idx];
  std::fprintf(log_fp, "scenario_great_plains: area_dist[map_size_idx] = %u\n", unsigned{table_dist});
  const std::uint16_t effective_area_dist =
      std::max(static_cast<std::uint16_t>(water_width + 100), table_dist);
  std::fprintf(log_fp, "scenario_great_plains: effective_area_dist = %u\n", unsigned{effective_area_dist});
  fill_world(OCEAN);

  std::array<LocCode, 4> seed{};
  claim_flags(NEAR_SEED, WHO);
  clear_flags(NEAR_SEED);
  for (unsigned i = 0; i < 4; ++i) {
    seed[i] = draw_on_flag_pattern_match(NEAR_SEED, 0);
    std::fprintf(log_fp, "seed point %u: tile %lu\n", i, static_cast<unsigned long>(seed[i]));
    if (seed[i] == NO_TILE) {
      std::fprintf(log_fp, "can find only %u seed points\n", i);
      std::printf("can find only %u seed points\n", i);
      landloom_exit();
    }
    tag_inside_radius(seed[i], effective_area_dist, NEAR_SEED);
  }
  release_flags(NEAR_SEED, WHO);

  claim_flags(CONTINENT_GROWTH_BITS, WHO);
  clear_flags(CONTINENT_GROWTH_BITS);
  for (unsigned i = 0; i < 4; ++i) world_flags[seed[i]] |= CONTINENT_FRONTIER[i];
  growth_zones zones{{CONTINENT_FRONTIER[0] | CONTINENT_CLOSED[0], CONTINENT_FRONTIER[0]},
                     {CONTINENT_FRONTIER[1] | CONTINENT_CLOSED[1], CONTINENT_FRONTIER[1]},
                     {CONTINENT_FRONTIER[2] | CONTINENT_CLOSED[2], CONTINENT_FRONTIER[2]},
                     {CONTINENT_FRONTIER[3] | CONTINENT_CLOSED[3], CONTINENT_FRONTIER[3]}};
  std::uint8_t pending = ALL_FRONTIERS;
  while (pending != 0) {
    for (unsigned i = 0; i < 4; ++i) {
      const std::uint8_t bit = CONTINENT_FRONTIER[i];
      if ((pending & bit) && add_one_tile(zones, bit) != 0) pending &= static_cast<std::uint8_t>(~bit);
    }
  }
  release_flags(CONTINENT_GROWTH_BITS, WHO);
}

// Lakes of OCEAN until the lake target is reached, out of the polar belts
// unless allow_lakes_near_poles is set, lake_dist apart (LAKE_ZONE).
void add_plains_lakes() {
  log_with_timestamp("placing lakes");
  if (lake_percentage > 0) {
    const std::uint16_t target = static_cast<std::uint16_t>(lake_percentage * total_no_of_tiles / 100);
    std::fprintf(log_fp, "scenario_great_plains: no_of_tiles_target = %u\n", unsigned{target});
    claim_flags(LAKE_BITS, WHO);
    clear_flags(LAKE_BITS);
    if (allow_lakes_near_poles == 0) {
      // The northern band is one tile longer than the southern one.
      const std::uint32_t m = std::min(LX * mountain_stripe, total_no_of_tiles - 1);
      for (std::uint32_t i = 0; i <= m; ++i) world_flags[i] |= LAKE_ZONE;
      for (std::uint32_t i = total_no_of_tiles - m; i < total_no_of_tiles; ++i) world_flags[i] |= LAKE_ZONE;
    }
    std::uint16_t sum = 0;
    while (sum < target) {
      const std::uint16_t size = random_draw_range(min_lake_size, max_lake_size);
      cluster_params p{.method = GROW_TO_SEA,
                       .start_points = 1,
                       .area_mask = LAKE_ZONE,
                       .area_flags = 0,
                       .grow_anywhere = 0,
                       .size = size,
                       .min_size = min_lake_size,
                       .set_tile = ocean,
                       .tag_mask = LAKE_TILE,
                       .border_mask = LAKE_SHORE,
                       .ttl = TTL_WATER | TTL_LAND,
                       .name = "add lakes",
                       .zone1_mask = LAKE_ZONE,
                       .zone1_dist = lake_dist};
      add_clusters(&p);
      sum = static_cast<std::uint16_t>(sum + p.tiles_added);
    }
    release_flags(LAKE_BITS, WHO);
  }
  log_with_timestamp("lakes placed");
}

// Rivers on the plains; with several continents they need less flow to show.
void add_plains_rivers() {
  const river_request riv{.rain_func = rain_on_land_uniform,
                          .visibility = static_cast<std::uint16_t>((water_width > 0) ? 80 / 3 : 80),
                          .change_terrain = 0,
                          .mountain_rivers = 0,
                          .mountain_river_terrain = 0};
  std::fprintf(log_fp, "adding rivers\n");
  std::fprintf(log_fp, "scenario_great_plains: riv.visibility = %u\n", unsigned{riv.visibility});
  add_rivers(&riv);
  std::fprintf(log_fp, "rivers added\n");
}

bool resists_mountains(LocCode code) { return is_in_TTL(code, TTL_RESISTS_MOUNTAINS) != 0; }

// The MOUNTAINS neighbours of every tile while the polar belts are laid,
// counted for the whole grid before them and kept up to date as tiles turn
// into MOUNTAINS (each tile is a neighbour of its neighbours, once); null
// where the counts could not be had and each tile is counted when asked.
std::vector<std::uint8_t>* mountain_neighbours = nullptr;

std::uint8_t count_mountain_neighbours(LocCode code) {
  return mountain_neighbours != nullptr ? (*mountain_neighbours)[code] : count_neighborhood_tiles(code, TTL_MOUNTAINS);
}

void make_mountains(LocCode code) {
  if (mountain_neighbours != nullptr && terrain_of(world[code]) != MOUNTAINS)
    for_each_neighbour(code, [](LocCode n, TileWord) { ++(*mountain_neighbours)[n]; });
  world[code] = MOUNTAINS;
}

// One tile of a graded belt: chance p (percent) unless the tile resists or
// has no MOUNTAINS neighbour; the number is drawn in every case.
void graded_mountain_tile(LocCode code, std::uint32_t p) {
  if (resists_mountains(code)) p = 0;
  if (count_mountain_neighbours(code) == 0) p = 0;
  const std::uint16_t r = random_draw_range(1, 100);
  if (r <= p) make_mountains(code);
}

// The chance of a graded tile at `offset` tiles from the open end of a belt
// `span` tiles long.  A belt of zero width (mountain_stripe equal to
// mountain_stripe_uncond) still visits its one tile, with chance 0.
std::uint32_t graded_chance(std::uint32_t offset, std::uint32_t span) { return span == 0 ? 0 : offset * 100 / span; }

// Solid MOUNTAINS along both poles for mountain_stripe_uncond rows, then
// graded belts out to row mountain_stripe whose chance falls linearly
// towards the equator; the scans run away from the poles, so new mountains
// count as neighbours for the tiles after them.
// Literal form: GreatPlainsSpeed.PolarMountainsMatchTheLiteralBelts (tests/maptypes).
void add_polar_mountains() {
  const std::uint32_t n = LX * mountain_stripe_uncond;
  const std::uint32_t s = LX * mountain_stripe;
  if (n >= total_no_of_tiles || s >= total_no_of_tiles) return;  // belts wider than the map: not configurable
  const std::uint32_t span = (s > n) ? s - n : 0;
  static std::vector<std::uint8_t> counts;
  mountain_neighbours = count_neighbour_kinds(TTL_MOUNTAINS, counts) ? &counts : nullptr;

  for (std::uint32_t i = 0; i <= n; ++i)
    if (!resists_mountains(i)) make_mountains(i);
  for (std::uint32_t i = n; i <= s; ++i) graded_mountain_tile(i, graded_chance(s - i, span));

  const std::uint32_t a = total_no_of_tiles - s;
  const std::uint32_t b = total_no_of_tiles - n;
  for (std::uint32_t i = b; i < total_no_of_tiles; ++i)
    if (!resists_mountains(i)) make_mountains(i);
  for (std::uint32_t i = b; i >= a && i <= b; --i) graded_mountain_tile(i, graded_chance(i - a, span));
  mountain_neighbours = nullptr;
}

// The tile target of a grass or forest phase, logged.
std::uint16_t patch_target(std::uint8_t percentage) {
  const std::uint16_t target = static_cast<std::uint16_t>(percentage * total_no_of_tiles / 100);
  std::fprintf(log_fp, "scenario_great_plains: no_of_tiles_target = %u\n", unsigned{target});
  return target;
}

// Grows clusters from the tiles marked PATCH_AREA until `target` tiles have
// been added.
void add_plains_patches(std::uint16_t target, std::uint16_t min_size, std::uint16_t max_size, growth_method method,
                        terrain_setter set_tile, const char* name) {
  grow_patches(target, min_size, max_size,
               {.method = method,
                .area_mask = PATCH_KEPT_CLEAR | PATCH_AREA,
                .area_flags = PATCH_AREA,
                .grow_anywhere = TRUE_BYTE,
                .min_size = 1,
                .set_tile = set_tile,
                .tag_mask = PATCH_TILE,
                .ttl = TTL_PRAIRIE,
                .name = name});
}

// GRASSLAND clusters starting on shore tiles and spreading over PRAIRIE.
void add_plains_grass() {
  claim_flags(PATCH_AREA, WHO);
  clear_flags(PATCH_AREA);
  tag_shore_land(PATCH_AREA);
  log_with_timestamp("placing grass");
  if (grassland_percentage > 0) {
    const std::uint16_t target = patch_target(grassland_percentage);
    claim_flags(PATCH_KEPT_CLEAR | PATCH_TILE, WHO);
    clear_flags(PATCH_KEPT_CLEAR | PATCH_TILE);
    add_plains_patches(target, grassland_min_size, grassland_max_size, GROW_BY_CITY_AREA, grass, "add grass");
    release_flags(PATCH_KEPT_CLEAR | PATCH_TILE, WHO);
  }
  release_flags(PATCH_AREA, WHO);
  log_with_timestamp("grass placed");
}

// FOREST clusters starting on PRAIRIE at the foot of a mountain range (one
// or two MOUNTAINS neighbours, counted for the whole grid at once where the
// counts can be had) and spreading over PRAIRIE.
void add_plains_forest() {
  log_with_timestamp("placing forest");
  if (forest_percentage > 0) {
    const std::uint16_t target = patch_target(forest_percentage);
    claim_flags(PATCH_AREA | PATCH_KEPT_CLEAR | PATCH_TILE, WHO);
    clear_flags(PATCH_AREA | PATCH_KEPT_CLEAR | PATCH_TILE);
    static std::vector<std::uint8_t> mountains;
    const bool counted = count_neighbour_kinds(TTL_MOUNTAINS, mountains);
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      if (terrain_of(world[t]) != PRAIRIE) continue;
      const std::uint8_t m = counted ? mountains[t] : count_neighborhood_tiles(t, TTL_MOUNTAINS);
      if (m == 1 || m == 2) world_flags[t] |= PATCH_AREA;
    }
    add_plains_patches(target, forest_min_size, forest_max_size, GROW_BY_SIDES, forest, "add forest");
    release_flags(PATCH_AREA | PATCH_KEPT_CLEAR | PATCH_TILE, WHO);
  }
  log_with_timestamp("forest placed");
}

// A special-resource centre lies in the polar mountains: no water in its
// city area and more than 17 of its city-area tiles MOUNTAINS or off the map.
void tag_special_resource_candidate(LocCode code) {
  if (count_city_tiles(code, TTL_OCEAN | TTL_COAST) == 0 && count_city_tiles(code, TTL_MOUNTAINS_OR_OFF_MAP) > 17)
    world_flags[code] |= SPECIAL_SPOT;
}

// Up to twelve special-resource spots inside the polar mountains, centres
// at least 450 apart; the centre and one more tile of each spot turn HILLS.
void add_plains_special_resources() {
  std::fprintf(log_fp, "adding special resources\n");
  claim_flags(SPECIAL_SPOT | SPOT_AREA, WHO);
  clear_flags(SPECIAL_SPOT);
  const std::uint32_t n = std::min(LX * mountain_stripe_uncond, total_no_of_tiles);
  for (LocCode t = 0; t < n; ++t) tag_special_resource_candidate(t);
  // The southern strip is one tile shorter than the northern one.
  for (LocCode t = total_no_of_tiles - n + 1; t < total_no_of_tiles; ++t) tag_special_resource_candidate(t);

  for (std::uint8_t k = 0; k < 12; ++k) {
    clear_flags(SPOT_AREA);
    const LocCode c = draw_on_flag_pattern_match(SPECIAL_SPOT, SPECIAL_SPOT);
    if (c == NO_TILE) {
      if (k > 2) {
        std::fprintf(log_fp, "could place %u only special resources\n", unsigned{k});
        break;
      }
      std::fprintf(log_fp, "not enough places for special resources\n");
      std::printf("not enough places for special resources\n");
      landloom_exit();
    }
    tag_city_tiles(c, SPOT_AREA);
    untag_inside_radius(c, SPECIAL_RESOURCE_DIST, SPECIAL_SPOT);
    world[c] = with_terrain(world[c], HILLS);
    world_flags[c] &= static_cast<std::uint8_t>(~SPOT_AREA);
    const LocCode h = draw_on_flag_pattern_match(SPOT_AREA, SPOT_AREA);
    world[h] = with_terrain(world[h], HILLS);
    world_flags[h] &= static_cast<std::uint8_t>(~SPOT_AREA);
    const LocCode s = draw_on_flag_pattern_match(SPOT_AREA, SPOT_AREA);
    world[s] |= special_resource_tab[k];
  }
  release_flags(SPECIAL_SPOT | SPOT_AREA, WHO);
  std::fprintf(log_fp, "special resources added\n");
}

// All players by rating, the human last.  Bits left by earlier phases are
// not cleared: the tiles the river drawing closed with START_SPACING (0x80)
// stay excluded.
void add_plains_starting_positions() {
  start_pos_params params{.min_rating = startpos_min_rating,
                          .no_of_pos = static_cast<std::uint8_t>(comp_opponents + 1),
                          .city_flag = START_CITY_AREA,
                          .city_dist = starting_pos_dist,
                          .dist_flag = START_SPACING,
                          .human_last = TRUE_BYTE};
  add_starting_positions(&params);
}

}  // namespace

// add_one_tile for continent 0 to 3, for the tests on hand-made grids.
std::uint8_t great_plains_add_one_tile(growth_zones& zones, unsigned continent) {
  return add_one_tile(zones, CONTINENT_FRONTIER[continent]);
}

void great_plains_polar_mountains() { add_polar_mountains(); }

// Builds the whole Great_Plains map.
void scenario_great_plains() {
  apply_great_plains_defaults();
  std::fprintf(log_fp, "scenario_great_plains: water_width = %u\n", unsigned{water_width});
  if (water_width == 0)
    fill_world(PRAIRIE);
  else
    grow_four_continents();
  add_plains_lakes();
  add_plains_rivers();
  add_polar_mountains();
  add_plains_grass();
  add_plains_forest();
  set_ocean_and_coast();
  set_bonus_resources();
  add_plains_special_resources();
  add_plains_starting_positions();
}

}  // namespace landloom
