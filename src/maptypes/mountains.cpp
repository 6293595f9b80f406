// The "Mountains" map type: a world of solid rock with lakes cut into it,
// rivers running down to the lakes, fertile shores and valley floors, glaciers
// over the bare high rock, special resources in the heart of the range and a
// human start carved into a small valley far from the computer opponents.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "config/keys.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "positions/resources.h"
#include "positions/start_positions.h"
#include "rivers/rivers.h"
#include "shapes/coast.h"
#include "shapes/lakes.h"
#include "shapes/terrain_draw.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/grid_counts.h"
#include "world/world.h"

namespace landloom {

using namespace mountains_bits;

namespace {

constexpr const char* WHO = "scenario_mountains";

// Terrain kinds that make a mountain tile next to them fertile:
// GRASSLAND, TERRAIN_7, FOREST and HILLS.
constexpr TtlMask TTL_FERTILE = TTL_GRASSLAND | TTL_TERRAIN_7 | TTL_FOREST | TTL_HILLS;
// Tiles a glacier or special-resource spot may sit in: GLACIER or MOUNTAINS.
constexpr TtlMask TTL_HIGH_ROCK = TTL_GLACIER | TTL_MOUNTAINS;

constexpr TileWord with_terrain(TileWord word, TileWord terrain) { return (word & ~TERRAIN_MASK) | terrain; }

// Refuses a configured human start position other than 0: the human start is
// either the carved valley or the last rated position.
void check_human_start_pos() {
  if (found_human_start_pos && human_start_pos != 0) {
    std::fprintf(log_fp, "human_start_pos=%u.  In this scenario, only 0 is allowed.\n", unsigned{human_start_pos});
    std::printf("human_start_pos=%u.  In this scenario, only 0 is allowed.\n", unsigned{human_start_pos});
    landloom_exit();
  }
}

// Cuts lakes into the rock until the drawn lake sizes add up to the target.
// The sum counts the drawn sizes, not the tiles the builder really flooded.
void add_mountain_lakes() {
  claim_flags(LAKE_SHORE, WHO);
  const std::uint16_t target = static_cast<std::uint16_t>(lake_percentage * total_no_of_tiles / 100);
  std::fprintf(log_fp, "no_of_lake_tiles_target = %u\n", unsigned{target});
  std::uint16_t sum = 0;
  while (sum < target) {
    const std::uint16_t size = random_draw_range(min_lake_size, max_lake_size);
    sum = static_cast<std::uint16_t>(sum + size);
    add_lake(size, lake_dist, LAKE_SHORE, 1);
  }
  release_flags(LAKE_SHORE, WHO);
}

// Rivers down to the lakes; every river tile takes its terrain from its flow.
void add_mountain_rivers() {
  const river_request riv{.rain_func = rain_on_land_uniform,
                          .visibility = found_river_visibility ? river_visibility : std::uint16_t{100},
                          .change_terrain = TRUE_BYTE,
                          .mountain_rivers = 0,
                          .mountain_river_terrain = 0};
  add_rivers(&riv);
  std::fprintf(log_fp, "rivers added\n");
}

// Scatters GRASSLAND, FOREST, TERRAIN_7 and HILLS over the land along the
// lake shores (land with an OCEAN or COAST neighbour).
void make_shores_fertile() {
  // The pass turns land into land only, so the water around each tile can
  // be counted for the whole grid before it.
  static std::vector<std::uint8_t> water;
  const bool counted = count_neighbour_kinds(TTL_OCEAN | TTL_COAST, water);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (!is_in_TTL(t, TTL_LAND) ||
        (counted ? water[t] : count_neighborhood_tiles(t, TTL_OCEAN | TTL_COAST)) == 0)
      continue;
    const std::uint16_t r = random_draw_range(1, 100);
    if (r <= 11)
      world[t] = with_terrain(world[t], GRASSLAND);
    else if (r <= 22)
      world[t] = with_terrain(world[t], FOREST);
    else if (r == 23)
      world[t] = with_terrain(world[t], TERRAIN_7);
    else if (r <= 25)
      world[t] = with_terrain(world[t], HILLS);
  }
}

// One pass over the map softening the foot of the mountains: rock next to
// fertile land may turn into FOREST, HILLS or GRASSLAND.  Tiles changed
// earlier in the pass count for the tiles after them.
//
// The fertile tiles adjacent to each tile are counted for the whole grid
// before the pass where the counts can be had; rock turning fertile then
// adds itself to the counts of its adjacent tiles (adjacency goes both
// ways), and no tile stops being fertile during the pass.
// Literal form: the golden results (tests/golden), whose 23 Mountains runs cover it.
void soften_mountain_foot() {
  static std::vector<std::uint8_t> fertile;
  const bool counted = count_adjacent_kinds(TTL_FERTILE, fertile);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (terrain_of(world[t]) != MOUNTAINS ||
        (counted ? fertile[t] : count_adjacent_tiles(t, TTL_FERTILE)) == 0)
      continue;
    const std::uint16_t r = random_draw_range(1, 100);
    if (r > 6) continue;
    if (r <= 3)
      world[t] = with_terrain(world[t], FOREST);
    else if (r <= 5)
      world[t] = with_terrain(world[t], HILLS);
    else
      world[t] = with_terrain(world[t], GRASSLAND);
    if (counted) for_each_adjacent(t, [](LocCode n, TileWord) { ++fertile[n]; });
  }
}

