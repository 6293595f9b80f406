// Hard_fight: the human and two computer players on three big islands, and one
// continent ringed by a wall of MOUNTAINS filling the rest of the world, on
// which the remaining computer players start.
#include <array>
#include <cstdint>
#include <cstdio>

#include "config/keys.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "positions/rating.h"
#include "positions/resources.h"
#include "positions/start_positions.h"
#include "shapes/coast.h"
#include "shapes/islands.h"
#include "shapes/pattern_sets.h"
#include "shapes/terrain_draw.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom {

using namespace hard_fight_bits;

namespace {

const char* const WHO = "scenario_hard_fight";

// Start tiles of the human island (slot 0) and the two computer islands.
std::array<LocCode, 3> island_start_tile{};

// Island terrain mix of this map type unless the file sets its own.
void default_island_weights() {
  if (!found_basic_probability_desert) basic_probability_desert = 50;
  if (!found_basic_probability_prairie) basic_probability_prairie = 100;
  if (!found_basic_probability_tundra) basic_probability_tundra = 20;
}

// The island spacing and the water belt around the islands must be given and
// wide enough for the continent to keep its distance; three island slots
// need at least two computer players.
void check_parameters() {
  if (!found_big_island_dist) {
    std::fprintf(log_fp, "Parameter missing: \"big_island_dist\"\n");
    landloom_exit();
  }
  if (!found_water_width) {
    std::fprintf(log_fp, "Parameter missing: \"water_width\"\n");
    landloom_exit();
  }
  if (water_width <= 199) {
    std::fprintf(log_fp, "Wrong parameter value: \"water_width\" = %lu  (min. 200)\n",
                 static_cast<unsigned long>(water_width));
    landloom_exit();
  }
  if (big_island_dist < 2 * water_width + 200) {
    std::fprintf(log_fp, "Minimum value for 'big_island_dist' is (2 * water_width) + 200\n");
    landloom_exit();
  }
  // Slot 2 owns the second computer island: with one computer player it
  // would have no start bit and the continent a negative number of starts.
  if (comp_opponents < 2) {
    std::fprintf(log_fp, "scenario_hard_fight: comp_opponents must be at least 2\n");
    landloom_exit();
  }
}

// Ocean with a GLACIER row at each pole; the three rows at each end are
// closed to the islands (CLOSED_TO_COMPACT).
void fill_ocean_with_polar_rows() {
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = OCEAN;
  for (LocCode i = 0; i < LX; ++i) world[i] = GLACIER;
  for (LocCode i = total_no_of_tiles - LX; i < total_no_of_tiles; ++i) world[i] = GLACIER;
  for (LocCode i = 0; i < LX3; ++i) world_flags[i] = CLOSED_TO_COMPACT;
  for (LocCode i = total_no_of_tiles - LX3; i < total_no_of_tiles; ++i) world_flags[i] = CLOSED_TO_COMPACT;
}

// The human island and exactly two computer islands, each leaving a water
// belt of water_width (ISLAND_BELT) the continent must not enter.
void build_islands() {
  std::uint16_t size = random_draw_range(human_island_min_size, human_island_max_size);
  std::fprintf(log_fp, "island_size = %u\n", unsigned{size});
  island_start_tile[0] = add_island(size, human_island_min_size, ISLAND_CLASS_COMPACT, big_island_dist, water_width,
                                    basic_probability_desert, basic_probability_prairie, basic_probability_tundra);
  for (unsigned i = 0; i < 2; ++i) {
    size = random_draw_range(comp_island_min_size, comp_island_max_size);
    LocCode start = add_island(size, comp_island_min_size, ISLAND_CLASS_COMPACT, big_island_dist, water_width,
                               basic_probability_desert, basic_probability_prairie, basic_probability_tundra);
    if (i < comp_opponents) island_start_tile[i + 1] = start;
  }
}

// Visits every tile outside the islands' water belts in random order and
// turns each non-GLACIER one into land drawn from the land around it.
// Returns the last land tile placed, or NO_TILE when none was.
// The unvisited tiles are kept as a candidate set (nothing else changes the
// scratch bytes meanwhile), each pick the one the pattern search would make.
LocCode fill_continent() {
  LocCode last_land = NO_TILE;
  growth_zones unvisited{{ISLAND_BELT, 0}};
  for (;;) {
    LocCode t = unvisited.draw(0);
    if (t == NO_TILE) return last_land;
    if (terrain_of(world[t]) != GLACIER) {
      world[t] = draw_island_tile(t, basic_probability_desert, basic_probability_prairie, basic_probability_tundra);
      last_land = t;
    }
    unvisited.set_bits(t, ISLAND_BELT);
  }
}

// Starts on the three islands at their best sites, each with a special
// resource; a start rated below the fixed minimum of its slot ends the run.
void place_island_starts() {
  claim_flags(ISLAND_MASS, WHO);
  for (unsigned s = 0; s < 3; ++s) {
    clear_flags(ISLAND_MASS);
    world_flags[island_start_tile[s]] |= ISLAND_MASS;
    tag_whole_land();
    LocCode start = best_starting_pos();
    // A water belt narrower than the mountain wall lets the wall join an
    // island to the continent and so to the other islands; the search then
    // finds a tile an earlier slot already starts on.  Two players on one
    // tile is no map: stop instead of writing it.
    if (world[start] & (HUMAN_START | COMPUTER_START)) {
      std::fprintf(log_fp, "Could not find a suitable start position on one island\n");
      std::printf("Could not find a suitable start position on one island\n");
      std::fprintf(log_fp, "Location code=%u already holds a start position\n", unsigned{start});
      landloom_exit();
    }
    world[start] |= start_pos_mask[s];
    // Rated in a batch of its own: the search just rated this site on the
    // same rated bits (a start mark is none of them), so the batch finds
    // its rating kept instead of flooding the island again; the rating and
    // what it leaves are those of the rating made alone (positions/rating.h).
    open_rating_batch();
    unsigned rating = rate_1st_pos(start);
    close_rating_batch();
    unsigned needed = (s == 0) ? 10 : 41;
    if (rating < needed) {
      std::fprintf(log_fp, "Could not find a suitable start position on one island\n");
      std::printf("Could not find a suitable start position on one island\n");
      std::fprintf(log_fp, "Location code=%u, rating=%u (%u or more needed)\n", unsigned{start}, rating, needed);
      landloom_exit();
    }
    set_special_resource(start, special_resource_tab[s]);
  }
  release_flags(ISLAND_MASS, WHO);
}

// The remaining computer players start on the continent, off the islands.
void place_continent_starts() {
  claim_flags(ISLAND_MASS, WHO);
  clear_flags(ISLAND_MASS);
  for (LocCode start : island_start_tile) world_flags[start] = ISLAND_MASS;
  tag_whole_land();
  start_pos_params params{.min_rating = startpos_min_rating,
                          .no_of_pos = static_cast<std::uint8_t>(comp_opponents - 2),
                          .city_flag = 0,
                          .city_dist = starting_pos_dist,
                          .dist_flag = ISLAND_MASS,
                          .human_last = 0};
  add_starting_positions(&params);
  release_flags(ISLAND_MASS, WHO);
}

}  // namespace

