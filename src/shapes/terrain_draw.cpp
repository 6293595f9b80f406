// The two random choices of every builder.
//
// Terrain of a new land tile: each drawable terrain gets a weight (from the
// terrain around the tile and the configured base weights), the weights turn
// into cumulative thresholds out of 32767, each quotient truncated on its own,
// and one draw picks the first slot whose threshold lies above it; whatever
// the truncation leaves at the top goes to MOUNTAINS.  For the weights
//     OCEAN 0, GRASSLAND 100, DESERT 50, PRAIRIE 100, TUNDRA 20, GLACIER 0,
//     TERRAIN_7 100, FOREST 200, HILLS 100, MOUNTAINS 80      (sum 750)
// the thresholds are
//     0, 4368, 6552, 10920, 11793, 11793, 16161, 24898, 29266, 32761
// so a draw of 0 gives GRASSLAND, 6552 PRAIRIE, 11793 TERRAIN_7 (the GLACIER
// slot is empty) and 29266 or 32767 MOUNTAINS.
//
// Next tile to work on: uniformly among the tiles whose scratch byte matches
// a pattern, with exactly one draw when any tile matches and none otherwise.
// The matches are counted per block of the grid first (shapes/pattern_sets.h),
// so that the draw is mapped to its tile without a second scan of the grid.
#include "shapes/terrain_draw.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "config/keys.h"
#include "shapes/pattern_sets.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/geometry.h"

