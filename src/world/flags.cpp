#include "world/flags.h"

#include <cstdio>

#include "driver/debug.h"
#include "driver/run_log.h"
#include "world/geometry.h"

namespace landloom {

std::uint8_t flags_in_use = 0;

namespace {

// Whether the scratch byte of a tile matches the pattern (mask, value).
bool matches(LocCode code, std::uint8_t mask, std::uint8_t value) { return (world_flags[code] & mask) == value; }

// Whether a list entry counts for a TTL mask: off-grid entries count under
// TTL_OFF_MAP, entries on the grid by the TTL bits of their tile word.
bool entry_counts(LocCode loc, TileWord word, TtlMask mask) {
  if (loc >= total_no_of_tiles) return (mask & TTL_OFF_MAP) != 0;
  return (tile2TTL(word) & mask) != 0;
}

// Whole-pass flood: every tile of the class that touches a tagged tile gets the
// tag, pass after pass over the grid, until a pass changes nothing.
template <class InClass>
void flood_by_passes(std::uint8_t tag, InClass in_class) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (LocCode code = 0; code < total_no_of_tiles; ++code) {
      if (!(world_flags[code] & tag)) continue;
      for_each_neighbour(code, [&](LocCode nb, TileWord) {
        if (in_class(nb) && !(world_flags[nb] & tag)) {
          world_flags[nb] = static_cast<std::uint8_t>(world_flags[nb] | tag);
          changed = true;
        }
      });
    }
  }
}

// Largest grid of the size table; the work list of the floods holds one entry
// per tile at most.
constexpr std::uint32_t MAX_TILES = 9600;
LocCode flood_work_list[MAX_TILES];

// The same flood with a work list: every tagged tile is looked at once, so the
// cost is one neighbour list per tile reached instead of one pass per step of
// the longest chain.  The tiles reached are those connected to a seed through
// tiles of the class, whatever the order of visits, so the bits left on the
// tiles are those of the passes; a tile that already carries some tag bit is
// a seed and is never changed, as in the passes.
template <class InClass>
void flood_by_work_list(std::uint8_t tag, InClass in_class) {
  if (total_no_of_tiles > MAX_TILES) {
    flood_by_passes(tag, in_class);
    return;
  }
  std::uint32_t head = 0, tail = 0;
  for (LocCode code = 0; code < total_no_of_tiles; ++code)
    if (world_flags[code] & tag) flood_work_list[tail++] = code;
  while (head < tail) {
    const LocCode code = flood_work_list[head++];
    for_each_neighbour(code, [&](LocCode nb, TileWord) {
      if (in_class(nb) && !(world_flags[nb] & tag)) {
        world_flags[nb] = static_cast<std::uint8_t>(world_flags[nb] | tag);
        flood_work_list[tail++] = nb;
      }
    });
  }
}

// Class of every tile for a flood by TTL, worked out once per flood.
std::uint8_t flood_class[MAX_TILES];

// Flood over the tiles of a TTL.  On a sound grid the class of every tile is
// worked out first and the flood runs by work list.  A tile with a reserved
// terrain code stops the run as soon as the classification meets it, and which
// such tile is met first depends on the order of visits; so when the grid holds
// one, the flood takes the passes and stops exactly where they stop.
void flood_over_TTL(TtlMask mask, std::uint8_t tag) {
  auto in_TTL = [mask](LocCode code) { return is_in_TTL(code, mask) != 0; };
  if (total_no_of_tiles > MAX_TILES) {
    flood_by_passes(tag, in_TTL);
    return;
  }
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    const TileWord terrain = terrain_of(world[code]);
    if (terrain == 8 || terrain == 12 || terrain == 13) {
      flood_by_passes(tag, in_TTL);
      return;
    }
    flood_class[code] = (tile2TTL(world[code]) & mask) != 0;
  }
  flood_by_work_list(tag, [](LocCode code) { return flood_class[code] != 0; });
}

// First and last row (clamped to the grid) that can hold a tile within
// `radius` of a tile in row y: a tile dy rows away is at least 75 * dy away.
// A centre off the grid gets every row, so no tile outside the grid is read.
void rows_within(LocCode centre, std::uint32_t radius, std::uint32_t& first, std::uint32_t& last) {
  if (centre >= total_no_of_tiles) {
    first = 0;
    last = LY - 1;
    return;
  }
  const std::uint32_t y = centre / LX, reach = radius / 75;
  first = y > reach ? y - reach : 0;
  last = y + reach < LY ? y + reach : LY - 1;
}

}  // namespace

