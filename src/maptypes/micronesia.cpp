// Micronesia: an ocean strewn with many small islands and nothing else.  All
// players start where the rating allows, the poorest of the chosen sites goes
// to the human player, and up to twelve special resources go to the best
// remaining city sites.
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
#include "support/process_exit.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/world.h"

namespace landloom {

namespace {

// Unless configured, the islands hold no DESERT, PRAIRIE or TUNDRA.
void default_island_weights() {
  if (!found_basic_probability_desert) basic_probability_desert = 0;
  if (!found_basic_probability_prairie) basic_probability_prairie = 0;
  if (!found_basic_probability_tundra) basic_probability_tundra = 0;
}

// Ocean everywhere; the two rows at each pole are closed to the (ragged)
// islands.
void fill_ocean() {
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = OCEAN;
  for (LocCode i = 0; i < LX2; ++i) world_flags[i] = CLOSED_TO_RAGGED;
  for (LocCode i = total_no_of_tiles - LX2; i < total_no_of_tiles; ++i) world_flags[i] = CLOSED_TO_RAGGED;
}

// Small islands until the drawn sizes add up to the land limit; the sum
// counts the sizes asked for, not the tiles actually grown.
void build_islands(std::uint32_t no_of_land_tiles_limit) {
  std::uint32_t sum = 0;
  while (sum < no_of_land_tiles_limit) {
    std::uint16_t size = random_draw_range(small_island_min_size, small_island_max_size);
    sum += size;
    add_island(size, small_island_min_size, ISLAND_CLASS_RAGGED, big_island_dist, small_island_dist,
               basic_probability_desert, basic_probability_prairie, basic_probability_tundra);
  }
}

// All comp_opponents + 1 positions are placed as computer starts; the last
// (lowest rated) of them then becomes the human start.
void place_starts() {
  clear_flags(ALL_FLAGS);
  start_pos_params params{.min_rating = startpos_min_rating,
                          .no_of_pos = static_cast<std::uint8_t>(comp_opponents + 1),
                          .city_flag = START_CITY_AREA,
                          .city_dist = starting_pos_dist,
                          .dist_flag = START_SPACING,
                          .human_last = 0};
  add_starting_positions(&params);

  unsigned slot = comp_opponents + 1u;
  LocCode t = start_pos_idx[slot];
  std::fprintf(log_fp, "changing index %lu (slot %u) to human starting position\n", static_cast<unsigned long>(t),
               slot);
  if ((world[t] & (HUMAN_START | COMPUTER_START)) != COMPUTER_START) {
    std::fprintf(log_fp, "scenario_micronesia: assert failed (changing startpos)\n");
    process_exit(STATUS_INCONSISTENT);
  }
  world[t] = (world[t] & ~(HUMAN_START | COMPUTER_START)) | HUMAN_START;
}

// Up to twelve special resources, each at the best-rated tile outside the
// city areas of the starts and of the earlier sites; fewer than three ends
// the run.
void place_special_resources() {
  for (unsigned k = 0; k < 12; ++k) {
    const rated_site site = best_rated_site(CLOSED_CITY_AREA, 0, rating_width::full);
    const std::uint16_t best_rating = site.rating;
    const LocCode best_index = site.tile;
    std::fprintf(log_fp, "best_rating = %u\n", unsigned{best_rating});
    std::fprintf(log_fp, "best_index = %lu\n", static_cast<unsigned long>(best_index));
    if (best_rating == 0) {
      std::fprintf(log_fp, "Can place only %u special resources\n", k);
      if (k > 2) break;
      // Logged a second time on purpose: the run log of this abort has always carried the line twice.
      std::fprintf(log_fp, "Can place only %u special resources\n", k);
      std::printf("Can place only %u special resources\n", k);
      landloom_exit();
    }
    set_special_resource(best_index, special_resource_tab[k]);
    tag_city_tiles(best_index, CLOSED_CITY_AREA);
  }
}

}  // namespace

// Builds the whole Micronesia map.
void scenario_micronesia() {
  default_island_weights();
  std::uint32_t no_of_land_tiles_limit = land_percentage * total_no_of_tiles / 100;
  std::fprintf(log_fp, "no_of_land_tiles_limit = %lu\n", static_cast<unsigned long>(no_of_land_tiles_limit));
  fill_ocean();
  build_islands(no_of_land_tiles_limit);

  eliminate_one_tile_islands();
  set_ocean_and_coast();
  set_bonus_resources();

  place_starts();
  place_special_resources();
}

}  // namespace landloom
