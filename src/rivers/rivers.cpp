// Elevation, rain and water flow of the river builder.
//
// add_rivers raises every land tile by its distance from water, pulls it down
// near water and adds random bumps (elevation.cpp); then two cycles of rain let the water run
// downhill to the sea, each tile's erosion (the water that passed through it)
// carving the elevation for the next cycle.  The river drawing
// (river_drawing.cpp) turns the flow of the second cycle into river tiles.
//
// Water moves only between adjacent tiles (NE, SE, SW, NW).  All arithmetic on
// elev, quantity and erosion is unsigned 16-bit and wraps; every result is
// cast back to 16 bits on purpose.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rivers/river_internals.h"
#include "rivers/rivers.h"
#include "support/memory.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/map_file.h"
#include "world/world.h"

namespace landloom {

std::uint16_t* elev = nullptr;
std::uint16_t* quantity = nullptr;
std::uint16_t* erosion = nullptr;

namespace {

// Passes of one erosion cycle at most; water still on land afterwards stays.
constexpr int MAX_FLOW_PASSES = 201;

// The adjacent neighbours (NE, SE, SW, NW) of every tile, read once per grid
// size: the flow steps look them up millions of times.  `symmetric` tells
// whether every tile is among the adjacent tiles of each of its own adjacent
// tiles (true on every grid wide enough to have distinct neighbours).
struct adjacency_cache {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool symmetric = false;
  std::vector<std::array<LocCode, 4>> adjacent;
};
adjacency_cache adjacency;

const std::array<LocCode, 4>* adjacency_table() {
  if (adjacency.width != LX || adjacency.height != LY || adjacency.adjacent.size() != total_no_of_tiles) {
    adjacency.adjacent.resize(total_no_of_tiles);
    const LocCode* const neighbours = neighbour_table();  // set_neighborhood_tiles order
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      const LocCode* const nb = neighbours + 8 * std::size_t{t};
      for (int i = 0; i < 4; ++i) adjacency.adjacent[t][i] = nb[ADJACENT_ENTRIES[i]];
    }
    adjacency.symmetric = true;
    // The way back from an adjacent tile is usually the opposite direction
    // (NE and SW, SE and NW); the whole list is searched only when it is not.
    for (LocCode t = 0; t < total_no_of_tiles && adjacency.symmetric; ++t)
      for (std::size_t i = 0; i < 4; ++i) {
        const LocCode n = adjacency.adjacent[t][i];
        if (!on_grid(n)) continue;
        const std::array<LocCode, 4>& back = adjacency.adjacent[n];
        if (back[(i + 2) & 3] == t) continue;
        if (std::find(back.begin(), back.end(), t) == back.end()) adjacency.symmetric = false;
      }
    adjacency.width = LX;
    adjacency.height = LY;
  }
  return adjacency.adjacent.data();
}

const std::array<LocCode, 4>& adjacent_locs(LocCode code) { return adjacency_table()[code]; }

// is_in_TTL(code, TTL_WATER) and is_land_tile, inline for the flow loops.
bool is_water_word(TileWord word) { return (word_TTL(word) & TTL_WATER) != 0; }
bool is_water(LocCode code) { return code < total_no_of_tiles && is_water_word(world[code]); }
bool is_land(LocCode code) { return terrain_of(world[code]) > COAST; }

// flows_to for a tile whose adjacent tiles are `adjacent`.
inline LocCode flow_target(LocCode code, const std::array<LocCode, 4>& adjacent) {
  const std::uint32_t tiles = total_no_of_tiles;
  const std::uint16_t here = elev[code];
  LocCode lowest = NO_TILE;
  std::uint16_t low = 0;
  for (LocCode n : adjacent) {
    if (n >= tiles) continue;
    if (is_water_word(world[n])) return n;
    const std::uint16_t e = elev[n];
    if ((world_flags[n] & RIVER_FLOW_MARK) && e < here) return n;
    if (lowest == NO_TILE || e < low) {
      lowest = n;
      low = e;
    }
  }
  if (lowest != NO_TILE && low < here) return lowest;
  return NO_TILE;
}

// The downstream tiles of the flow passes of one cycle, kept per tile: in a
// cycle the elevation and the tiles stay as they are and the river-flow
// marks are only ever set, so a tile's downstream tile changes only when one
// of its adjacent tiles gains the mark, and then it is worked out afresh.
// Grids whose adjacency is not symmetric work it out every time.
constexpr LocCode UNKNOWN_DOWN = 0xFFFFFFFE;
std::vector<LocCode> cached_down;

void forget_downstream() { cached_down.assign(total_no_of_tiles, UNKNOWN_DOWN); }

LocCode downstream(LocCode code, const std::array<LocCode, 4>* table) {
  if (!adjacency.symmetric) return flow_target(code, table[code]);
  LocCode& down = cached_down[code];
  if (down == UNKNOWN_DOWN) down = flow_target(code, table[code]);
  return down;
}

// Sets the river-flow mark of a tile, forgetting the downstream tiles that
// the mark may change.
void mark_river_flow(LocCode code, const std::array<LocCode, 4>* table) {
  if (world_flags[code] & RIVER_FLOW_MARK) return;
  world_flags[code] = static_cast<std::uint8_t>(world_flags[code] | RIVER_FLOW_MARK);
  if (!adjacency.symmetric) return;
  for (LocCode n : table[code])
    if (on_grid(n)) cached_down[n] = UNKNOWN_DOWN;
}

// Lets every head's water run one tile downstream.  A pit without any
// downstream tile (left only when no flowable land touches its region) lets
// its water seep away instead of passing it on.
void move_head_water(LocCode head, std::uint16_t visibility) {
  if (quantity[head] > visibility) world_flags[head] = static_cast<std::uint8_t>(world_flags[head] | RIVER_FLOW_MARK);
  const LocCode down = flows_to(head);
  if (down != NO_TILE && !is_water(down)) quantity[down] = static_cast<std::uint16_t>(quantity[down] + quantity[head]);
  erosion[head] = static_cast<std::uint16_t>(erosion[head] + quantity[head]);
  quantity[head] = 0;
}

// Raises a trapped tile onto the lowest flowable land next to it (first in
// NE, SE, SW, NW order on ties) and marks it flowable; false when no adjacent
// land tile is flowable yet.
bool join_flowable_land(LocCode code, const std::array<LocCode, 4>& adjacent) {
  LocCode lowest = NO_TILE;
  for (LocCode n : adjacent) {
    if (!on_grid(n) || !(world_flags[n] & WORK_MARK) || !is_land(n)) continue;
    if (lowest == NO_TILE || elev[n] < elev[lowest]) lowest = n;
  }
  if (lowest == NO_TILE) return false;
  if (elev[code] <= elev[lowest]) elev[code] = static_cast<std::uint16_t>(elev[lowest] + 1);
  world_flags[code] = static_cast<std::uint8_t>(world_flags[code] | WORK_MARK);
  return true;
}

// let_it_flow over a list of tiles instead of the grid.  `listed` holds, in
// location order, every tile with water and every land tile carrying the
// working bit; no other tile can change in a pass (a tile without water and
// without the bit is left as it is by every step), and the heads all carry
// the bit, so visiting the listed tiles in order does what the scans do.
// Afterwards `listed` holds the tiles for the next pass: those listed that
// still have water or the bit, and those the water moved into.  `queued`
// (one byte per tile, all 0) keeps a tile from being listed twice.
Truth let_listed_flow(std::uint16_t visibility, std::vector<LocCode>& listed, std::vector<std::uint8_t>& queued) {
  std::uint8_t* const flags = world_flags;
  const TileWord* const words = world;
  const std::array<LocCode, 4>* const table = adjacency_table();
  for (LocCode t : listed) {
    if (terrain_of(words[t]) <= COAST) continue;
    flags[t] = static_cast<std::uint8_t>(quantity[t] ? flags[t] | WORK_MARK : flags[t] & ~WORK_MARK);
  }
  for (LocCode t : listed) {
    if (!quantity[t] || terrain_of(words[t]) <= COAST) continue;
    const LocCode down = downstream(t, table);
    if (down != NO_TILE) flags[down] = static_cast<std::uint8_t>(flags[down] & ~WORK_MARK);
  }
  std::vector<LocCode> moved_into;
  for (LocCode t : listed) {
    if (!(flags[t] & WORK_MARK) || terrain_of(words[t]) <= COAST) continue;
    if (quantity[t] > visibility) mark_river_flow(t, table);
    const LocCode down = downstream(t, table);
    if (down != NO_TILE && !is_water(down)) {
      quantity[down] = static_cast<std::uint16_t>(quantity[down] + quantity[t]);
      moved_into.push_back(down);
    }
    erosion[t] = static_cast<std::uint16_t>(erosion[t] + quantity[t]);
    quantity[t] = 0;
  }
  std::size_t kept = 0;
  for (LocCode t : listed) {
    if (quantity[t] || ((flags[t] & WORK_MARK) && terrain_of(words[t]) > COAST)) {
      listed[kept++] = t;
      queued[t] = 1;
    }
  }
  listed.resize(kept);
  // The kept tiles are in order; the new ones are sorted and merged in.
  for (LocCode t : moved_into) {
    if (queued[t]) continue;
    queued[t] = 1;
    listed.push_back(t);
  }
  std::sort(listed.begin() + static_cast<std::ptrdiff_t>(kept), listed.end());
  std::inplace_merge(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(kept), listed.end());
  std::uint16_t left = 0;
  for (LocCode t : listed) {
    left = static_cast<std::uint16_t>(left + quantity[t]);
    queued[t] = 0;
  }
  return left ? TRUE_BYTE : FALSE_BYTE;
}

bool any_water_tile() {
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    if (is_water(t)) return true;
  return false;
}

}  // namespace

