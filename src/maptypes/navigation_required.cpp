// Navigation_required: an ocean world with one island per player, further big
// islands and a scatter of small islands; nobody reaches anybody without ships.
#include <array>
#include <cstdint>
#include <cstdio>

#include "config/keys.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "positions/resources.h"
#include "positions/start_positions.h"
#include "shapes/coast.h"
#include "shapes/islands.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/world.h"

namespace landloom {

using namespace navigation_bits;

namespace {

const char* const WHO = "scenario_nav_required";

// Start tile of the island of each player slot (0 human, 1.. computers).
std::array<LocCode, 20> island_start_tile{};

// Refuses a configuration with fewer computer islands than computer players.
void check_comp_island_count() {
  if (min_no_of_comp_islands >= comp_opponents) return;
  const char* format =
      "Parameter 'min_no_of_comp_islands' must be greater or equal to parameter 'comp_opponents'\n"
      "Your value for 'min_no_of_comp_islands': %u\n"
      "Your value for 'comp_opponents': %u\n";
  std::fprintf(stderr, format, unsigned{min_no_of_comp_islands}, unsigned{comp_opponents});
  std::printf(format, unsigned{min_no_of_comp_islands}, unsigned{comp_opponents});
  landloom_exit();
}

// Island terrain mix of this map type unless the file sets its own.
void default_island_weights() {
  if (!found_basic_probability_desert) basic_probability_desert = 50;
  if (!found_basic_probability_prairie) basic_probability_prairie = 100;
  if (!found_basic_probability_tundra) basic_probability_tundra = 20;
}

// Ocean everywhere with a GLACIER row at each pole; the three rows at each
// end are closed to big islands (CLOSED_TO_COMPACT).
void fill_ocean_with_polar_rows() {
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = OCEAN;
  for (LocCode i = 0; i < LX; ++i) world[i] = GLACIER;
  for (LocCode i = total_no_of_tiles - LX; i < total_no_of_tiles; ++i) world[i] = GLACIER;
  claim_flags(CLOSED_TO_COMPACT, WHO);
  for (LocCode i = 0; i < LX3; ++i) world_flags[i] = CLOSED_TO_COMPACT;
  for (LocCode i = total_no_of_tiles - LX3; i < total_no_of_tiles; ++i) world_flags[i] = CLOSED_TO_COMPACT;
}

// One island of the given class with the zones every island leaves behind.
LocCode add_nav_island(std::uint16_t size, std::uint16_t min_size, std::uint8_t island_class) {
  return add_island(size, min_size, island_class, big_island_dist, small_island_dist, basic_probability_desert,
                    basic_probability_prairie, basic_probability_tundra);
}

// The human island, the computer islands (the first comp_opponents of them
// host a player) and the small islands, in that order.
void build_islands(std::uint16_t no_of_comp_islands, std::uint16_t no_of_small_islands) {
  std::uint16_t size = random_draw_range(human_island_min_size, human_island_max_size);
  std::fprintf(log_fp, "scenario_nav_required: island_size = %u\n", unsigned{size});
  island_start_tile[0] = add_nav_island(size, human_island_min_size, ISLAND_CLASS_COMPACT);

  claim_flags(COMPUTER_ISLANDS_RESERVED, WHO);
  for (int i = 0; i < no_of_comp_islands; ++i) {
    std::fprintf(log_fp, "Adding big island %d\n", i);
    size = random_draw_range(comp_island_min_size, comp_island_max_size);
    LocCode start = add_nav_island(size, comp_island_min_size, ISLAND_CLASS_COMPACT);
    if (i < comp_opponents) island_start_tile[i + 1] = start;
  }
  release_flags(COMPUTER_ISLANDS_RESERVED, WHO);

  for (int j = 0; j < no_of_small_islands; ++j) {
    std::fprintf(log_fp, "Adding small island %d\n", j);
    size = random_draw_range(small_island_min_size, small_island_max_size);
    add_nav_island(size, small_island_min_size, ISLAND_CLASS_RAGGED);
  }
  release_flags(CLOSED_TO_COMPACT, WHO);
}

// Each player starts at the best site of its own island; the first three
// get a special resource beside the start.
void place_island_starts() {
  for (unsigned s = 0; s <= comp_opponents; ++s) {
    clear_flags(ALL_FLAGS);
    world_flags[island_start_tile[s]] |= ISLAND_MASS;
    tag_whole_land();
    LocCode start = best_starting_pos();
    world[start] |= start_pos_mask[s];
    if (s < 3) set_special_resource(start, special_resource_tab[s]);
  }
}

}  // namespace

// Builds the whole Navigation_required map.
void scenario_nav_required() {
  check_comp_island_count();
  default_island_weights();

  std::uint16_t no_of_comp_islands = random_draw_range(min_no_of_comp_islands, max_no_of_comp_islands);
  std::fprintf(log_fp, "scenario_nav_required: no_of_comp_islands = %u\n", unsigned{no_of_comp_islands});
  std::uint16_t no_of_small_islands = random_draw_range(min_no_of_small_islands, max_no_of_small_islands);
  std::fprintf(log_fp, "scenario_nav_required: no_of_small_islands = %u\n", unsigned{no_of_small_islands});

  fill_ocean_with_polar_rows();
  build_islands(no_of_comp_islands, no_of_small_islands);

  eliminate_one_tile_islands();
  set_ocean_and_coast();
  set_bonus_resources();

  place_island_starts();
}

}  // namespace landloom
