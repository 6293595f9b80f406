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
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "rivers/river_internals.h"
#include "rivers/rivers.h"
#include "support/memory.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom {

std::uint16_t* elev = nullptr;
std::uint16_t* quantity = nullptr;
std::uint16_t* erosion = nullptr;

namespace {

// Passes of one erosion cycle at most; water still on land afterwards stays.
constexpr int MAX_FLOW_PASSES = 201;

// The adjacent neighbours (NE, SE, SW, NW) of every tile, read once per grid
// size: the flow steps look them up millions of times.  On every grid every
// tile is among the adjacent tiles of each of its own adjacent tiles (the
// wrap joins the columns east-west, the poles only cut rows off; the world
// tests hold it for grids of every shape), which the flow passes and the
// drained pits lean on.
struct adjacency_cache {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::array<LocCode, 4>> adjacent;
};
adjacency_cache adjacency;

const std::array<LocCode, 4>* adjacency_table() {
  if (adjacency.width != LX || adjacency.height != LY || adjacency.adjacent.size() != total_no_of_tiles) {
    const std::uint32_t tiles = total_no_of_tiles;
    adjacency.adjacent.resize(tiles);
    std::array<LocCode, 4>* const adjacent = adjacency.adjacent.data();
    const LocCode* const neighbours = neighbour_table();  // set_neighborhood_tiles order
    for (LocCode t = 0; t < tiles; ++t) {
      const LocCode* const nb = neighbours + 8 * std::size_t{t};
      for (int i = 0; i < 4; ++i) adjacent[t][i] = nb[ADJACENT_ENTRIES[i]];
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

// The downstream tile of `code` among its adjacent tiles: the first water
// tile, or the first lower tile with the river-flow mark (looked at only when
// `Marks`), checked in NE, SE, SW, NW order; otherwise the lowest adjacent
// tile if it is strictly lower.  `water_at` says which tiles are water.
template <bool Marks, typename WaterAt>
inline LocCode flow_target_by(LocCode code, const std::array<LocCode, 4>& adjacent, WaterAt water_at) {
  const std::uint32_t tiles = total_no_of_tiles;
  const std::uint16_t here = elev[code];
  LocCode lowest = NO_TILE;
  std::uint16_t low = 0;
  for (LocCode n : adjacent) {
    if (n >= tiles) continue;
    if (water_at(n)) return n;
    const std::uint16_t e = elev[n];
    if (Marks && (world_flags[n] & RIVER_FLOW_MARK) && e < here) return n;
    if (lowest == NO_TILE || e < low) {
      lowest = n;
      low = e;
    }
  }
  if (lowest != NO_TILE && low < here) return lowest;
  return NO_TILE;
}

// flows_to for a tile whose adjacent tiles are `adjacent`.
inline LocCode flow_target(LocCode code, const std::array<LocCode, 4>& adjacent) {
  return flow_target_by<true>(code, adjacent, [](LocCode n) { return is_water_word(world[n]); });
}

// The land of the grid, one byte per tile (1 for land), when no tile holds a
// reserved terrain code: the water is then exactly the terrain up to COAST
// and no look at a tile stops the run.  Empty when a reserved code is found.
std::vector<std::uint8_t> land_bytes() {
  const std::uint32_t tiles = total_no_of_tiles;
  std::vector<std::uint8_t> land(tiles);
  for (LocCode t = 0; t < tiles; ++t) {
    const TileWord terrain = terrain_of(world[t]);
    if (is_reserved_terrain(terrain)) return {};
    land[t] = terrain > COAST ? 1 : 0;
  }
  return land;
}

// A downstream tile not worked out.
constexpr LocCode UNKNOWN_DOWN = 0xFFFFFFFE;

// flow_target with the water read from the land bytes; `Marks` false when
// no tile carries the river-flow mark, which then need not be read.
template <bool Marks = true>
inline LocCode flow_target_on(LocCode code, const std::array<LocCode, 4>& adjacent, const std::uint8_t* land) {
  return flow_target_by<Marks>(code, adjacent, [land](LocCode n) { return !land[n]; });
}

// flow_target_on with the river-flow marks and, in `unmarked`, without any:
// the downstream tile the tile has now and the one it would have if no tile
// carried the mark.
inline LocCode flow_targets_on(LocCode code, const std::array<LocCode, 4>& adjacent, const std::uint8_t* land,
                               LocCode& unmarked) {
  const std::uint32_t tiles = total_no_of_tiles;
  const std::uint16_t here = elev[code];
  LocCode lowest = NO_TILE, steered = NO_TILE;
  std::uint16_t low = 0;
  for (LocCode n : adjacent) {
    if (n >= tiles) continue;
    if (!land[n]) {
      unmarked = n;
      return steered != NO_TILE ? steered : n;
    }
    const std::uint16_t e = elev[n];
    if (steered == NO_TILE && (world_flags[n] & RIVER_FLOW_MARK) && e < here) steered = n;
    if (lowest == NO_TILE || e < low) {
      lowest = n;
      low = e;
    }
  }
  unmarked = lowest != NO_TILE && low < here ? lowest : NO_TILE;
  return steered != NO_TILE ? steered : unmarked;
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

// What the pit draining tells the flow passes: the downstream tiles it saw,
// as they are with no tile carrying the river-flow mark, and the tiles it
// raised (whose own downstream tiles and those of their adjacent tiles may
// have changed since).
struct drain_notes {
  std::vector<LocCode> down;
  std::vector<LocCode> raised;
};
void tag_flowable(std::uint8_t bit, const std::vector<std::uint8_t>& land, std::vector<LocCode>* down = nullptr);
void drain_pits(const std::vector<std::uint8_t>& land, drain_notes* notes = nullptr);

// The flow passes of one cycle, driven by what changes.  In a cycle the
// elevation and the tiles stay as they are and the river-flow marks are only
// ever set, so the downstream tile of a wet land tile changes only when one of
// its adjacent tiles gains the mark.  Each wet land tile's downstream tile is
// kept, and for every tile the number of wet land tiles flowing into it: the
// heads of a pass are the wet land tiles nothing flows into, in location
// order, fixed before any water moves.  A head moves its water to the tile
// downstream of it at that moment, dries out and may wet that tile.  Only a
// tile getting wet with nothing flowing into it, or a wet tile losing its
// last inflow, can become a head of the next pass: those are noted (a bit
// per tile) and checked at the end of the pass, in location order.  The
// 16-bit sum of all water is kept with the same wrap-around as the sum over
// the grid.  A mark changes the downstream tiles of the mark's own adjacent
// tiles only (the adjacency is symmetric).  Used on grids that hold
// no reserved terrain code (water is then exactly the terrain up to COAST,
// and no look at a tile stops the run).
class flow_passes {
 public:
  // Takes the land bytes (land_bytes, not empty) and the water of the grid,
  // right after the river-flow marks have been cleared.
  flow_passes(std::vector<std::uint8_t>&& land, drain_notes&& notes)
      : table_(adjacency_table()), land_(std::move(land)) {
    const std::uint32_t tiles = total_no_of_tiles;
    wet_.assign(tiles, 0);
    down_.assign(tiles, NO_TILE);
    inflow_.assign(tiles, 0);
    touched_.assign((tiles + 63) / 64, 0);
    for (LocCode t = 0; t < tiles; ++t) left_ = static_cast<std::uint16_t>(left_ + quantity[t]);
    // No tile carries the river-flow mark yet: the downstream tiles the pit
    // draining saw hold wherever no raised tile is involved.
    std::vector<LocCode>& seen = notes.down;
    if (!seen.empty())
      for (LocCode r : notes.raised) {
        seen[r] = UNKNOWN_DOWN;
        for (LocCode n : table_[r])
          if (n < tiles) seen[n] = UNKNOWN_DOWN;
      }
    for (LocCode t = 0; t < tiles; ++t) {
      if (!land_[t] || !quantity[t]) continue;
      wet_[t] = 1;
      const LocCode down = seen.empty() ? UNKNOWN_DOWN : seen[t];
      down_[t] = down != UNKNOWN_DOWN ? down : flow_target_on<false>(t, table_[t], land_.data());
      flow_into(down_[t]);
    }
    for (LocCode t = 0; t < tiles; ++t)
      if (wet_[t] && !inflow_[t]) heads_.push_back(t);
  }

  // One pass; true while the 16-bit sum of the water is not 0.
  bool pass(std::uint16_t visibility) {
    for (LocCode head : heads_) {
      const std::uint16_t water = quantity[head];
      if (!water) continue;  // an inflow wrapped it round to 0
      if (water > visibility) mark(head);
      const LocCode down = down_[head];
      if (down != NO_TILE && land_[down]) {
        const std::uint16_t before = quantity[down];
        quantity[down] = static_cast<std::uint16_t>(before + water);
        if (!before) {
          wet(down);
          if (!inflow_[down]) touch(down);
        } else if (!quantity[down]) {
          dry(down);
        }
      } else {
        left_ = static_cast<std::uint16_t>(left_ - water);
      }
      erosion[head] = static_cast<std::uint16_t>(erosion[head] + water);
      quantity[head] = 0;
      dry(head);
    }
    last_heads_.swap(heads_);
    heads_.clear();
    for (std::size_t w = 0; w < touched_.size(); ++w) {
      for (std::uint64_t bits = touched_[w]; bits; bits &= bits - 1) {
        const LocCode t = static_cast<LocCode>(64 * w + static_cast<unsigned>(std::countr_zero(bits)));
        if (wet_[t] && !inflow_[t]) heads_.push_back(t);
      }
      touched_[w] = 0;
    }
    return left_ != 0;
  }

  // After the last pass: the working bit goes on exactly the heads of that
  // pass, as the scans leave it (nothing reads it in between).
  void finish() const {
    for (LocCode t : last_heads_) world_flags[t] = static_cast<std::uint8_t>(world_flags[t] | WORK_MARK);
  }

 private:
  LocCode target(LocCode code) const { return flow_target_on(code, table_[code], land_.data()); }

  void touch(LocCode t) { touched_[t / 64] |= std::uint64_t{1} << (t % 64); }

  void flow_into(LocCode down) {
    if (down != NO_TILE) ++inflow_[down];
  }
  void stop_flowing_into(LocCode down) {
    if (down == NO_TILE) return;
    if (!--inflow_[down] && wet_[down]) touch(down);
  }

  // A land tile gaining water starts flowing into its downstream tile.
  void wet(LocCode t) {
    wet_[t] = 1;
    down_[t] = target(t);
    flow_into(down_[t]);
  }
  void dry(LocCode t) {
    if (!wet_[t]) return;
    wet_[t] = 0;
    stop_flowing_into(down_[t]);
  }

  // The river-flow mark of a head; the wet tiles next to it look downstream
  // afresh.
  void mark(LocCode code) {
    std::uint8_t& f = world_flags[code];
    if (f & RIVER_FLOW_MARK) return;
    f = static_cast<std::uint8_t>(f | RIVER_FLOW_MARK);
    for (LocCode n : table_[code]) {
      if (!on_grid(n) || !wet_[n]) continue;
      const LocCode down = target(n);
      if (down == down_[n]) continue;
      flow_into(down);
      stop_flowing_into(down_[n]);
      down_[n] = down;
    }
  }

  const std::array<LocCode, 4>* table_;
  std::vector<std::uint8_t> land_;
  std::vector<std::uint8_t> wet_, inflow_;
  std::vector<std::uint64_t> touched_;  // one bit per tile, in location order
  std::vector<LocCode> down_;
  std::vector<LocCode> heads_, last_heads_;
  std::uint16_t left_ = 0;
};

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
// Literal form: RiverLiteralReference.ErosionCyclesMatch, ErosionCyclesOnOddGridsMatch (tests/rivers).
void erosion_cycle(const river_request* request, unsigned cycle) {
  std::fprintf(log_fp, "add_rivers: erosion cycle = %u\n", cycle);
  std::vector<std::uint8_t> land = land_bytes();
  if (request->rain_func == rain_on_land_uniform && !land.empty()) {
    // The uniform rain read from the terrain table (no reserved code here).
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      erosion[t] = 0;
      quantity[t] = (TTL_OF_TERRAIN[terrain_of(world[t])] & TTL_LAND) ? 1 : 0;
    }
  } else {
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      erosion[t] = 0;
      quantity[t] = request->rain_func(t);
    }
  }
  drain_notes notes;
  drain_pits(land, &notes);
  clear_flags(RIVER_FLOW_MARK | WORK_MARK);
  // The passes of let_it_flow (no tile carries the working bit now); a grid
  // holding a reserved terrain code takes the scans themselves.
  if (!land.empty()) {
    flow_passes passes(std::move(land), std::move(notes));
    for (int pass = 0; pass < MAX_FLOW_PASSES; ++pass)
      if (!passes.pass(request->visibility)) break;
    passes.finish();
  } else {
    for (int pass = 0; pass < MAX_FLOW_PASSES; ++pass)
      if (!let_it_flow(request->visibility)) break;
  }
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
void tag_all_flowable_tiles(std::uint8_t bit) { tag_flowable(bit, land_bytes()); }

namespace {
// tag_all_flowable_tiles with the land bytes of the grid (land_bytes).
void tag_flowable(std::uint8_t bit, const std::vector<std::uint8_t>& land, std::vector<LocCode>* down) {
  clear_flags(bit);
  enum : std::uint8_t { UNKNOWN, FLOWABLE, TRAPPED };
  const std::uint32_t tiles = total_no_of_tiles;
  std::vector<std::uint8_t> state(tiles, UNKNOWN);
  std::vector<LocCode> chain(tiles);  // the land tiles of the chain being followed
  std::uint8_t* const flags = world_flags;
  const std::array<LocCode, 4>* const table = adjacency_table();
  // The bit goes on as each tile is settled, unless it is the river-flow
  // mark, which steers the chains still to be followed.
  const bool at_once = !(bit & RIVER_FLOW_MARK);
  auto settle = [&](LocCode c, std::uint8_t outcome) {
    state[c] = outcome;
    if (at_once && outcome == FLOWABLE) flags[c] = static_cast<std::uint8_t>(flags[c] | bit);
  };
  auto follow_chains = [&](auto land_at, auto target) {
    for (LocCode t = 0; t < tiles; ++t) {
      if (state[t] != UNKNOWN) continue;
      if (!land_at(t)) {
        settle(t, FLOWABLE);
        continue;
      }
      std::size_t length = 0;
      LocCode at = t;
      do {
        chain[length++] = at;
        at = target(at);
      } while (at != NO_TILE && state[at] == UNKNOWN && land_at(at));
      std::uint8_t outcome = TRAPPED;  // the chain ends in a pit
      if (at != NO_TILE) {
        if (state[at] == UNKNOWN) settle(at, FLOWABLE);  // it reached a tile that is not land
        outcome = state[at];
      }
      for (std::size_t i = 0; i < length; ++i) settle(chain[i], outcome);
    }
  };
  std::uint8_t marks = 0;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) marks = static_cast<std::uint8_t>(marks | world_flags[t]);
  auto land_at = [&](LocCode c) { return land[c] != 0; };
  if (land.empty())
    follow_chains([](LocCode c) { return is_land(c); }, [&](LocCode c) { return flow_target(c, table[c]); });
  else if (down == nullptr && (marks & RIVER_FLOW_MARK))
    follow_chains(land_at, [&](LocCode c) { return flow_target_on(c, table[c], land.data()); });
  else if (down == nullptr)
    follow_chains(land_at, [&](LocCode c) { return flow_target_on<false>(c, table[c], land.data()); });
  else if (marks & RIVER_FLOW_MARK) {
    down->assign(total_no_of_tiles, UNKNOWN_DOWN);
    follow_chains(land_at, [&](LocCode c) { return flow_targets_on(c, table[c], land.data(), (*down)[c]); });
  } else {
    down->assign(total_no_of_tiles, UNKNOWN_DOWN);
    follow_chains(land_at, [&](LocCode c) { return (*down)[c] = flow_target_on<false>(c, table[c], land.data()); });
  }
  if (!at_once)
    for (LocCode t = 0; t < tiles; ++t)
      if (state[t] == FLOWABLE) flags[t] = static_cast<std::uint8_t>(flags[t] | bit);
}
}  // namespace

// Drains the pits: trapped land joins the flowable land from the rim inwards,
// each tile raised to one above the lowest flowable land it joins unless it
// is higher already.  Scans run in location order until one changes nothing.
// A trapped tile's outcome depends only on which adjacent land is flowable
// (a flowable tile's elevation never changes again), so after the first scan
// a tile needs another look only once an adjacent tile has joined: in the same
// scan when that tile lies before it, in the next scan otherwise.
// Literal form: RiverLiteralReference.ElevationFlowableTilesAndDrainedPitsMatch (tests/rivers).
void force_flow() { drain_pits(land_bytes()); }

namespace {
// force_flow with the land bytes of the grid (land_bytes).
void drain_pits(const std::vector<std::uint8_t>& land, drain_notes* notes) {
  tag_flowable(WORK_MARK, land, notes ? &notes->down : nullptr);
  const std::uint32_t tiles = total_no_of_tiles;
  std::vector<LocCode> trapped;
  for (LocCode t = 0; t < tiles; ++t)
    if (!(world_flags[t] & WORK_MARK)) trapped.push_back(t);
  const std::array<LocCode, 4>* const table = adjacency_table();
  // A scan looks at the tiles of `scan` (in order) and at those that become
  // worth a look during it (`later`, a heap, smallest location first);
  // `next` gathers the tiles of the following scan.
  std::vector<LocCode> scan = std::move(trapped), later, next;
  std::vector<std::uint8_t> in_scan(tiles, 0), in_next(tiles, 0);
  for (LocCode t : scan) in_scan[t] = 1;
  while (!scan.empty()) {
    std::size_t i = 0;
    while (i < scan.size() || !later.empty()) {
      LocCode t;
      if (later.empty() || (i < scan.size() && scan[i] < later.front())) {
        t = scan[i++];
      } else {
        std::pop_heap(later.begin(), later.end(), std::greater<>());
        t = later.back();
        later.pop_back();
      }
      in_scan[t] = 0;
      const std::uint16_t before = elev[t];
      if (!join_flowable_land(t, table[t])) continue;
      if (notes && elev[t] != before) notes->raised.push_back(t);
      for (LocCode n : table[t]) {
        if (!on_grid(n) || (world_flags[n] & WORK_MARK)) continue;
        if (n > t) {
          if (in_scan[n]) continue;
          in_scan[n] = 1;
          later.push_back(n);
          std::push_heap(later.begin(), later.end(), std::greater<>());
        } else if (!in_next[n]) {
          in_next[n] = 1;
          next.push_back(n);
        }
      }
    }
    std::sort(next.begin(), next.end());
    for (LocCode t : next) {
      in_next[t] = 0;
      in_scan[t] = 1;
    }
    scan.swap(next);
    next.clear();
  }
}
}  // namespace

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

void ready_river_tables() { adjacency_table(); }

}  // namespace landloom
