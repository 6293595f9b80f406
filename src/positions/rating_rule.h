// The first-city rating rule, written once.  A site is rated in four looks at
// its city area, each under a switch set that stands for a state of
// development:
//   1. undeveloped land: the centre's food (at most 3) and the best three
//      food tiles must come to more than 7, or the site is unusable (0);
//   2. developed land (only the site's own land mass is improved): the same
//      food sum is scored and caps the city (FOOD_SCORE), and the centre's
//      material and the best three material tiles are scored and cap it too
//      (MATERIAL_SCORE; no material at all is unusable);
//   3. free government (the whole city area improved): the food, material
//      and trade of the best four tiles are added;
//   4. full harvest: the centre's food and the best seven food tiles at most
//      15 keep the city small (cap 40).
// An inland site then loses 5 per water tile of its city area, and the cap
// of its own terrain (TERRAIN_CAP) and of the steps above bounds the result.
//
// rate_by_rule is that rule over a city-area source; the rating made alone
// (positions/rating.cpp) floods the land mass on the grid and sorts the yield
// table, the rating inside a batch (positions/rating_batch.cpp) reads
// labelled land masses and yields kept by tile word, and sums the best tiles
// without sorting.  Not for use outside positions: map types call
// rate_1st_pos and the batch functions only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "positions/rating.h"
#include "positions/yields.h"
#include "support/bit_count.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom::rating_rule {

// The scratch bit a rating claims (twice) for the land mass and the city area.
inline constexpr std::uint8_t SITE_BIT = 0x08;
inline constexpr const char* WHO = "rate_1st_pos";

// The cap a site's own terrain sets on its rating, by terrain code; 0 where no
// first city may stand.  Grassland and prairie are open, tundra and hills
// hold a small town at most.
inline constexpr std::uint16_t TERRAIN_CAP[16] = {
    0,    // OCEAN
    0,    // COAST
    999,  // GRASSLAND
    0,    // DESERT
    999,  // PRAIRIE
    10,   // TUNDRA
    0,    // GLACIER
    0,    // TERRAIN_7
    0,    // 8, reserved
    0,    // FOREST
    10,   // HILLS
    0,    // MOUNTAINS
    0, 0, 0, 0,  // 12 to 15
};
inline std::uint16_t terrain_cap(TileWord word) { return TERRAIN_CAP[terrain_of(word)]; }
static_assert(
    [] {
      for (TileWord code = 0; code < 16; ++code)
        if ((TERRAIN_CAP[code] != 0) != (((SITE_TERRAINS >> code) & 1) != 0)) return false;
      return true;
    }(),
    "the site terrains are those with a cap");

// The thresholds of the rule.
inline constexpr unsigned CENTRE_FOOD_MOST = 3;      // the centre counts this much food at most
inline constexpr int FOOD_TILES = 3;                 // best tiles of the two food tests
inline constexpr int MATERIAL_TILES = 3;             // best tiles of the material test
inline constexpr int BEST_TILES = 4;                 // best tiles by food + material + trade
inline constexpr int HARVEST_FOOD_TILES = 7;         // best tiles of the harvest food test
inline constexpr unsigned STARVING_FOOD = 7;         // undeveloped food at most this: unusable
inline constexpr unsigned SMALL_HARVEST_FOOD = 15;   // harvest food at most this: a small city
inline constexpr std::uint16_t SMALL_CITY_CAP = 40;  // the cap of a small city
inline constexpr unsigned WATER_PENALTY = 5;         // per water tile of an inland city's area

// A score step of the food and material tests: what is added to the score,
// and the limit put on the cap (NO_LIMIT: none).
struct score_step {
  std::uint16_t add;
  std::uint16_t cap_limit;
};
inline constexpr std::uint16_t NO_LIMIT = std::numeric_limits<std::uint16_t>::max();

