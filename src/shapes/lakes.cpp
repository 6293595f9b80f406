// The lake builder.  A lake starts on a random tile outside the lake zones,
// grows into the land around it, preferring tiles already mostly surrounded by
// water so that it comes out compact, marks its shore for the caller and
// reserves a zone around itself for later lakes.
#include "shapes/lakes.h"

#include <cstdio>

#include "shapes/clusters.h"
#include "shapes/pattern_sets.h"
#include "shapes/terrain_draw.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {

namespace {

constexpr std::uint8_t OWN_BITS = 0x17;  // candidate marks and lake tiles
constexpr std::uint8_t CANDIDATE = 0x01;
constexpr std::uint8_t ALL_ADJACENT_WATER = 0x02;
constexpr std::uint8_t MOSTLY_WATER = 0x04;
constexpr std::uint8_t CANDIDATE_FIELD = 0x07;
constexpr std::uint8_t LAKE_TILE = 0x10;
constexpr std::uint8_t LAKE_ZONE = 0x40;

// The candidate patterns, their matches counted as the lake grows.
struct lake_candidates {
  kept_pattern_counts mostly_water{MOSTLY_WATER, MOSTLY_WATER};
  kept_pattern_counts all_adjacent_water{ALL_ADJACENT_WATER, ALL_ADJACENT_WATER};
  kept_pattern_counts candidate{CANDIDATE, CANDIDATE};
  // A tile and its neighbours changed their marks.
  void recount_around(LocCode code) {
    LocCode done[9];
    int blocks = 0;
    auto recount = [&](LocCode t) {
      const LocCode block = t / kept_pattern_counts::BLOCK_TILES;
      for (int i = 0; i < blocks; ++i)
        if (done[i] == block) return;
      done[blocks++] = block;
      mostly_water.recount(t);
      all_adjacent_water.recount(t);
      candidate.recount(t);
    };
    recount(code);
    for_each_neighbour(code, [&](LocCode n, TileWord) { recount(n); });
  }
};

// The next tile to flood: with mode 1 a tile with more than four water
// neighbours first, then an even chance for a tile whose four sides are all
// water, then any candidate.  NO_TILE when none is left.
LocCode pick_lake_candidate(std::uint8_t mode, lake_candidates& counts) {
  if (mode == 1) {
    LocCode found = counts.mostly_water.draw();
    if (found != NO_TILE) return found;
  }
  LocCode found = counts.all_adjacent_water.draw();
  if (found != NO_TILE && random_draw_range(1, 100) <= 50) return found;
  return counts.candidate.draw();
}
}  // namespace

// Floods up to `size` tiles into one lake and returns its first tile.  A lake
// walled in early is accepted as it is.
LocCode add_lake(std::uint16_t size, std::uint16_t zone_dist, std::uint8_t shore_mask, std::uint8_t mode) {
  claim_flags(OWN_BITS, "add_lake");
  clear_flags(OWN_BITS);
  LocCode start = draw_on_flag_pattern_match(LAKE_ZONE, 0);
  if (start == NO_TILE) {
    // Every tile lies in a lake zone: there is nowhere to start.
    std::fprintf(log_fp, "add_lake: no start tile outside the lake zones\n");
    landloom_exit();
  }
  world_flags[start] |= CANDIDATE;
  lake_candidates counts;
  for (std::uint32_t i = 1; i <= size; ++i) {
    LocCode next = pick_lake_candidate(mode, counts);
    if (next == NO_TILE) {
      log_with_timestamp("premature end of lake generation\n");
      break;
    }
    add_tile_to_lake(next, shore_mask);
    counts.recount_around(next);
  }
  mark_zones(LAKE_TILE, LAKE_TILE, LAKE_ZONE, zone_dist, 0, 0);
  release_flags(OWN_BITS, "add_lake");
  return start;
}

// Turns one tile into bare ocean, marks the shore around it and updates the
// candidate marks of the land around it that lies outside the lake zones.
void add_tile_to_lake(LocCode code, std::uint8_t shore_mask) {
  world[code] = OCEAN;
  world_flags[code] &= static_cast<std::uint8_t>(~(shore_mask | CANDIDATE_FIELD));
  world_flags[code] |= LAKE_ZONE | LAKE_TILE;
  for_each_neighbour(code, [&](LocCode n, TileWord word) {
    if (word == 0) return;
    world_flags[n] |= shore_mask;
    if (world_flags[n] & LAKE_ZONE) return;
    world_flags[n] |= CANDIDATE;
    if (count_adjacent_tiles(n, TTL_WATER) == 4) world_flags[n] |= ALL_ADJACENT_WATER;
    if (count_neighborhood_tiles(n, TTL_WATER) > 4) world_flags[n] |= MOSTLY_WATER;
  });
}

}  // namespace landloom