// Rings the land mass containing `code` with MOUNTAINS: every water tile next
// to one of its tiles becomes MOUNTAINS.  The new mountains are not part of
// the marked mass, so the wall is exactly one tile thick.
void mountain_coast(LocCode code) {
  clear_flags(ALL_FLAGS);
  world_flags[code] = LAND_FLOOD_BIT;
  tag_whole_land();
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (!(world_flags[t] & LAND_FLOOD_BIT)) continue;
    TileWord terrain = terrain_of(world[t]);
    if (terrain == GLACIER || terrain == MOUNTAINS) continue;
    // The neighbour's word as it stands now (an earlier neighbour of a tiny
    // grid may be the same tile), classified inline as is_in_TTL does.
    for_each_neighbour(t, [](LocCode n, TileWord) {
      if (word_TTL(world[n]) & TTL_WATER) world[n] = MOUNTAINS;
    });
  }
}

// Builds the whole Hard_fight map.
void scenario_hard_fight() {
  default_island_weights();
  check_parameters();
  fill_ocean_with_polar_rows();
  build_islands();

  // With the islands' belts covering the whole map no land is placed and
  // there is no shore to wall in.
  LocCode last_land = fill_continent();
  if (last_land != NO_TILE) {
    mountain_coast(last_land);
  } else {
    std::fprintf(log_fp, "scenario_hard_fight: no continent tile placed, no mountain wall\n");
  }

  eliminate_one_tile_islands();
  set_ocean_and_coast();
  set_bonus_resources();

  place_island_starts();
  place_continent_starts();
}

}  // namespace landloom
