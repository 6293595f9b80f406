// River drawing: starting at the mouths (land next to water with enough flow)
// rivers are followed upstream, always continuing with the pending tile of
// largest flow.  River tiles get the RIVER bit and possibly a new terrain;
// the tiles beside a river that do not continue it are closed so that rivers
// never run side by side.
#include <array>
#include <cstdint>
#include <cstdio>

#include "rivers/river_internals.h"
#include "rivers/rivers.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom {

std::array<LocCode, START_POINT_SLOTS> start_point{};
std::uint16_t no_of_start_points = 0;

namespace {

// Terrain of a river tile by its flow e and the visibility v: above 7v always
// grassland; below that one draw r in 1..100 picks within the first band
// whose lower bound e exceeds, the last band taking everything else.
struct flow_band {
  std::uint32_t above_times_visibility;  // band holds e > this * v
  std::uint16_t grassland_up_to;         // r <= this: GRASSLAND
  std::uint16_t hills_up_to;             // else r <= this: HILLS, else FOREST
};
constexpr std::uint32_t ALWAYS_GRASSLAND_ABOVE = 7;
constexpr std::array<flow_band, 3> FLOW_BANDS = {{
    {5, 70, 70},  // 5v < e <= 7v: 70 grassland, 30 forest
    {2, 50, 50},  // 2v < e <= 5v: 50 grassland, 50 forest
    {0, 40, 50},  // e <= 2v: 40 grassland, 10 hills, 50 forest
}};

// Which of the tiles around a river tile are closed, by the flags of the
// upstream tiles that continue it (1 = A, 2 = C, 4 = F).  Columns A, B, C, E,
// F are the neighbours at (d + 2) ... (d + 6) mod 8 of the downstream side d.
constexpr std::array<int, 5> AROUND_OFFSETS = {2, 3, 4, 5, 6};  // A, B, C, E, F
constexpr std::array<std::array<bool, 5>, 8> CLOSING = {{
    //  A      B      C      E      F
    {true, true, true, true, true},      // 0: nothing continues
    {false, false, true, true, true},    // 1: A continues
    {true, false, false, false, true},   // 2: C continues
    {false, true, false, false, true},   // 3: A and C continue
    {true, true, true, false, false},    // 4: F continues
    {false, false, true, false, false},  // 5: A and F continue
    {true, false, false, true, false},   // 6: C and F continue
    {false, true, false, true, false},   // 7: A, C and F continue
}};

// The upstream candidates A, C and F with their flags.
struct upstream_side {
  int offset;
  unsigned flag;
};
constexpr std::array<upstream_side, 3> UPSTREAM_SIDES = {{{2, 1}, {4, 2}, {6, 4}}};

void set_terrain(LocCode code, TileWord terrain) {
  world[code] = (world[code] & ~TERRAIN_MASK) | (terrain & TERRAIN_MASK);
}

// The terrain step of a river tile: a new terrain by flow, or a check that the
// tile can carry a river (MOUNTAINS turned into the request's terrain when
// mountain rivers are allowed).
void prepare_river_terrain(const river_request* request, LocCode code) {
  if (request->change_terrain) {
    change_tile(code, request->visibility);
    return;
  }
  const TileWord terrain = terrain_of(world[code]);
  if (terrain != OCEAN && terrain != COAST && terrain != GLACIER && terrain != MOUNTAINS) return;
  if (request->mountain_rivers && terrain == MOUNTAINS) {
    set_terrain(code, request->mountain_river_terrain);
    return;
  }
  std::fprintf(log_fp, "cannot add river to mountain/arctic/water tile\n");
  landloom_exit();
}

// The downstream side: the last adjacent direction (NE, SE, SW, NW) whose
// tile is water or river; off the map counts as both.
int downstream_direction(const neighborhood_record& nb) {
  int direction = NB_NE;  // a river tile always has one: its mouth water or the river it joins
  for (int d : ADJACENT_ENTRIES)
    if (is_in_TTL(nb.loc[d], TTL_WATER | TTL_RIVER)) direction = d;
  return direction;
}

// A neighbour continues the river upstream when it is open, carries enough
// flow and its water runs into the river tile.
bool continues_river(LocCode candidate, LocCode river_tile, std::uint16_t visibility) {
  return on_grid(candidate) && !(world_flags[candidate] & CLOSED_TEST) && erosion[candidate] >= visibility &&
         flows_to(candidate) == river_tile;
}

}  // namespace