namespace landloom {

namespace {

// Weight slots of terrain_weights.
constexpr int W_OCEAN = 0, W_GRASSLAND = 1, W_DESERT = 2, W_PRAIRIE = 3, W_TUNDRA = 4, W_GLACIER = 5,
              W_TERRAIN_7 = 6, W_FOREST = 7, W_HILLS = 8, W_MOUNTAINS = 9;

// Terrain code drawn for each weight slot.
constexpr std::array<std::uint32_t, 10> SLOT_TERRAIN = {OCEAN,   GRASSLAND, DESERT, PRAIRIE, TUNDRA,
                                                        GLACIER, TERRAIN_7, FOREST, HILLS,   MOUNTAINS};

// What one surrounding tile does to the weights: `add` is added per slot,
// slots in `zero` are set to 0; `illegal` stops the run.
struct weight_rule {
  bool illegal;
  std::array<std::uint32_t, 10> add;
  std::uint16_t zero;  // bit per slot
};

constexpr std::uint16_t slot_bit(int slot) { return static_cast<std::uint16_t>(1u << slot); }

constexpr weight_rule NONE = {false, {}, 0};
constexpr weight_rule ILLEGAL = {true, {}, 0};

// Rules for the 20 tiles of the city area, by terrain code of the entry.
//                                      OCE  GRA  DES  PRA  TUN  GLA  T7   FOR  HIL  MOU
constexpr std::array<weight_rule, 16> CITY_RULES = {{
    NONE,                                                                      // 0 OCEAN
    ILLEGAL,                                                                   // 1 COAST
    {false, {0, 100, 0, 50, 0, 0, 10, 50, 50, 0}, 0},                          // 2 GRASSLAND
    {false, {}, slot_bit(W_TUNDRA) | slot_bit(W_GLACIER)},                     // 3 DESERT
    {false, {0, 50, 0, 100, 0, 0, 10, 50, 50, 0}, 0},                          // 4 PRAIRIE
    {false, {}, slot_bit(W_DESERT)},                                           // 5 TUNDRA
    NONE,                                                                      // 6 GLACIER
    {false, {0, 50, 0, 50, 0, 0, 20, 50, 50, 0}, 0},                           // 7 TERRAIN_7
    ILLEGAL,                                                                   // 8 reserved
    {false, {0, 50, 0, 50, 0, 0, 10, 100, 50, 20}, 0},                         // 9 FOREST
    {false, {0, 50, 0, 50, 0, 0, 10, 50, 100, 20}, 0},                         // 10 HILLS
    {false, {0, 50, 0, 50, 0, 0, 10, 50, 100, 180}, 0},                        // 11 MOUNTAINS
    ILLEGAL,                                                                   // 12 reserved
    ILLEGAL,                                                                   // 13 reserved
    NONE,                                                                      // 14 south of the map
    NONE,                                                                      // 15 north of the map, unassigned
}};

// Rules for the 8 neighbours, by terrain code of the entry.
//                                      OCE  GRA  DES  PRA  TUN  GLA  T7   FOR  HIL  MOU
constexpr std::array<weight_rule, 16> NEIGHBOUR_RULES = {{
    NONE,                                                                      // 0 OCEAN
    ILLEGAL,                                                                   // 1 COAST
    {false, {0, 100, 0, 50, 0, 0, 10, 50, 50, 0}, 0},                          // 2 GRASSLAND
    {false, {0, 0, 300, 0, 0, 0, 0, 0, 0, 0}, slot_bit(W_TUNDRA) | slot_bit(W_GLACIER)},  // 3 DESERT
    {false, {0, 50, 0, 100, 0, 0, 10, 50, 50, 0}, 0},                          // 4 PRAIRIE
    {false, {0, 0, 0, 0, 80, 0, 0, 0, 0, 0}, slot_bit(W_DESERT)},              // 5 TUNDRA
    {false, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0}, slot_bit(W_DESERT)},             // 6 GLACIER
    {false, {0, 50, 0, 50, 0, 0, 10, 50, 50, 0}, slot_bit(W_DESERT)},          // 7 TERRAIN_7
    ILLEGAL,                                                                   // 8 reserved
    {false, {0, 50, 0, 50, 0, 0, 10, 100, 50, 20}, 0},                         // 9 FOREST
    {false, {0, 50, 0, 50, 0, 0, 10, 50, 100, 20}, 0},                         // 10 HILLS
    {false, {0, 50, 0, 50, 0, 0, 10, 50, 100, 200}, 0},                        // 11 MOUNTAINS
    ILLEGAL,                                                                   // 12 reserved
    ILLEGAL,                                                                   // 13 reserved
    NONE,                                                                      // 14 south of the map
    NONE,                                                                      // 15 north of the map, unassigned
}};

// The rules in 16-bit lanes: slots 0-7 side by side, where a lane of `keep`
// is all ones unless the rule zeroes the slot and a lane of `add` holds what
// the rule adds (0 for a zeroed slot).  The rest of a rule is tallied in one
// 64-bit word per terrain, in fields no sum of 28 tiles overflows: what it
// adds to slots 8 and 9 (which no rule zeroes) in bits 0-15 and 16-31, and a
// count of 1 in bits 32-39 for an illegal tile, and in bits 40-47, 48-55 and
// 56-63 for a tile that zeroes the DESERT, TUNDRA or GLACIER slot (the only
// slots any rule zeroes).
struct alignas(32) lane_rule {
  std::uint16_t keep[8], add[8];
};
constexpr int TALLY_ILLEGAL = 32;
constexpr std::array<int, 3> ZEROED_SLOTS = {W_DESERT, W_TUNDRA, W_GLACIER};
constexpr std::array<int, 3> TALLY_ZEROED = {40, 48, 56};

constexpr std::array<lane_rule, 16> lane_rules(const std::array<weight_rule, 16>& rules) {
  std::array<lane_rule, 16> out{};
  for (int t = 0; t < 16; ++t)
    for (int slot = 0; slot < 8; ++slot) {
      const bool zero = (rules[t].zero & slot_bit(slot)) != 0;
      out[t].keep[slot] = zero ? 0 : 0xFFFF;
      out[t].add[slot] = zero ? 0 : static_cast<std::uint16_t>(rules[t].add[slot]);
    }
  return out;
}
constexpr std::array<std::uint64_t, 16> rule_tallies(const std::array<weight_rule, 16>& rules) {
  std::array<std::uint64_t, 16> out{};
  for (int t = 0; t < 16; ++t) {
    out[t] = rules[t].add[8] | std::uint64_t{rules[t].add[9]} << 16 | std::uint64_t{rules[t].illegal} << TALLY_ILLEGAL;
    for (std::size_t k = 0; k < ZEROED_SLOTS.size(); ++k)
      if (rules[t].zero & slot_bit(ZEROED_SLOTS[k])) out[t] |= std::uint64_t{1} << TALLY_ZEROED[k];
  }
  return out;
}
constexpr std::array<lane_rule, 16> CITY_LANE_RULES = lane_rules(CITY_RULES);
constexpr std::array<lane_rule, 16> NEIGHBOUR_LANE_RULES = lane_rules(NEIGHBOUR_RULES);
constexpr std::array<std::uint64_t, 16> CITY_TALLIES = rule_tallies(CITY_RULES);
constexpr std::array<std::uint64_t, 16> NEIGHBOUR_TALLIES = rule_tallies(NEIGHBOUR_RULES);
static_assert(
    [] {
      std::uint16_t zeroable = 0;
      for (int slot : ZEROED_SLOTS) zeroable = static_cast<std::uint16_t>(zeroable | slot_bit(slot));
      for (const auto* rules : {&CITY_RULES, &NEIGHBOUR_RULES})
        for (const weight_rule& rule : *rules) {
          if ((rule.zero & ~zeroable) != 0) return false;
          for (std::uint32_t add : rule.add)
            if (28 * add > 0xFFFF) return false;
        }
      return true;
    }(),
    "28 tiles' additions fit a 16-bit lane, and only the tallied slots are ever zeroed");

// COAST or a reserved code near new land stops the run.
[[noreturn]] void illegal_tile(const char* message) {
  std::fprintf(stderr, "%s", message);
  landloom_exit();
}

}  // namespace

