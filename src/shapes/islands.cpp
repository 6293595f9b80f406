// The island builder.  An island starts on a random tile outside the zones of
// its class, grows one tile at a time into the bare ocean around it, takes its
// terrain from its surroundings, and finally reserves two zones around itself
// so that later islands keep their distance.
#include "shapes/islands.h"

#include <array>
#include <cstdio>

#include "shapes/clusters.h"
#include "shapes/terrain_draw.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {

namespace {

constexpr std::uint8_t OWN_BITS = 0x17;         // candidate field and island tiles
constexpr std::uint8_t CANDIDATE = 0x01;
constexpr std::uint8_t CANDIDATE_FIELD = 0x07;  // touching-tile count of compact islands
constexpr std::uint8_t ISLAND_TILE = 0x10;
constexpr std::uint8_t ZONE1 = CLOSED_TO_COMPACT;
constexpr std::uint8_t ZONE2 = CLOSED_TO_RAGGED;

// Searches of compact islands, the candidates touching most island tiles
// first; each pattern also matches some higher counts, none of which remain
// by the time it is tried.
constexpr std::array<std::uint8_t, 7> TOUCH_PATTERNS = {
    0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
};

// The next tile to add, NO_TILE when no candidate is left.  A compact
// island's first pattern with a match is the largest touching count f on the
// grid: a pattern p matches only counts holding all of p's bits, which are p
// itself or larger.  So that count, read from `by_count` (tiles per count),
// is searched alone: the searches before it match nothing and draw nothing.
LocCode pick_island_candidate(std::uint8_t island_class, const std::array<std::uint32_t, 8>& by_count) {
  if (island_class != ISLAND_CLASS_COMPACT) return draw_on_flag_pattern_match(CANDIDATE, CANDIDATE);
  static_assert(TOUCH_PATTERNS.front() == CANDIDATE_FIELD && TOUCH_PATTERNS.back() == 1);
  for (std::uint8_t most = CANDIDATE_FIELD; most > 0; --most)
    if (by_count[most] != 0) return draw_on_flag_pattern_match(most, most);
  return NO_TILE;
}

}  // namespace

// Grows one island of up to `size` tiles and returns its first tile.  Running
// out of candidates is fatal only before the minimum size.
LocCode add_island(std::uint16_t size, std::uint16_t min_size, std::uint8_t island_class,
                   std::uint16_t zone1_dist, std::uint16_t zone2_dist,
                   std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra) {
  claim_flags(OWN_BITS, "add_island");
  clear_flags(OWN_BITS);
  LocCode start = draw_on_flag_pattern_match(island_class, 0);
  if (start == NO_TILE) {
    std::fprintf(stderr, "could not find a suitable start point for an island\n");
    log_with_timestamp("could not find a suitable start point for an island\n");
    landloom_exit();
  }
  // Tiles per touching count, kept up to date: the field is clear everywhere
  // now, and only a new tile and its neighbours change it.
  const bool compact = island_class == ISLAND_CLASS_COMPACT;
  std::array<std::uint32_t, 8> by_count{};
  by_count[0] = total_no_of_tiles;
  auto field = [](LocCode c) { return world_flags[c] & CANDIDATE_FIELD; };
  --by_count[field(start)];
  world_flags[start] |= CANDIDATE;
  ++by_count[field(start)];
  for (std::uint32_t i = 1; i <= size; ++i) {
    LocCode next = pick_island_candidate(island_class, by_count);
    if (next == NO_TILE) {
      if (i < min_size) {
        std::fprintf(stderr, "cannot find tile to add to island\n");
        std::printf("cannot find tile to add to island\n");
        landloom_exit();
      }
      std::fprintf(log_fp, "premature end of island generation\n");
      break;
    }
    LocCode changed[9] = {next};
    int changes = 1;
    if (compact)
      for_each_neighbour(next, [&](LocCode c, TileWord) {
        for (int k = 0; k < changes; ++k)
          if (changed[k] == c) return;
        changed[changes++] = c;
      });
    for (int k = 0; k < changes && compact; ++k) --by_count[field(changed[k])];
    add_tile_to_island(next, island_class, desert, prairie, tundra);
    for (int k = 0; k < changes && compact; ++k) ++by_count[field(changed[k])];
  }
  mark_zones(ISLAND_TILE, ISLAND_TILE, ZONE1, zone1_dist, ZONE2, zone2_dist);
  release_flags(OWN_BITS, "add_island");
  return start;
}

// Turns one tile into island land and updates the candidate marks of the bare
// ocean around it that lies outside the class zone.
void add_tile_to_island(LocCode code, std::uint8_t island_class,
                        std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra) {
  world[code] = draw_island_tile(code, desert, prairie, tundra);
  world_flags[code] &= static_cast<std::uint8_t>(~CANDIDATE_FIELD);
  world_flags[code] |= ZONE2 | ZONE1 | ISLAND_TILE;
  for_each_neighbour(code, [&](LocCode n, TileWord word) {
    if (word != 0 || (world_flags[n] & island_class)) return;
    if (island_class == ISLAND_CLASS_COMPACT) {
      std::uint8_t v = world_flags[n] & CANDIDATE_FIELD;
      if (v < 7) world_flags[n] = static_cast<std::uint8_t>((world_flags[n] & ~CANDIDATE_FIELD) | (v + 1));
    } else {
      world_flags[n] |= CANDIDATE;
    }
  });
}

}  // namespace landloom
