// The steps of a first-city rating, shared by the rating itself
// (positions/rating.cpp) and the rating batches that keep ratings from one
// search to the next (positions/rating_batch.cpp).  The steps every rating
// takes are defined here, inline, so that both compile them in place.  Not
// for use outside positions: map types call rate_1st_pos and the batch
// functions only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
#include "world/flags.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom::rating_steps {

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

// Food of the centre and of the best `count` tiles (by sorting idx_table).
unsigned food_total(const yield_triple* centre, int count);
// Material of the centre and of the best three material tiles (by sorting).
unsigned material_total(const yield_triple* centre);
// The best four tiles by food + material + trade, then food, summed (by
// sorting).
yield_triple best_four_total();

// The rating as first written, outside a batch: the land mass is flooded and
// the city area marked on the grid itself.
std::uint16_t rate_alone(LocCode code);

// The `count` largest values of padded[0..19], summed; padded[20..31] are 0.
// The values are below 128 (the callers check).  The sum of the `count`
// largest is, level by level, the number of values above the level, at most
// `count`, added up over the levels 0, 1, 2, ... up to the largest value.
inline unsigned sum_of_largest_padded(const std::uint8_t* padded, int count) {
  const unsigned most = static_cast<unsigned>(count);
  unsigned sum = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(padded + 16));
  for (int level = 0;; ++level) {
    const __m128i at = _mm_set1_epi8(static_cast<char>(level));
    const unsigned above = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(low, at))) |
                           (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(high, at))) << 16);
    if (above == 0) break;
    const unsigned n = count_set_bits(above);
    sum += n < most ? n : most;
  }
#else
  for (unsigned level = 0;; ++level) {
    unsigned n = 0;
    for (int i = 0; i < 20; ++i) n += padded[i] > level;
    if (n == 0) break;
    sum += n < most ? n : most;
  }
#endif
  return sum;
}

// The `count` largest values of v[0..19] (below 128), summed.
inline unsigned sum_of_largest(const std::uint8_t* v, int count) {
  alignas(16) std::uint8_t padded[32] = {};  // zeros never lie above a level
  std::memcpy(padded, v, 20);
  return sum_of_largest_padded(padded, count);
}

// The best-four order (larger food + material + trade, then larger food) as
// one number: the byte sum above the food byte, so that comparing two keys
// compares the sums and, where they are equal, the foods.  The food field
// must be exactly the width below the sum for that to hold.
inline constexpr unsigned FOOD_KEY_BITS = 8;
static_assert(std::numeric_limits<decltype(yield_triple::food)>::digits == FOOD_KEY_BITS,
              "the food byte must fill the low part of the best-four key exactly");
constexpr unsigned best_four_key(std::uint8_t sum, std::uint8_t food) {
  return (1u << FOOD_KEY_BITS) * sum + food;
}

// Adds one table entry's yields to a best-four sum, each byte wrapping.
inline void add_yield(yield_triple& sum, const yield_triple& y) {
  sum.food = static_cast<std::uint8_t>(sum.food + y.food);
  sum.material = static_cast<std::uint8_t>(sum.material + y.material);
  sum.trade = static_cast<std::uint8_t>(sum.trade + y.trade);
}

// A score step of the food and material tests: what is added to the score,
// and the limit put on the cap (NO_LIMIT: none).
struct score_step {
  std::uint16_t add;
  std::uint16_t cap_limit;
};
inline constexpr std::uint16_t NO_LIMIT = std::numeric_limits<std::uint16_t>::max();

// The second food test, by the four-tile food of developed land from 8 to 12:
// a site with 8 stays a village, 9 a town, 10 a small city; 11 and 12 are
// only scored.
inline constexpr unsigned FIRST_SCORED_FOOD = 8;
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

inline void apply_score_step(const score_step& step, std::uint16_t& score, std::uint16_t& cap) {
  score = static_cast<std::uint16_t>(score + step.add);
  if (cap > step.cap_limit) cap = step.cap_limit;
}

// The fast sums.  The comparators order by the signed byte of a difference,
// which is the plain order while every key is below 128; the sum of the
// largest entries then does not depend on how the sort arranges equal keys.
// A key of 128 or more takes the sort.

// Food: the `count` largest foods of the table; ties do not matter, since
// only food is summed.
// Literal form: RatingBatch.SameAsTheLiteralRatingOnRandomGrids (tests/positions).
inline unsigned fast_food_total(const yield_triple* centre, int count) {
  std::uint8_t v[20];
  for (int i = 0; i < 20; ++i) {
    v[i] = idx_table[i].yield.food;
    if (v[i] >= 128) return food_total(centre, count);
  }
  return centre->food + sum_of_largest(v, count);
}