// Takes ownership of scratch bits for `who`; bits someone else still holds
// mean two procedures would trample each other's marks, so generation stops.
void claim_flags(std::uint8_t bits, const char* who) {
  if (flags_in_use & bits) {
    std::fprintf(log_fp, "%s: flags already in use: 0x%02x\n", who, static_cast<unsigned>(flags_in_use));
    landloom_exit();
  }
  flags_in_use = static_cast<std::uint8_t>(flags_in_use | bits);
}

// Gives scratch bits back; a bit that is no longer owned means the claims were
// not properly nested, so generation stops.  The marks stay on the tiles.
void release_flags(std::uint8_t bits, const char* who) {
  if ((flags_in_use & bits) != bits) {
    std::fprintf(log_fp, "%s: flags already free??: 0x%02x\n", who, static_cast<unsigned>(flags_in_use));
    landloom_exit();
  }
  flags_in_use = static_cast<std::uint8_t>(flags_in_use & ~bits);
}

// Clears the mask bits on every tile.
void clear_flags(std::uint8_t mask) {
  for (LocCode code = 0; code < total_no_of_tiles; ++code)
    world_flags[code] = static_cast<std::uint8_t>(world_flags[code] & ~mask);
}

// Sets the tag bits and clears the untag bits on every tile matching the
// pattern; returns the number of matching tiles.
std::uint32_t tag_on_flag_pattern_match(std::uint8_t mask, std::uint8_t value, std::uint8_t tag_mask,
                                        std::uint8_t untag_mask) {
  std::uint32_t count = 0;
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    if (!matches(code, mask, value)) continue;
    world_flags[code] = static_cast<std::uint8_t>((world_flags[code] | tag_mask) & ~untag_mask);
    ++count;
  }
  return count;
}

// Sets the tag on every tile within `radius` of the centre (inclusive).  Only
// the rows close enough to hold such a tile are measured.
void tag_inside_radius(LocCode centre, Distance radius, std::uint8_t tag) {
  std::uint32_t first, last;
  rows_within(centre, radius, first, last);
  for (LocCode code = first * LX; code < (last + 1) * LX; ++code)
    if (dist_tile_to_tile(code, centre) <= radius) world_flags[code] = static_cast<std::uint8_t>(world_flags[code] | tag);
}

// Clears the tag on every tile within `radius` of the centre (inclusive).
void untag_inside_radius(LocCode centre, Distance radius, std::uint8_t tag) {
  std::uint32_t first, last;
  rows_within(centre, radius, first, last);
  for (LocCode code = first * LX; code < (last + 1) * LX; ++code)
    if (dist_tile_to_tile(code, centre) <= radius) world_flags[code] = static_cast<std::uint8_t>(world_flags[code] & ~tag);
}

// Tags the centre and the tiles of its city area that lie on the grid.
void tag_city_tiles(LocCode centre, std::uint8_t tag) {
  world_flags[centre] = static_cast<std::uint8_t>(world_flags[centre] | tag);
  for_each_city_tile(centre, [&](LocCode loc, TileWord) { world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | tag); });
}

// Tags the centre and its eight neighbours on the grid.
void tag_neighborhood_tiles(LocCode centre, std::uint8_t tag) {
  world_flags[centre] = static_cast<std::uint8_t>(world_flags[centre] | tag);
  for_each_neighbour(centre, [&](LocCode loc, TileWord) { world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | tag); });
}

// Tags the centre and its four edge-sharing neighbours on the grid.
void tag_adjacent_tiles(LocCode centre, std::uint8_t tag) {
  world_flags[centre] = static_cast<std::uint8_t>(world_flags[centre] | tag);
  for_each_adjacent(centre, [&](LocCode loc, TileWord) { world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | tag); });
}

// Number of the four adjacent tiles in the TTL (off-grid ones under TTL_OFF_MAP).
std::uint8_t count_adjacent_tiles(LocCode centre, TtlMask mask) {
  neighborhood_record nb;
  set_neighborhood_tiles(centre, &nb);
  std::uint8_t count = 0;
  for (int i : ADJACENT_ENTRIES)
    if (entry_counts(nb.loc[i], nb.tile[i], mask)) ++count;
  return count;
}