// Turns weights into cumulative thresholds on the scale 0 to 32767, each
// slot's share truncated on its own.  All weights 0 give all thresholds 0
// (every draw then falls to MOUNTAINS) rather than a division by zero.
// A sum up to 0x1FFFF (the usual case) keeps every product weight * 32767
// inside 32 bits, and the quotients are then taken in 32 bits: the same
// values, with the cheaper division.
// Literal form: TerrainDraw.ThresholdsMatchTheirLiteralForm (tests/shapes).
void weights_to_thresholds(terrain_weights* weights) {
  std::uint64_t sum = 0;
  for (std::uint32_t weight : *weights) sum += weight;
  std::uint32_t threshold = 0;
  if (sum != 0 && sum <= 0x1FFFF) {
    const std::uint32_t narrow = static_cast<std::uint32_t>(sum);
    for (std::uint32_t& weight : *weights) {
      threshold += weight * 32767u / narrow;
      weight = threshold;
    }
    return;
  }
  for (std::uint32_t& weight : *weights) {
    if (sum != 0) threshold += static_cast<std::uint32_t>((static_cast<std::uint64_t>(weight) * 32767) / sum);
    weight = threshold;
  }
}

// The terrain of the first slot whose threshold lies above the draw; draws at
// or above the ninth threshold give MOUNTAINS.
std::uint32_t terrain_for_draw(const terrain_weights& thresholds, std::uint16_t draw) {
  for (int slot = 0; slot < 9; ++slot)
    if (draw < thresholds[slot]) return SLOT_TERRAIN[slot];
  return MOUNTAINS;
}

// Thresholds that never fall: the first slot above the draw is the number of
// the first nine slots at or below it, so the slots are counted instead of
// searched (the search's branch is a guess the processor often gets wrong).
// Literal form: TerrainDraw.RisingDrawIsTheFirstSlotAboveIt (tests/shapes).
std::uint32_t terrain_for_rising_draw(const terrain_weights& thresholds, std::uint16_t draw) {
  std::uint32_t at_or_below = 0;
  for (int slot = 0; slot < 9; ++slot) at_or_below += draw >= thresholds[slot] ? 1u : 0u;
  return SLOT_TERRAIN[at_or_below];
}

// Draws a terrain code by the ten weights, with exactly one random draw; the
// caller's record is left holding the cumulative thresholds.
std::uint32_t draw_tile(terrain_weights* weights) {
  weights_to_thresholds(weights);
  return terrain_for_rising_draw(*weights, random_draw());
}

