// The "The_big_river" map type: a northern and a southern land mass grow at
// the same time from an anchor on each edge, each keeping more than
// water_width away from the other, so that one broad channel of water (the
// big river) winds across the whole map between them.  Computer starts,
// human start and special resources are shared out between the two sides.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "config/keys.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "positions/resources.h"
#include "positions/start_positions.h"
#include "rivers/rivers.h"
#include "shapes/coast.h"
#include "shapes/pattern_sets.h"
#include "shapes/terrain_draw.h"
#include "support/process_exit.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom {

using namespace big_river_bits;

namespace {

constexpr const char* WHO = "scenario_big_river";

// Least distance of special-resource sites from each other.
constexpr std::uint16_t SPECIAL_RESOURCE_DIST = 600;

// Map-type defaults for keys the configuration file did not set.
void apply_big_river_defaults() {
  if (!found_basic_probability_desert) basic_probability_desert = 0;
  if (!found_basic_probability_prairie) basic_probability_prairie = 100;
  if (!found_basic_probability_tundra) basic_probability_tundra = 0;
  if (!found_water_width) water_width = 1350;
}

// Writes a failure message as one line to the run log and to standard output.
void report(const char* message) {
  std::fprintf(log_fp, "%s\n", message);
  std::printf("%s\n", message);
}

// Closes the first `rows` rows to the south land and the last ones to the
// north land; where the two overlap the later assignment stands.
void close_edge_zones(std::uint16_t rows) {
  const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t{rows} * LX, total_no_of_tiles);
  for (std::uint32_t i = 0; i < n; ++i) {
    world_flags[i] = SOUTH_CLOSED;
    world_flags[total_no_of_tiles - 1 - i] = NORTH_CLOSED;
  }
}

// Both land masses grow one tile each in turn from their anchors until
// neither can add a tile; what neither could take stays OCEAN.
void grow_land_masses(LocCode north_anchor, LocCode south_anchor, std::uint16_t effective_width) {
  clear_flags(ALL_FLAGS);
  claim_flags(LAND_GROWTH_BITS, WHO);
  close_edge_zones(effective_width);
  world_flags[north_anchor] |= NORTH_FRONTIER;
  world_flags[south_anchor] |= SOUTH_FRONTIER;
  // Candidates: the north frontier not taken by or closed to the north, and
  // the same for the south.
  growth_zones zones{{NORTH_FRONTIER | NORTH_CLOSED, NORTH_FRONTIER}, {SOUTH_FRONTIER | SOUTH_CLOSED, SOUTH_FRONTIER}};
  Truth north_active = TRUE_BYTE, south_active = TRUE_BYTE;
  while (north_active || south_active) {
    if (north_active &&
        big_river_add_one_tile(zones, 0, NORTH_FRONTIER, NORTH_CLOSED, SOUTH_CLOSED, basic_probability_desert,
                               basic_probability_prairie, basic_probability_tundra))
      north_active = FALSE_BYTE;
    if (south_active &&
        big_river_add_one_tile(zones, 1, SOUTH_FRONTIER, SOUTH_CLOSED, NORTH_CLOSED, basic_probability_desert,
                               basic_probability_prairie, basic_probability_tundra))
      south_active = FALSE_BYTE;
  }
  release_flags(LAND_GROWTH_BITS, WHO);
}

// Ordinary rivers on both land masses; their tiles take terrain by flow.
void add_big_river_rivers() {
  const river_request riv{.rain_func = rain_on_land_uniform,
                          .visibility = 30,
                          .change_terrain = TRUE_BYTE,
                          .mountain_rivers = 0,
                          .mountain_river_terrain = 0};
  std::fprintf(log_fp, "adding rivers\n");
  add_rivers(&riv);
  std::fprintf(log_fp, "rivers added\n");
}

// Marks with SEARCH_REGION the land masses of the given anchors (the bit
// tag_whole_land spreads).
void mark_land_masses(bool north, bool south, LocCode north_anchor, LocCode south_anchor) {
  clear_flags(SEARCH_REGION);
  if (north) world_flags[north_anchor] |= SEARCH_REGION;
  if (south) world_flags[south_anchor] |= SEARCH_REGION;
  tag_whole_land();
}

// `count` starts on the marked land, each ORing `start_bit` into the best
// free site; no site ends the run with `failure`.
void place_starts(std::uint8_t count, TileWord start_bit, const char* failure) {
  for (std::uint8_t i = 0; i < count; ++i) {
    const LocCode t =
        best_starting_pos_simple(SEARCH_REGION | KEPT_APART, SEARCH_REGION, 0, KEPT_APART, starting_pos_dist);
    if (t == NO_TILE) {
      report(failure);
      landloom_exit();
    }
    world[t] |= start_bit;
  }
}