// Number of the eight neighbours in the TTL (off-grid ones under TTL_OFF_MAP).
std::uint8_t count_neighborhood_tiles(LocCode centre, TtlMask mask) {
  neighborhood_record nb;
  set_neighborhood_tiles(centre, &nb);
  std::uint8_t count = 0;
  for (int i = 0; i < 8; ++i)
    if (entry_counts(nb.loc[i], nb.tile[i], mask)) ++count;
  return count;
}

// Number of the twenty city-area tiles in the TTL (off-grid ones under TTL_OFF_MAP).
std::uint8_t count_city_tiles(LocCode centre, TtlMask mask) {
  city_record city;
  set_city_tiles(centre, &city);
  std::uint8_t count = 0;
  for (int i = 0; i < 20; ++i)
    if (entry_counts(city.loc[i], city.tile[i], mask)) ++count;
  return count;
}

// Spreads bit 0x10 from the tiles that carry it over all connected land;
// unassigned tiles count as land and are crossed too.
void tag_whole_land() {
  flood_by_work_list(0x10, [](LocCode code) { return is_land_tile(code) != 0; });
}

// Spreads the tag from the tiles that carry it over all connected water.
void tag_whole_ocean(std::uint8_t tag) {
  flood_over_TTL(TTL_WATER, tag);
}

// Spreads the tag from the tiles that carry it over connected tiles of the TTL.
void tag_whole_TTL(TtlMask mask, std::uint8_t tag) {
  flood_over_TTL(mask, tag);
}

// Tags the COAST tiles in the city areas of the seed tiles, then every COAST
// tile connected to those through neighbouring COAST tiles.
void tag_whole_coast_water(std::uint8_t seed_mask, std::uint8_t tag) {
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    if (!(world_flags[code] & seed_mask)) continue;
    for_each_city_tile(code, [&](LocCode loc, TileWord word) {
      if (terrain_of(word) == COAST) world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | tag);
    });
  }
  flood_by_work_list(tag, [](LocCode code) { return terrain_of(world[code]) == COAST; });
}

namespace {

// One update of tag_whole_area: applies the tag and untag masks when the
// tile's bits under both masks are not yet exactly the tag mask.  A tag mask
// that shares bits with the untag mask can never reach that state; such an
// update is counted only while it still changes the byte, so that the passes
// end instead of going round for ever.  For disjoint masks both tests agree.
bool area_update(LocCode code, std::uint8_t tag_mask, std::uint8_t untag_mask) {
  const std::uint8_t byte = world_flags[code];
  if ((byte & (tag_mask | untag_mask)) == tag_mask) return false;
  const std::uint8_t updated = static_cast<std::uint8_t>((byte | tag_mask) & ~untag_mask);
  if (updated == byte) return false;
  world_flags[code] = updated;
  return true;
}

}  // namespace

// Applies the tag and untag masks to every tile of the TTL that matches the
// area pattern, neighbours of each such tile first, pass after pass until
// nothing changes; returns the number of updates made.
std::uint32_t tag_whole_area(std::uint8_t area_mask, std::uint8_t area_value, TtlMask mask, std::uint8_t tag_mask,
                             std::uint8_t untag_mask) {
  const char* name = "tag_whole_area";
  if (debug_trace_flag) {
    std::fprintf(stderr, "%s: (unsigned)area_mask = %02x%c", name, static_cast<unsigned>(area_mask), '\n');
    std::fprintf(stderr, "%s: (unsigned)area_flags = %02x%c", name, static_cast<unsigned>(area_value), '\n');
    std::fprintf(stderr, "%s: (unsigned long)list = %lx%c", name, static_cast<unsigned long>(mask), '\n');
    std::fprintf(stderr, "%s: (unsigned)tag_mask = %02x%c", name, static_cast<unsigned>(tag_mask), '\n');
    std::fprintf(stderr, "%s: (unsigned)untag_mask = %02x%c", name, static_cast<unsigned>(untag_mask), '\n');
  }
  std::uint32_t updates = 0;
  bool changed = true;
  auto in_area = [&](LocCode code) { return is_in_TTL(code, mask) && matches(code, area_mask, area_value); };
  while (changed) {
    changed = false;
    for (LocCode code = 0; code < total_no_of_tiles; ++code) {
      if (!in_area(code)) continue;
      for_each_neighbour(code, [&](LocCode nb, TileWord) {
        if (in_area(nb) && area_update(nb, tag_mask, untag_mask)) {
          ++updates;
          changed = true;
        }
      });
      if (area_update(code, tag_mask, untag_mask)) {
        ++updates;
        changed = true;
      }
    }
  }
  return updates;
}

}  // namespace landloom