// Sets `bit` on every tile whose 20 city-area tiles all lie on the map and
// are of the given terrain kinds: from the grid-wide runs where they can be
// had, else (a reserved terrain code, a tiny grid) counted tile by tile.
void tag_solid_city_areas(TtlMask mask, std::uint8_t bit) {
  static std::vector<std::uint8_t> solid;
  if (!find_solid_city_areas(mask, solid)) {
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      if (count_city_tiles(t, mask) == 20) world_flags[t] |= bit;
    return;
  }
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    world_flags[t] = static_cast<std::uint8_t>(world_flags[t] | (-solid[t] & bit));
}

// Seeds glaciers in the heart of the range and grows them over bare rock
// until the glacier target is reached or no rock is left to grow into.
void add_glaciers() {
  claim_flags(ROCK_BITS, WHO);
  clear_flags(ROCK_BITS);
  tag_solid_city_areas(TTL_MOUNTAINS, SOLID_ROCK);

  std::uint16_t glacier_tiles = 0;
  const std::uint8_t seeds = static_cast<std::uint8_t>(random_draw_range(1, max_no_of_glaciers));
  for (std::uint8_t i = 0; i < seeds; ++i) {
    const LocCode seed = draw_on_flag_pattern_match(SOLID_ROCK, SOLID_ROCK);
    if (seed == NO_TILE) {
      std::fprintf(log_fp, "not enough glacier starting points\n");
      break;
    }
    add_glacier_tile(seed);
    ++glacier_tiles;
  }

  const std::uint16_t target = static_cast<std::uint16_t>(glacier_percentage * total_no_of_tiles / 100);
  std::fprintf(log_fp, "no_of_glacier_tiles_target = %u\n", unsigned{target});
  while (glacier_tiles < target) {
    const LocCode t = draw_on_flag_pattern_match(GLACIER_FRONTIER, GLACIER_FRONTIER);
    if (t == NO_TILE) {
      std::fprintf(log_fp, "premature end of glacier generation\n");
      break;
    }
    add_glacier_tile(t);
    ++glacier_tiles;
  }
  release_flags(ROCK_BITS, WHO);
  std::fprintf(log_fp, "glaciers added\n");
}

// Coast and bonus resources; a glacier that received nothing but
// BONUS_RESOURCE_1 goes back to bare rock and the pattern is laid again.
void finish_coast_and_bonus() {
  set_ocean_and_coast();
  set_bonus_resources();
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    if (world[t] == (GLACIER | BONUS_RESOURCE_1)) world[t] = MOUNTAINS;
  set_ocean_and_coast();
  set_bonus_resources();
}

// Brings the solid-high-rock mark SOLID_ROCK up to date after `code` changed its
// terrain: only the tiles whose city areas hold `code` can have changed, and
// those are the tiles of its own city area.
void retag_solid_city_areas_around(LocCode code) {
  for_each_city_tile(code, [](LocCode t, TileWord) {
    if (count_city_tiles(t, TTL_HIGH_ROCK) == 20)
      world_flags[t] |= SOLID_ROCK;
    else
      world_flags[t] &= static_cast<std::uint8_t>(~SOLID_ROCK);
  });
}