const std::uint16_t* river_erosion() { return erosion; }

// Takes fresh elevation, water and erosion arrays for the current grid.  Each
// call takes 3 x 2 x total_no_of_tiles bytes and never gives them back; the
// map types call add_rivers only a few times per run.
void take_river_arrays() {
  elev = static_cast<std::uint16_t*>(falloc(2 * static_cast<std::size_t>(total_no_of_tiles)));
  quantity = static_cast<std::uint16_t*>(falloc(2 * static_cast<std::size_t>(total_no_of_tiles)));
  erosion = static_cast<std::uint16_t*>(falloc(2 * static_cast<std::size_t>(total_no_of_tiles)));
}

// One rain-and-flow cycle: rain, drain the pits, run the flow passes, then
// carve the erosion out of the elevation.
// Literal form: RiverLiteralReference.ErosionCyclesMatch (tests/rivers).
void erosion_cycle(const river_request* request, unsigned cycle) {
  std::fprintf(log_fp, "add_rivers: erosion cycle = %u\n", cycle);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    erosion[t] = 0;
    quantity[t] = request->rain_func(t);
  }
  force_flow();
  clear_flags(RIVER_FLOW_MARK | WORK_MARK);
  // The passes of let_it_flow, each over the tiles it can change: at first
  // the tiles with rain (no tile carries the working bit now).
  std::vector<LocCode> listed;
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    if (quantity[t]) listed.push_back(t);
  std::vector<std::uint8_t> queued(total_no_of_tiles, 0);
  forget_downstream();
  for (int pass = 0; pass < MAX_FLOW_PASSES; ++pass)
    if (!let_listed_flow(request->visibility, listed, queued)) break;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) elev[t] = static_cast<std::uint16_t>(elev[t] - erosion[t]);
}