// The second food test, by the food of developed land from 8 to 12: a site
// with 8 stays a village, 9 a town, 10 a small city; 11 and 12 are only
// scored.  Any other food ends the run.
inline constexpr unsigned FIRST_SCORED_FOOD = STARVING_FOOD + 1;
inline constexpr score_step FOOD_SCORE[] = {
    {0, 8},          // 8
    {1, 10},         // 9
    {12, 41},        // 10
    {18, NO_LIMIT},  // 11
    {24, NO_LIMIT},  // 12
};

// The material test, by the material of the centre and the best three tiles:
// 0 is unusable (no entry), 1 and 2 cap the city, 3 and more are scored alike.
inline constexpr score_step MATERIAL_SCORE[] = {
    {0, 0},          // 0: not used, the site is refused
    {1, 3},          // 1
    {2, 8},          // 2
    {15, NO_LIMIT},  // 3 and more
};
inline constexpr unsigned MATERIAL_SCORE_LAST = std::size(MATERIAL_SCORE) - 1;

// The switch sets of the four looks, as they stand in common_mod after each
// (every look adds to the one before).
inline constexpr modifier_record UNDEVELOPED_SWITCHES = [] {
  modifier_record m{};
  m.resource_stage = 1;
  m.government = 2;
  m.trade_uncapped = TRUE_BYTE;
  return m;
}();
inline constexpr modifier_record DEVELOPED_SWITCHES = [] {
  modifier_record m = UNDEVELOPED_SWITCHES;
  m.road_trade = TRUE_BYTE;
  m.river_trade = TRUE_BYTE;
  m.road = TRUE_BYTE;
  m.food_plus = TRUE_BYTE;
  m.material_plus = TRUE_BYTE;
  return m;
}();
inline constexpr std::uint8_t FREE_GOVERNMENT = 4;
inline constexpr modifier_record FREE_GOVERNMENT_SWITCHES = [] {
  modifier_record m = DEVELOPED_SWITCHES;
  m.government = FREE_GOVERNMENT;
  return m;
}();
inline constexpr modifier_record HARVEST_SWITCHES = [] {
  modifier_record m = FREE_GOVERNMENT_SWITCHES;
  m.coast_food_plus = TRUE_BYTE;
  m.forest_as_prairie = TRUE_BYTE;
  m.terrain_7_as_grassland = TRUE_BYTE;
  return m;
}();

// The switches fill_idx_table uses for a tile without a full bit.
constexpr modifier_record reduced_switches(modifier_record m) {
  m.food_plus = 0;
  m.food_half = 0;
  m.road = 0;
  m.material_half = 0;
  m.material_plus = 0;
  return m;
}

inline void apply_score_step(const score_step& step, std::uint16_t& score, std::uint16_t& cap) {
  score = static_cast<std::uint16_t>(score + step.add);
  if (cap > step.cap_limit) cap = step.cap_limit;
}

// Second food test: adds to the score and lowers the cap by the food of
// developed land; a food outside 8 to 12 ends the run.
inline void score_food(unsigned food, std::uint16_t& score, std::uint16_t& cap) {
  const unsigned row = food - FIRST_SCORED_FOOD;  // wraps for food below 8
  if (row >= std::size(FOOD_SCORE)) {
    std::fprintf(log_fp, "4-tile-food is %u\n", food);
    landloom_exit();
  }
  apply_score_step(FOOD_SCORE[row], score, cap);
}

// Adds to the score and lowers the cap by the material of the centre and the
// best three tiles; false when there is no material at all.
inline bool score_material(unsigned material, std::uint16_t& score, std::uint16_t& cap) {
  if (material == 0) return false;
  apply_score_step(MATERIAL_SCORE[std::min(material, MATERIAL_SCORE_LAST)], score, cap);
  return true;
}

// How far a rating got, which decides what it leaves behind.
enum class rating_step : std::uint8_t {
  quiet,      // unusable terrain or too little food: nothing touched
  land_mass,  // no material: bit 0x08 left on the land mass
  city_area,  // full rating: bit 0x08 left on the city area
};

