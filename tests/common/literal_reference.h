// The literal forms the fast paths are checked against, shared by the tests
// of every layer: the pattern draw (count every match, draw, walk to the k-th),
// the radius tags and the group distance (measure every tile of the grid), the
// neighbourhood tag; a snapshot of the grid to run a fast and a literal
// procedure from the same start; and the tests' own random generator.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/random.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom::test {

// A small generator of the tests' own, so that building a random grid takes
// no draw from the program's generator (whose state the comparisons check).
struct test_rng {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
};

// draw_on_flag_pattern_match as first described; NO_TILE (no draw) without
// a match.
inline LocCode literal_draw_on_flag_pattern_match(std::uint8_t mask, std::uint8_t value) {
  std::uint16_t count = 0;
  for (LocCode code = 0; code < total_no_of_tiles; ++code)
    if ((world_flags[code] & mask) == value) ++count;
  if (count == 0) return NO_TILE;
  std::uint16_t k = random_draw_range(1, count);
  for (LocCode code = 0; code < total_no_of_tiles; ++code)
    if ((world_flags[code] & mask) == value && --k == 0) return code;
  return NO_TILE;
}

inline void literal_tag_inside_radius(LocCode centre, Distance radius, std::uint8_t tag) {
  for (LocCode code = 0; code < total_no_of_tiles; ++code)
    if (dist_tile_to_tile(code, centre) <= radius) world_flags[code] = static_cast<std::uint8_t>(world_flags[code] | tag);
}

inline void literal_untag_inside_radius(LocCode centre, Distance radius, std::uint8_t tag) {
  for (LocCode code = 0; code < total_no_of_tiles; ++code)
    if (dist_tile_to_tile(code, centre) <= radius) world_flags[code] = static_cast<std::uint8_t>(world_flags[code] & ~tag);
}

inline void literal_tag_neighborhood_tiles(LocCode centre, std::uint8_t tag) {
  world_flags[centre] = static_cast<std::uint8_t>(world_flags[centre] | tag);
  neighborhood_record nb;
  set_neighborhood_tiles(centre, &nb);
  for (LocCode loc : nb.loc)
    if (loc < total_no_of_tiles) world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | tag);
}

// The last tile of the grid is never a member of a group.
inline Distance literal_dist_tile_to_group(LocCode c, std::uint8_t mask, std::uint8_t value) {
  Distance best = 0x7FFF;
  for (LocCode i = 0; i + 1 < total_no_of_tiles; ++i) {
    if ((world_flags[i] & mask) != value) continue;
    const Distance d = dist_tile_to_tile(i, c);
    if (d < best) best = d;
  }
  return best;
}

// The first index at which two per-tile arrays differ, for a failure
// message; "" when they are the same.
template <class T>
std::string first_difference(const std::vector<T>& a, const std::vector<T>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return "tile " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
  return a.size() == b.size() ? "" : "sizes differ";
}

// Tile words, scratch bytes and generator state.
struct grid_state {
  std::vector<TileWord> words;
  std::vector<std::uint8_t> flags;
  std::uint32_t random;

  static grid_state take() {
    return {std::vector<TileWord>(world, world + total_no_of_tiles),
            std::vector<std::uint8_t>(world_flags, world_flags + total_no_of_tiles), random_state_for_test()};
  }
  void put() const {
    std::copy(words.begin(), words.end(), world);
    std::copy(flags.begin(), flags.end(), world_flags);
    random_set_state_for_test(random);
  }
  bool operator==(const grid_state&) const = default;
};

inline std::string first_difference(const grid_state& a, const grid_state& b) {
  if (const std::string d = first_difference(a.words, b.words); !d.empty()) return "words, " + d;
  if (const std::string d = first_difference(a.flags, b.flags); !d.empty()) return "flags, " + d;
  return a.random == b.random ? "none" : "random state";
}

}  // namespace landloom::test