// The tile the water of a tile runs to: the first adjacent water tile, or the
// first adjacent tile with the river-flow mark that is lower, checked in NE,
// SE, SW, NW order; otherwise the lowest adjacent tile if it is strictly
// lower.  NO_TILE means the tile is a pit.
LocCode flows_to(LocCode code) { return flow_target(code, adjacent_locs(code)); }

// Marks with `bit` exactly the tiles whose downstream chain ends off the land
// (in water).  The chains only run downhill, so each is followed once and its
// outcome remembered; this is the fixed point that repeated scans reach.
// Literal form: RiverLiteralReference.ElevationFlowableTilesAndDrainedPitsMatch (tests/rivers).
void tag_all_flowable_tiles(std::uint8_t bit) {
  clear_flags(bit);
  enum : std::uint8_t { UNKNOWN, FLOWABLE, TRAPPED };
  std::vector<std::uint8_t> state(total_no_of_tiles, UNKNOWN);
  std::vector<LocCode> chain;
  const std::array<LocCode, 4>* const table = adjacency_table();
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    LocCode at = t;
    while (state[at] == UNKNOWN && is_land(at)) {
      chain.push_back(at);
      at = flow_target(at, table[at]);
      if (at == NO_TILE) break;
    }
    std::uint8_t outcome = TRAPPED;  // the chain ends in a pit
    if (at != NO_TILE) {
      if (state[at] == UNKNOWN) state[at] = FLOWABLE;  // it reached a tile that is not land
      outcome = state[at];
    }
    for (LocCode c : chain) state[c] = outcome;
    chain.clear();
  }
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    if (state[t] == FLOWABLE) world_flags[t] = static_cast<std::uint8_t>(world_flags[t] | bit);
}