// Up to twelve special resources in the high rock.  Each spot turns its
// centre and one more tile into HILLS, so no later spot can have that centre
// in its city area: the spots keep apart without a distance rule.
//
// Every spot starts from fresh marks: SOLID_ROCK on the tiles whose whole city
// area is high rock, no SPOT_AREA.  Rather than clearing and tagging the whole
// grid for each spot, the marks are mended where the last spot changed them:
// SPOT_AREA was set only on its city area, and SOLID_ROCK can change only
// around its two HILLS.
// Literal form: the golden results (tests/golden), whose 23 Mountains runs cover it.
void add_mountain_special_resources() {
  claim_flags(ROCK_BITS, WHO);
  clear_flags(ROCK_BITS);
  tag_solid_city_areas(TTL_HIGH_ROCK, SOLID_ROCK);
  LocCode last_centre = NO_TILE, last_hills = NO_TILE;
  for (std::uint8_t k = 0; k < 12; ++k) {
    if (last_centre != NO_TILE) {
      world_flags[last_centre] &= static_cast<std::uint8_t>(~SPOT_AREA);
      for_each_city_tile(last_centre,
                         [](LocCode t, TileWord) { world_flags[t] &= static_cast<std::uint8_t>(~SPOT_AREA); });
      retag_solid_city_areas_around(last_centre);
      retag_solid_city_areas_around(last_hills);
    }
    const LocCode c = draw_on_flag_pattern_match(SOLID_ROCK, SOLID_ROCK);
    if (c == NO_TILE) {
      std::fprintf(log_fp, "not enough places for special resources\n");
      if (k > 2) break;
      std::printf("not enough places for special resources\n");
      landloom_exit();
    }
    tag_city_tiles(c, SPOT_AREA);
    world[c] = HILLS;
    world_flags[c] &= static_cast<std::uint8_t>(~SPOT_AREA);
    const LocCode h = draw_on_flag_pattern_match(SPOT_AREA, SPOT_AREA);
    world[h] = HILLS;
    world_flags[h] &= static_cast<std::uint8_t>(~SPOT_AREA);
    const LocCode s = draw_on_flag_pattern_match(SPOT_AREA, SPOT_AREA);
    world[s] |= special_resource_tab[k];
    last_centre = c;
    last_hills = h;
  }
  release_flags(ROCK_BITS, WHO);
  std::fprintf(log_fp, "special resources added\n");
}

// The computer starts by rating; when human_start_pos is given (as 0) the
// human start is the last of these positions.
void add_rated_starting_positions() {
  start_pos_params params{
      .min_rating = startpos_min_rating,
      .no_of_pos = found_human_start_pos ? static_cast<std::uint8_t>(comp_opponents + 1) : comp_opponents,
      .city_flag = 0,
      .city_dist = starting_pos_dist,
      .dist_flag = START_SPACING,
      .human_last = found_human_start_pos ? TRUE_BYTE : FALSE_BYTE};
  add_starting_positions(&params);
  std::fprintf(log_fp, "computer starting positions added\n");
}

// Takes one tile of the valley area and gives it the whole word `word`;
// `untag` clears its VALLEY_AREA mark so the next draw cannot take it again.
void carve_valley_tile(TileWord word, bool untag) {
  const LocCode t = draw_on_flag_pattern_match(VALLEY_AREA, VALLEY_AREA);
  world[t] = word;
  if (untag) world_flags[t] &= static_cast<std::uint8_t>(~VALLEY_AREA);
}

// Carves the human valley into solid rock away from the computer starts:
// a GRASSLAND start tile with one more GRASSLAND and two FOREST tiles around.
void carve_human_valley() {
  claim_flags(ROCK_BITS, WHO);
  clear_flags(ROCK_BITS);
  tag_solid_city_areas(TTL_HIGH_ROCK, SOLID_ROCK);
  const LocCode c = draw_on_flag_pattern_match(SOLID_ROCK | START_SPACING, SOLID_ROCK);
  if (c == NO_TILE) {
    std::fprintf(log_fp, "no suitable place for human starting position\n");
    std::printf("no suitable place for human starting position\n");
    landloom_exit();
  }
  tag_neighborhood_tiles(c, VALLEY_AREA);
  world[c] = HUMAN_START | GRASSLAND;
  world_flags[c] &= static_cast<std::uint8_t>(~VALLEY_AREA);
  carve_valley_tile(GRASSLAND, true);
  carve_valley_tile(FOREST, true);
  carve_valley_tile(FOREST, false);
  release_flags(ROCK_BITS, WHO);
}

}  // namespace

// Turns one tile into glacier and offers its bare-rock adjacent tiles (whole
// word MOUNTAINS, so no river or bonus) for further growth.
void add_glacier_tile(LocCode code) {
  world[code] = GLACIER;
  world_flags[code] &= static_cast<std::uint8_t>(~(SOLID_ROCK | GLACIER_FRONTIER));
  for_each_adjacent(code, [](LocCode n, TileWord word) {
    if (word == MOUNTAINS) world_flags[n] |= GLACIER_FRONTIER;
  });
}

// Builds the whole Mountains map.
void scenario_mountains() {
  check_human_start_pos();
  for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = MOUNTAINS;
  add_mountain_lakes();
  eliminate_one_tile_islands();
  add_mountain_rivers();
  make_shores_fertile();
  soften_mountain_foot();
  soften_mountain_foot();
  std::fprintf(log_fp, "more fertile tiles added\n");
  add_glaciers();
  finish_coast_and_bonus();
  add_mountain_special_resources();

  claim_flags(START_BITS, WHO);
  clear_flags(START_BITS);
  add_rated_starting_positions();
  if (!found_human_start_pos) carve_human_valley();
  release_flags(START_BITS, WHO);
}

}  // namespace landloom