// The weights for a new land tile at `code`: base weights, then the rules of
// the city-area tiles, then those of the neighbours, in list order.
//
// Each slot ends as the sum of the additions after the last tile that zeroes
// it, plus its base weight when no tile zeroes it.  So the additions are run
// on their own, all ten slots at once in 16-bit lanes (28 tiles add at most
// 28 * 300 to a slot, so no lane carries into the next), the tiles that zero
// a slot are counted beside them, and the base weights come in at the end,
// for the slots no tile zeroed.  COAST or a reserved code stops the run
// with the message of the first list it is met in, as the step-by-step rules
// do: the weights are then never used.
// Literal form: TerrainDraw.IslandWeightsMatchTheirLiteralFormOnRandomGrids (tests/shapes).
terrain_weights island_tile_weights(LocCode code, std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra) {
  const std::array<std::uint32_t, 10> base = {
      0,
      static_cast<std::uint32_t>(found_basic_probability_grassland ? basic_probability_grassland : 100),
      desert,
      prairie,
      tundra,
      0,
      100,
      200,
      100,
      static_cast<std::uint32_t>(found_basic_probability_mountains ? basic_probability_mountains : 80),
  };
  using lanes8 = std::uint16_t __attribute__((vector_size(16)));
  lanes8 sum = {};
  std::uint64_t tally = 0;
  const auto apply = [&](const std::array<lane_rule, 16>& rules, const std::array<std::uint64_t, 16>& tallies,
                         TileWord word) {
    const TileWord terrain = terrain_of(word);
    lanes8 keep, add;
    std::memcpy(&keep, rules[terrain].keep, sizeof keep);
    std::memcpy(&add, rules[terrain].add, sizeof add);
    sum = (sum & keep) + add;
    tally += tallies[terrain];
  };
  const auto illegal = [&tally] { return ((tally >> TALLY_ILLEGAL) & 0xFF) != 0; };
  const std::uint8_t row = code < total_no_of_tiles ? tile_row_table()[code] : 0;
  if (row & AREA_INSIDE) {
    // Well inside the grid, every entry on it: the city area row by row from
    // north to south, west to east (runs of 2, 3, 4, the two beside the tile,
    // 4, 3, 2 tiles, those of rows y - 3, y - 1, y + 1 and y + 3 half a tile
    // further east on odd rows), then the neighbours N, NE, E, SE, S, SW, W, NW.
    const TileWord* const at = world + code;
    const std::ptrdiff_t w = LX, p = row & ROW_ODD;
    const TileWord* const up3 = at - 3 * w + p - 1;
    const TileWord* const up2 = at - 2 * w - 1;
    const TileWord* const up1 = at - w + p - 2;
    const TileWord* const down1 = at + w + p - 2;
    const TileWord* const down2 = at + 2 * w - 1;
    const TileWord* const down3 = at + 3 * w + p - 1;
    const auto city_run = [&apply](const TileWord* from, int length) {
      for (int i = 0; i < length; ++i) apply(CITY_LANE_RULES, CITY_TALLIES, from[i]);
    };
    city_run(up3, 2);
    city_run(up2, 3);
    city_run(up1, 4);
    apply(CITY_LANE_RULES, CITY_TALLIES, at[-1]);
    apply(CITY_LANE_RULES, CITY_TALLIES, at[1]);
    city_run(down1, 4);
    city_run(down2, 3);
    city_run(down3, 2);
    if (illegal()) illegal_tile("draw_island_tile: illegal tile type (1)\n");
    apply(NEIGHBOUR_LANE_RULES, NEIGHBOUR_TALLIES, up2[1]);    // N
    apply(NEIGHBOUR_LANE_RULES, NEIGHBOUR_TALLIES, up1[2]);    // NE
    apply(NEIGHBOUR_LANE_RULES, NEIGHBOUR_TALLIES, at[1]);     // E
    apply(NEIGHBOUR_LANE_RULES, NEIGHBOUR_TALLIES, down1[2]);  // SE
    apply(NEIGHBOUR_LANE_RULES, NEIGHBOUR_TALLIES, down2[1]);  // S
    apply(NEIGHBOUR_LANE_RULES, NEIGHBOUR_TALLIES, down1[1]);  // SW
    apply(NEIGHBOUR_LANE_RULES, NEIGHBOUR_TALLIES, at[-1]);    // W
    apply(NEIGHBOUR_LANE_RULES, NEIGHBOUR_TALLIES, up1[1]);    // NW
  } else {
    city_record city;
    set_city_tiles(code, &city);
    for (TileWord word : city.tile) apply(CITY_LANE_RULES, CITY_TALLIES, word);
    if (illegal()) illegal_tile("draw_island_tile: illegal tile type (1)\n");
    neighborhood_record nb;
    set_neighborhood_tiles(code, &nb);
    for (TileWord word : nb.tile) apply(NEIGHBOUR_LANE_RULES, NEIGHBOUR_TALLIES, word);
  }
  if (illegal()) illegal_tile("draw_island_tile: illegal tile type (2)\n");
  terrain_weights weights;
  for (int slot = 0; slot < 8; ++slot) weights[slot] = base[slot] + sum[slot];
  for (std::size_t k = 0; k < ZEROED_SLOTS.size(); ++k)
    if ((tally >> TALLY_ZEROED[k]) & 0xFF) weights[ZEROED_SLOTS[k]] = sum[ZEROED_SLOTS[k]];
  weights[8] = base[8] + static_cast<std::uint32_t>(tally & 0xFFFF);
  weights[9] = base[9] + static_cast<std::uint32_t>((tally >> 16) & 0xFFFF);
  return weights;
}

// Terrain for a new land tile, resembling the land around it.
std::uint32_t draw_island_tile(LocCode code, std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra) {
  terrain_weights weights = island_tile_weights(code, desert, prairie, tundra);
  const std::uint32_t terrain = draw_tile(&weights);
  if (terrain == OCEAN) {
    std::fprintf(stderr, "draw island tile: unexp. OCEAN tile\n");
    landloom_exit();
  }
  return terrain;
}

// Picks uniformly one tile whose scratch byte matches the pattern: counts the
// matches, draws k in 1..count, returns the k-th match in location order.
// Every builder calls this once per placed tile, so the count goes a block
// at a time and the search looks only into the block holding the match.
// Literal form: TerrainDraw.PatternPickMatchesTheLiteralScan (tests/shapes).
LocCode draw_on_flag_pattern_match(std::uint8_t mask, std::uint8_t value) {
  static std::vector<std::uint16_t> blocks;
  blocks.resize((total_no_of_tiles + PATTERN_BLOCK_TILES - 1) / PATTERN_BLOCK_TILES);
  return draw_from_pattern_blocks(blocks.data(), count_pattern_blocks(mask, value, blocks.data()), mask, value);
}

}  // namespace landloom