// Drains the pits: trapped land joins the flowable land from the rim inwards,
// each tile raised to one above the lowest flowable land it joins unless it
// is higher already.  Scans run in location order until one changes nothing;
// only the still-trapped tiles are visited, which is what a full scan sees.
// Literal form: RiverLiteralReference.ElevationFlowableTilesAndDrainedPitsMatch (tests/rivers).
void force_flow() {
  tag_all_flowable_tiles(WORK_MARK);
  std::vector<LocCode> trapped;
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    if (!(world_flags[t] & WORK_MARK)) trapped.push_back(t);
  const std::array<LocCode, 4>* const table = adjacency_table();
  bool changed = true;
  while (changed) {
    changed = false;
    std::size_t kept = 0;
    for (LocCode t : trapped) {
      if (join_flowable_land(t, table[t]))
        changed = true;
      else
        trapped[kept++] = t;
    }
    trapped.resize(kept);
  }
}

// One flow pass: the heads (wet land into which no wet land flows) each move
// their water one tile downstream, marking themselves as river flow when the
// water exceeds the visibility.  True while water is left anywhere (by the
// 16-bit sum of quantity).
Truth let_it_flow(std::uint16_t visibility) {
  const std::uint32_t tiles = total_no_of_tiles;
  std::uint8_t* const flags = world_flags;
  const TileWord* const words = world;
  const std::uint16_t* const water = quantity;
  for (LocCode t = 0; t < tiles; ++t) {
    if (terrain_of(words[t]) <= COAST) continue;
    flags[t] = static_cast<std::uint8_t>(water[t] ? flags[t] | WORK_MARK : flags[t] & ~WORK_MARK);
  }
  for (LocCode t = 0; t < tiles; ++t) {
    if (!water[t] || terrain_of(words[t]) <= COAST) continue;
    const LocCode down = flows_to(t);
    if (down != NO_TILE) flags[down] = static_cast<std::uint8_t>(flags[down] & ~WORK_MARK);
  }
  for (LocCode t = 0; t < tiles; ++t)
    if ((flags[t] & WORK_MARK) && terrain_of(words[t]) > COAST) move_head_water(t, visibility);
  std::uint16_t left = 0;
  for (LocCode t = 0; t < tiles; ++t) left = static_cast<std::uint16_t>(left + water[t]);
  return left ? TRUE_BYTE : FALSE_BYTE;
}

// Puts rivers on a map whose land and water are laid out: elevation, two
// rain-and-flow cycles, then the drawing of the rivers.
// Literal form: RiverLiteralReference.WholeRiverRunsMatch (tests/rivers).
void add_rivers(const river_request* request) {
  log_with_timestamp("Entry add_rivers");
  if (!any_water_tile()) {
    std::fprintf(log_fp, "add_rivers: no water tiles on the map => no rivers\n");
    return;
  }
  if (request->rain_func == nullptr) {
    std::fprintf(log_fp, "add_rivers: rain_func == NULL\n");
    landloom_exit();
  }
  if (request->visibility == 0) {
    std::fprintf(log_fp, "add_rivers: visibility == 0\n");
    landloom_exit();
  }
  take_river_arrays();
  claim_flags(ADD_RIVERS_FLAGS, "add_rivers");
  clear_flags(ADD_RIVERS_FLAGS);
  generate_elevation();
  for (unsigned cycle = 0; cycle < 2; ++cycle) erosion_cycle(request, cycle);
  draw_rivers(request);
  release_flags(ADD_RIVERS_FLAGS, "add_rivers");
  log_with_timestamp("Exit add_rivers");
}

// Rain of one unit on every land tile.
std::uint16_t rain_on_land_uniform(LocCode code) { return is_in_TTL(code, TTL_LAND) ? 1 : 0; }

// Rain by terrain: none on water, little on desert, most on mountains.
std::uint16_t rain_on_land_terrain_dependant(LocCode code) {
  constexpr std::uint16_t ILLEGAL = 0xFFFF;
  constexpr std::array<std::uint16_t, 16> RAIN_BY_TERRAIN = {
      0, 0,        // OCEAN, COAST
      3, 1,        // GRASSLAND, DESERT
      3, 2, 2, 3,  // PRAIRIE, TUNDRA, GLACIER, TERRAIN_7
      ILLEGAL,     // 8: reserved
      5, 5, 20,    // FOREST, HILLS, MOUNTAINS
      ILLEGAL, ILLEGAL, ILLEGAL, ILLEGAL,  // 12 to 15: reserved and off-map codes
  };
  const TileWord terrain = terrain_of(world[code]);
  const std::uint16_t rain = RAIN_BY_TERRAIN[terrain];
  if (rain == ILLEGAL) {
    std::fprintf(log_fp, "rain_on_land_terrain_dependant: illegal tile type (%u) at location code %lu\n",
                 static_cast<unsigned>(terrain), static_cast<unsigned long>(code));
    landloom_exit();
  }
  return rain;
}

}  // namespace landloom