struct rating_result {
  std::uint16_t rating;
  rating_step step;
};

// The rule over a city-area source `area`, which fills in its yields under
// each look's switches (common_mod holds them) and sums its best tiles:
//   fill_undeveloped(), fill_land_mass(), fill_city_area(), fill_harvest()
//   largest_food(count), largest_material(count), best_four()
//   water_next() (water among the eight neighbours), water_tiles()
// Sets common_mod, `total` and `is_coast_city` as far as the rating gets.
template <class Area>
rating_result rate_by_rule(LocCode code, std::uint16_t cap, Area& area) {
  common_mod = UNDEVELOPED_SWITCHES;
  yield_triple* const centre = central_tile_resources(world[code], 1);
  if (centre->food > CENTRE_FOOD_MOST) centre->food = CENTRE_FOOD_MOST;

  // Enough food on undeveloped land?
  area.fill_undeveloped();
  if (centre->food + area.largest_food(FOOD_TILES) <= STARVING_FOOD) return {0, rating_step::quiet};

  // Developed land: only the site's own land mass profits from improvements.
  common_mod = DEVELOPED_SWITCHES;
  area.fill_land_mass();
  std::uint16_t score = 0;
  score_food(centre->food + area.largest_food(FOOD_TILES), score, cap);
  if (!score_material(centre->material + area.largest_material(MATERIAL_TILES), score, cap))
    return {0, rating_step::land_mass};

  is_coast_city = area.water_next() ? TRUE_BYTE : FALSE_BYTE;

  // Free government: every city-area tile gets the full improvements.
  common_mod = FREE_GOVERNMENT_SWITCHES;
  area.fill_city_area();
  total = area.best_four();
  score = static_cast<std::uint16_t>(score + total.food + total.material + total.trade);

  // Harvest: with the coast, forest and the seventh terrain worked fully, a
  // city that still lacks food over seven tiles stays small.
  common_mod = HARVEST_SWITCHES;
  area.fill_harvest();
  if (centre->food + area.largest_food(HARVEST_FOOD_TILES) <= SMALL_HARVEST_FOOD) cap = SMALL_CITY_CAP;

  // An inland city cannot use its water.
  if (!is_coast_city) {
    const auto penalty = static_cast<std::uint16_t>(WATER_PENALTY * area.water_tiles());
    score = penalty > score ? 0 : static_cast<std::uint16_t>(score - penalty);
  }
  return {std::min(score, cap), rating_step::city_area};
}

// A city area read through the yield table (idx_table), as the rating made
// alone reads it: the site's city record, the undeveloped fill, the sums of
// the best tiles each taken by sorting the table with its comparator (which
// leaves it in that order), and the water tests on the grid.  The forms
// built on it add the three fills that mark bit 0x08.
class table_city_area {
 public:
  explicit table_city_area(LocCode code);
  void fill_undeveloped();
  static unsigned largest_food(int count);
  static unsigned largest_material(int count);
  // The best four by food + material + trade, then food; each byte wraps.
  static yield_triple best_four();
  bool water_next() const;
  unsigned water_tiles() const;

 protected:
  LocCode code_;
  city_record city_;
};

// The rating made alone, outside a batch: the land mass is flooded and the
// city area marked on the grid itself, and the yield table sorted.
std::uint16_t rate_alone(LocCode code);

}  // namespace landloom::rating_rule

namespace landloom {

// True while a rating batch is open and its short cuts hold for the grid
// (positions/rating_batch.cpp); rate_1st_pos then takes rate_kept.
bool rating_batch_active();
// True while a batch is open but has not yet made its preparations (its
// first rating makes them).
bool rating_batch_unprepared();
// The kept or new rating of `code` inside the open batch, with the claims,
// globals and scratch bits rate_alone would leave.
std::uint16_t rate_kept(LocCode code);

}  // namespace landloom