// Special resources of one side: entries first, first + 2, ... of the table;
// a missing site ends the run while k is at most `last_mandatory`, and ends
// this side's placement after that.
void place_side_resources(std::uint8_t first, std::uint8_t last_mandatory, const char* failure) {
  for (std::uint8_t k = first; k < 12; k = static_cast<std::uint8_t>(k + 2)) {
    const LocCode site =
        best_starting_pos_simple(SEARCH_REGION | KEPT_APART, SEARCH_REGION, 0, KEPT_APART, SPECIAL_RESOURCE_DIST);
    if (site == NO_TILE) {
      if (k > last_mandatory) break;
      report(failure);
      landloom_exit();
    }
    set_special_resource(site, special_resource_tab[k]);
  }
}

// Starts and special resources, all outside the three rows at each edge and
// away from each other (KEPT_APART).
void place_starts_and_resources(LocCode north_anchor, LocCode south_anchor) {
  claim_flags(KEPT_APART, WHO);
  clear_flags(KEPT_APART);
  for (std::uint32_t i = 0; i < LX3 && i < total_no_of_tiles; ++i) {
    world_flags[i] |= KEPT_APART;
    world_flags[total_no_of_tiles - 1 - i] |= KEPT_APART;
  }
  claim_flags(SEARCH_REGION, WHO);
  mark_land_masses(true, false, north_anchor, south_anchor);
  place_starts(comp_opponents_area1, COMPUTER_START, "cannot find a suitable start position (north)");
  mark_land_masses(false, true, north_anchor, south_anchor);
  place_starts(comp_opponents_area2, COMPUTER_START, "cannot find a suitable start position (south)");
  if (human_start_pos != 0) {
    mark_land_masses(human_start_pos & 1, human_start_pos & 2, north_anchor, south_anchor);
    place_starts(1, HUMAN_START, "cannot find a suitable start position (human)");
  }
  release_flags(SEARCH_REGION, WHO);
  claim_flags(SEARCH_REGION, WHO);
  mark_land_masses(true, false, north_anchor, south_anchor);
  place_side_resources(0, 2, "cannot place enough special resources (north)");
  mark_land_masses(false, true, north_anchor, south_anchor);
  place_side_resources(1, 1, "cannot place enough special resources (south)");
  release_flags(SEARCH_REGION, WHO);
  release_flags(KEPT_APART, WHO);
}

}  // namespace

// Grows one side by one tile: a random frontier tile of this side that is
// neither taken by it nor closed to it gets drawn land terrain, widens the
// frontier to its neighbours and closes everything within water_width to
// the other side.
std::uint8_t big_river_add_one_tile(std::uint8_t grow_bit, std::uint8_t own_bit, std::uint8_t other_bit,
                                    std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra) {
  growth_zones zones{{static_cast<std::uint8_t>(grow_bit | own_bit), grow_bit}};
  return big_river_add_one_tile(zones, 0, grow_bit, own_bit, other_bit, desert, prairie, tundra);
}

// The same step with this side's candidates kept in `zones` as mass `side`
// (pattern grow bit OR own bit, grow bit); the bits go through `zones` so
// that the other side's candidates stay current as well.
// Literal form: BigRiverSpeed.GrowthMatchesTheLiteralStepByStep (tests/maptypes).
std::uint8_t big_river_add_one_tile(growth_zones& zones, unsigned side, std::uint8_t grow_bit, std::uint8_t own_bit,
                                    std::uint8_t other_bit, std::uint32_t desert, std::uint32_t prairie,
                                    std::uint32_t tundra) {
  const LocCode t = zones.draw(side);
  if (t == NO_TILE) return TRUE_BYTE;
  world[t] = draw_island_tile(t, desert, prairie, tundra);
  zones.set_bits(t, own_bit);
  zones.tag_neighbourhood(t, grow_bit);
  zones.tag_radius(t, water_width, other_bit);
  return FALSE_BYTE;
}

// Builds the whole The_big_river map.
void scenario_big_river() {
  apply_big_river_defaults();
  std::fprintf(log_fp, "water_width = %u\n", unsigned{water_width});
  if (water_width < 150) {
    report("scenario 'big river': \"water_width\" must be >= 150");
    process_exit(STATUS_INVALID_VALUE);
  }
  const std::uint16_t effective_width = static_cast<std::uint16_t>(water_width / 150 + 6);
  std::fprintf(log_fp, "effective_width = %u\n", unsigned{effective_width});
  for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = OCEAN;

  const LocCode north_anchor = random_draw_range(0, static_cast<std::uint16_t>(LX - 1));
  const LocCode south_anchor = random_draw_range(static_cast<std::uint16_t>(total_no_of_tiles - LX),
                                                 static_cast<std::uint16_t>(total_no_of_tiles - 1));
  std::fprintf(log_fp, "north_anchor = %lu\n", static_cast<unsigned long>(north_anchor));
  std::fprintf(log_fp, "south_anchor = %lu\n", static_cast<unsigned long>(south_anchor));
  if (int{water_width} > int{dist_tile_to_tile(north_anchor, south_anchor)} - 200) {
    report("scenario 'big river': \"water_width\" too high");
    landloom_exit();
  }

  grow_land_masses(north_anchor, south_anchor, effective_width);
  add_big_river_rivers();
  set_ocean_and_coast();
  set_bonus_resources();
  clear_flags(ALL_FLAGS);
  place_starts_and_resources(north_anchor, south_anchor);
}

}  // namespace landloom