// Draws one river tile: terrain, RIVER bit, queueing of the tiles that
// continue it upstream, closing of the others.
void draw_river_tile(const river_request* request, LocCode code) {
  prepare_river_terrain(request, code);
  world[code] |= RIVER;
  neighborhood_record nb;
  set_neighborhood_tiles(code, &nb);
  const int d = downstream_direction(nb);
  unsigned flags = 0;
  for (const upstream_side& side : UPSTREAM_SIDES) {
    const LocCode candidate = nb.loc[(d + side.offset) % 8];
    if (!continues_river(candidate, code, request->visibility)) continue;
    flags |= side.flag;
    tab_put(candidate);
  }
  for (std::size_t i = 0; i < AROUND_OFFSETS.size(); ++i) {
    const LocCode around = nb.loc[(d + AROUND_OFFSETS[i]) % 8];
    if (CLOSING[flags][i] && on_grid(around))
      world_flags[around] = static_cast<std::uint8_t>(world_flags[around] | CLOSED_MARKS);
  }
}

// Inserts a tile into the river queue, before the first entry of strictly
// larger erosion; the 200th pending entry ends the run.
void tab_put(LocCode code) {
  no_of_start_points = static_cast<std::uint16_t>(no_of_start_points + 1);
  if (no_of_start_points == START_POINT_SLOTS) {
    std::fprintf(log_fp, "tab_put: table full\n");
    landloom_exit();
  }
  const std::uint16_t slot = static_cast<std::uint16_t>(no_of_start_points - 1);
  std::uint16_t at = 0;
  while (at < slot && erosion[start_point[at]] <= erosion[code]) ++at;
  for (std::uint16_t i = slot; i > at; --i) start_point[i] = start_point[i - 1];
  start_point[at] = code;
}

// Removes and returns the last queue entry (largest erosion, the later one on
// ties); NO_TILE when the queue is empty.
LocCode tab_get() {
  if (no_of_start_points == 0) return NO_TILE;
  no_of_start_points = static_cast<std::uint16_t>(no_of_start_points - 1);
  return start_point[no_of_start_points];
}

// Gives a river tile a terrain by its flow (at most one draw); only the
// terrain code of the tile word changes.
void change_tile(LocCode code, std::uint16_t visibility) {
  const std::uint32_t e = erosion[code], v = visibility;
  if (e > ALWAYS_GRASSLAND_ABOVE * v) {
    set_terrain(code, GRASSLAND);
    return;
  }
  const flow_band* band = &FLOW_BANDS.back();
  for (const flow_band& b : FLOW_BANDS)
    if (e > b.above_times_visibility * v) {
      band = &b;
      break;
    }
  const std::uint16_t r = random_draw_range(1, 100);
  set_terrain(code, r <= band->grassland_up_to ? GRASSLAND : r <= band->hills_up_to ? HILLS : FOREST);
}

// Queues every open river mouth, then draws the rivers upstream, largest flow
// first.
void draw_rivers(const river_request* request) {
  no_of_start_points = 0;
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    if (!(world_flags[t] & CLOSED_TEST) && erosion[t] >= request->visibility && count_adjacent_tiles(t, TTL_WATER) != 0)
      tab_put(t);
  std::fprintf(log_fp, "draw_rivers: no_of_start_points = %u\n", static_cast<unsigned>(no_of_start_points));
  while (no_of_start_points != 0) draw_river_tile(request, tab_get());
}

}  // namespace landloom