// Material: the three largest materials, as for food.
// Literal form: RatingBatch.SameAsTheLiteralRatingOnRandomGrids (tests/positions).
inline unsigned fast_material_total(const yield_triple* centre) {
  std::uint8_t v[20];
  for (int i = 0; i < 20; ++i) {
    v[i] = idx_table[i].yield.material;
    if (v[i] >= 128) return material_total(centre);
  }
  return centre->material + sum_of_largest(v, 3);
}

// The best-four sums of twenty entries given by `at` (entry i's yields), as
// fast_best_four_total explains; `by_sort` is called where only the sort can
// tell.
template <class YieldAt, class BySort>
inline yield_triple best_four_of(YieldAt&& at, BySort&& by_sort) {
  unsigned key[20];
  unsigned sorted[20];
  for (int i = 0; i < 20; ++i) {
    const yield_triple& y = at(i);
    const auto sum = static_cast<std::uint8_t>(y.food + y.material + y.trade);
    if (sum >= 128) return by_sort();
    key[i] = sorted[i] = best_four_key(sum, y.food);
  }
  // The fourth largest key, counting equal keys apart: the four largest
  // kept in order as the keys go by.
  unsigned top[4] = {sorted[0], 0, 0, 0};
  int held = 1;
  for (int i = 1; i < 20; ++i) {
    const unsigned k = sorted[i];
    if (held == 4 && k <= top[3]) continue;
    int at_place = held < 4 ? held++ : 3;
    for (; at_place > 0 && top[at_place - 1] < k; --at_place) top[at_place] = top[at_place - 1];
    top[at_place] = k;
  }
  const unsigned fourth = top[3];
  yield_triple sum{0, 0, 0};
  int above = 0;
  int tied_first = -1;
  for (int i = 0; i < 20; ++i) {
    const yield_triple& y = at(i);
    if (key[i] > fourth) {
      ++above;
      add_yield(sum, y);
    } else if (key[i] == fourth) {
      if (tied_first < 0) {
        tied_first = i;
      } else if (y.material != at(tied_first).material) {
        return by_sort();
      }
    }
  }
  const yield_triple y = at(tied_first);
  for (int i = above; i < 4; ++i) add_yield(sum, y);
  return sum;
}

// Best four: every entry whose key is above the fourth largest key, then the
// fourth key's entries until there are four.  Equal keys mean equal sum and
// equal food, so entries tied at the fourth place with the same material are
// the same triple and it does not matter which the sort would have put
// first; tied entries with different materials take the sort.
// Literal form: RatingBatch.SameAsTheLiteralRatingOnRandomGrids (tests/positions).
inline yield_triple fast_best_four_total() {
  return best_four_of([](int i) -> const yield_triple& { return idx_table[i].yield; }, [] { return best_four_total(); });
}

// Second food test: adds to the score and lowers the cap by the four-tile
// food of developed land; a food outside 8 to 12 ends the run.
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

// The score less 5 per water tile of the city area for an inland city (never
// below 0); a coastal city reaches its water.
inline std::uint16_t shore_penalty(LocCode code, std::uint16_t score) {
  if (is_coast_city) return score;
  auto penalty = static_cast<std::uint16_t>(5 * count_city_tiles(code, TTL_WATER));
  return penalty > score ? 0 : static_cast<std::uint16_t>(score - penalty);
}

// The switch sets of the rating's tests, put into common_mod: undeveloped
// land under government 2, then developed land, then the full harvest.
inline void reset_common_mod() {
  common_mod = modifier_record{};
  common_mod.resource_stage = 1;
  common_mod.government = 2;
  common_mod.trade_uncapped = TRUE_BYTE;
}

inline void set_developed_switches() {
  common_mod.road_trade = TRUE_BYTE;
  common_mod.river_trade = TRUE_BYTE;
  common_mod.road = TRUE_BYTE;
  common_mod.food_plus = TRUE_BYTE;
  common_mod.material_plus = TRUE_BYTE;
}

inline void set_harvest_switches() {
  common_mod.coast_food_plus = TRUE_BYTE;
  common_mod.forest_as_prairie = TRUE_BYTE;
  common_mod.terrain_7_as_grassland = TRUE_BYTE;
}

// The start of every rating: the first test's switches, the city area of
// `code` into `city`, and the centre's yields (food at most 3).
inline yield_triple* start_rating(LocCode code, city_record* city) {
  reset_common_mod();
  set_city_tiles(code, city);
  yield_triple* centre = central_tile_resources(world[code], 1);
  if (centre->food > 3) centre->food = 3;
  return centre;
}

}  // namespace landloom::rating_steps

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
