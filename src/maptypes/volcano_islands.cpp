// Volcano_Islands: an ocean studded with compact MOUNTAINS islands kept apart
// by open water, their shores and mountain feet turned partly fertile.  All
// players start on the islands; up to twelve special resources go to the
// best remaining island sites.
#include <cstdint>
#include <cstdio>

#include "config/keys.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "positions/rating.h"
#include "positions/resources.h"
#include "positions/start_positions.h"
#include "shapes/clusters.h"
#include "shapes/coast.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/world.h"

namespace landloom {

namespace {

using namespace volcano_bits;

const char* const WHO = "scenario_volcano_islands";

// GRASSLAND, TERRAIN_7, FOREST or HILLS: the fertile terrain a mountain foot
// can turn into.
constexpr TtlMask TTL_FERTILE = TTL_GRASSLAND | TTL_TERRAIN_7 | TTL_FOREST | TTL_HILLS;

TileWord with_terrain(TileWord word, TileWord terrain) { return (word & ~TERRAIN_MASK) | terrain; }

// Terrain setter of the volcanoes: MOUNTAINS, the rest of the word kept.
TileWord mountains(LocCode code) { return with_terrain(world[code], MOUNTAINS); }

// One volcano of a freshly drawn size; returns the tiles it placed.
std::uint16_t add_volcano() {
  cluster_params volcano{.method = GROW_BY_SIDES,
                         .start_points = 1,
                         .area_mask = VOLCANO_ZONE,
                         .area_flags = 0,
                         .grow_anywhere = 0,
                         .size = random_draw_range(island_min_size, island_max_size),
                         .min_size = 5,
                         .set_tile = mountains,
                         .tag_mask = VOLCANO_TILE,
                         .exclude_mask = 0,
                         .border_mask = 0,
                         .ttl = TTL_WATER | TTL_LAND,
                         .name = "add volcanos",
                         .zone1_mask = VOLCANO_ZONE,
                         .zone2_mask = 0,
                         .zone1_dist = island_dist,
                         .zone2_dist = 0};
  add_clusters(&volcano);
  return volcano.tiles_added;
}

// Volcanoes until island_percentage of the map is MOUNTAINS; the sum is
// compared before each volcano, so the last one may overshoot.
void place_volcanoes() {
  log_with_timestamp("placing volcanos");
  std::uint16_t target = static_cast<std::uint16_t>(total_no_of_tiles * island_percentage / 100);
  std::fprintf(log_fp, "no_of_tiles_target = %u\n", unsigned{target});
  claim_flags(VOLCANO_BITS, WHO);
  clear_flags(VOLCANO_BITS);
  std::uint16_t sum = 0;
  while (sum < target) sum = static_cast<std::uint16_t>(sum + add_volcano());
  release_flags(VOLCANO_BITS, WHO);
  log_with_timestamp("volcanos placed");
}

// Land tiles touching water turn GRASSLAND, FOREST, TERRAIN_7 or HILLS by
// chance (about one in four).
void fertile_shores() {
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (!is_in_TTL(t, TTL_LAND) || count_neighborhood_tiles(t, TTL_WATER) == 0) continue;
    std::uint16_t r = random_draw_range(1, 100);
    if (r <= 11) {
      world[t] = with_terrain(world[t], GRASSLAND);
    } else if (r <= 22) {
      world[t] = with_terrain(world[t], FOREST);
    } else if (r == 23) {
      world[t] = with_terrain(world[t], TERRAIN_7);
    } else if (r <= 25) {
      world[t] = with_terrain(world[t], HILLS);
    }
  }
}

// One pass over the map: MOUNTAINS next to fertile land sometimes turn
// FOREST, HILLS or GRASSLAND; changes count for the tiles after them.
void fertile_mountain_foot() {
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (terrain_of(world[t]) != MOUNTAINS || count_adjacent_tiles(t, TTL_FERTILE) == 0) continue;
    std::uint16_t r = random_draw_range(1, 100);
    if (r <= 3) {
      world[t] = with_terrain(world[t], FOREST);
    } else if (r <= 5) {
      world[t] = with_terrain(world[t], HILLS);
    } else if (r == 6) {
      world[t] = with_terrain(world[t], GRASSLAND);
    }
  }
}

// comp_opponents computer starts, then the human start, on the islands.
void place_starts() {
  start_pos_params params{.min_rating = startpos_min_rating,
                          .no_of_pos = static_cast<std::uint8_t>(comp_opponents + 1),
                          .city_flag = START_CITY_AREA,
                          .city_dist = starting_pos_dist,
                          .dist_flag = START_SPACING,
                          .spare1 = 0xFF,
                          .spare2 = 0xFF,
                          .human_last = 0xFF};
  add_starting_positions(&params);
}

// Up to twelve special resources at the best-rated tiles outside the city
// areas of the starts and earlier sites; fewer than three ends the run.
void place_special_resources() {
  for (std::uint8_t j = 0; j < 12; ++j) {
    // The ratings are cut to their low byte on purpose (256 or more counts as
    // the remainder): the sites a seed picks depend on it.
    const rated_site site = best_rated_site(CLOSED_CITY_AREA, 0, rating_width::low_byte);
    const std::uint16_t best_rating = site.rating;
    const LocCode best_index = site.tile;
    std::fprintf(log_fp, "best_rating = %u\n", unsigned{best_rating});
    std::fprintf(log_fp, "best_index = %lu\n", static_cast<unsigned long>(best_index));
    if (best_rating == 0) {
      std::fprintf(log_fp, "Can place only %u special resources\n", unsigned{j});
      if (j > 2) break;
      std::printf("Can place only %u special resources\n", unsigned{j});
      landloom_exit();
    }
    set_special_resource(best_index, special_resource_tab[j]);
    tag_city_tiles(best_index, CLOSED_CITY_AREA);
  }
}

}  // namespace

// Builds the whole Volcano_Islands map.
void scenario_volcano_islands() {
  if (!found_comp_opponents) comp_opponents = 1;
  if (!found_startpos_min_rating) startpos_min_rating = 8;
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = OCEAN;

  place_volcanoes();
  fertile_shores();
  fertile_mountain_foot();
  fertile_mountain_foot();
  std::fprintf(log_fp, "more fertile tiles added\n");

  set_ocean_and_coast();
  set_bonus_resources();
  place_starts();
  place_special_resources();
  std::fprintf(log_fp, "special resources added\n");
}

}  // namespace landloom
