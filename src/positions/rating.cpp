// Rating of a tile as the site of a player's first city: enough food close
// by, then material, then the yields of its best tiles under increasingly
// developed conditions, with a penalty for water the city cannot use.
//
// The sums of the best tiles are taken without sorting wherever that gives
// the sorted result (the fast sums below); the rating batches that keep
// ratings from one search to the next are in positions/rating_batch.cpp.
#include "positions/rating.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

#include "positions/rating_steps.h"
#include "positions/yields.h"
#include "support/run_log.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/map_file.h"

namespace landloom {

yield_triple total{};
std::uint8_t is_coast_city = 0;

namespace rating_steps {

namespace {

using comparator = int (*)(const idx_entry*, const idx_entry*);

// Sorts idx_table with one of the comparators, largest first.
void sort_idx_table(comparator cmp) {
  std::sort(idx_table.begin(), idx_table.end(),
            [cmp](const idx_entry& a, const idx_entry& b) { return cmp(&a, &b) < 0; });
}

// The `count` largest values of v[0..19], summed.
unsigned sum_of_largest(std::uint8_t* v, int count) {
  std::nth_element(v, v + count - 1, v + 20, [](std::uint8_t a, std::uint8_t b) { return a > b; });
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) sum += v[i];
  return sum;
}

// The best-four order (larger food + material + trade, then larger food) as
// one number: the byte sum above the food byte, so that comparing two keys
// compares the sums and, where they are equal, the foods.  The food field
// must be exactly the width below the sum for that to hold.
constexpr unsigned FOOD_KEY_BITS = 8;
static_assert(std::numeric_limits<decltype(yield_triple::food)>::digits == FOOD_KEY_BITS,
              "the food byte must fill the low part of the best-four key exactly");
constexpr unsigned best_four_key(std::uint8_t sum, std::uint8_t food) {
  return (1u << FOOD_KEY_BITS) * sum + food;
}

// Adds one table entry's yields to a best-four sum, each byte wrapping.
void add_yield(yield_triple& sum, const yield_triple& y) {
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
constexpr std::uint16_t NO_LIMIT = std::numeric_limits<std::uint16_t>::max();

// The second food test, by the four-tile food of developed land from 8 to 12:
// a site with 8 stays a village, 9 a town, 10 a small city; 11 and 12 are
// only scored.
constexpr unsigned FIRST_SCORED_FOOD = 8;
constexpr score_step FOOD_SCORE[] = {
    {0, 8},          // 8
    {1, 10},         // 9
    {12, 41},        // 10
    {18, NO_LIMIT},  // 11
    {24, NO_LIMIT},  // 12
};

// The material test, by the material of the centre and the best three tiles:
// 0 is unusable (no entry), 1 and 2 cap the city, 3 and more are scored alike.
constexpr score_step MATERIAL_SCORE[] = {
    {0, 0},          // 0: not used, the site is refused
    {1, 3},          // 1
    {2, 8},          // 2
    {15, NO_LIMIT},  // 3 and more
};
constexpr unsigned MATERIAL_SCORE_LAST = std::size(MATERIAL_SCORE) - 1;

void apply_score_step(const score_step& step, std::uint16_t& score, std::uint16_t& cap) {
  score = static_cast<std::uint16_t>(score + step.add);
  if (cap > step.cap_limit) cap = step.cap_limit;
}

// Marks the site's land mass with bit 0x08 (the bit is claimed by the caller):
// clear it everywhere, seed the site and flood over connected land.
void mark_land_mass(LocCode code) {
  clear_flags(SITE_BIT);
  world_flags[code] |= SITE_BIT;
  tag_whole_TTL(TTL_LAND, SITE_BIT);
}

}  // namespace

unsigned food_total(const yield_triple* centre, int count) {
  sort_idx_table(idx_sort_max_food);
  unsigned sum = centre->food;
  for (int i = 0; i < count; ++i) sum += idx_table[i].yield.food;
  return sum;
}

unsigned material_total(const yield_triple* centre) {
  sort_idx_table(idx_sort_max_mat);
  unsigned sum = centre->material;
  for (int i = 0; i < 3; ++i) sum += idx_table[i].yield.material;
  return sum;
}

yield_triple best_four_total() {
  sort_idx_table(idx_sort_max_sum);
  yield_triple sum{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    sum.food = static_cast<std::uint8_t>(sum.food + idx_table[i].yield.food);
    sum.material = static_cast<std::uint8_t>(sum.material + idx_table[i].yield.material);
    sum.trade = static_cast<std::uint8_t>(sum.trade + idx_table[i].yield.trade);
  }
  return sum;
}

// The fast sums.  The comparators order by the signed byte of a difference,
// which is the plain order while every key is below 128; the sum of the
// largest entries then does not depend on how the sort arranges equal keys.
// A key of 128 or more takes the sort.

// Food: the `count` largest foods of the table; ties do not matter, since
// only food is summed.
unsigned fast_food_total(const yield_triple* centre, int count) {
  std::uint8_t v[20];
  for (int i = 0; i < 20; ++i) {
    v[i] = idx_table[i].yield.food;
    if (v[i] >= 128) return food_total(centre, count);
  }
  return centre->food + sum_of_largest(v, count);
}

// Material: the three largest materials, as for food.
unsigned fast_material_total(const yield_triple* centre) {
  std::uint8_t v[20];
  for (int i = 0; i < 20; ++i) {
    v[i] = idx_table[i].yield.material;
    if (v[i] >= 128) return material_total(centre);
  }
  return centre->material + sum_of_largest(v, 3);
}

// Best four: every entry whose key is above the fourth largest key, then the
// fourth key's entries until there are four.  Equal keys mean equal sum and
// equal food, so entries tied at the fourth place with the same material are
// the same triple and it does not matter which the sort would have put
// first; tied entries with different materials take the sort.
yield_triple fast_best_four_total() {
  unsigned key[20];
  unsigned sorted[20];
  for (int i = 0; i < 20; ++i) {
    const yield_triple& y = idx_table[i].yield;
    const auto sum = static_cast<std::uint8_t>(y.food + y.material + y.trade);
    if (sum >= 128) return best_four_total();
    key[i] = sorted[i] = best_four_key(sum, y.food);
  }
  std::nth_element(sorted, sorted + 3, sorted + 20, [](unsigned a, unsigned b) { return a > b; });
  const unsigned fourth = sorted[3];
  yield_triple sum{0, 0, 0};
  int above = 0;
  int tied_first = -1;
  for (int i = 0; i < 20; ++i) {
    const yield_triple& y = idx_table[i].yield;
    if (key[i] > fourth) {
      ++above;
      add_yield(sum, y);
    } else if (key[i] == fourth) {
      if (tied_first < 0) {
        tied_first = i;
      } else if (idx_table[i].yield.material != idx_table[tied_first].yield.material) {
        return best_four_total();
      }
    }
  }
  const yield_triple& y = idx_table[tied_first].yield;
  for (int i = above; i < 4; ++i) add_yield(sum, y);
  return sum;
}

void score_food(unsigned food, std::uint16_t& score, std::uint16_t& cap) {
  const unsigned row = food - FIRST_SCORED_FOOD;  // wraps for food below 8
  if (row >= std::size(FOOD_SCORE)) {
    std::fprintf(log_fp, "4-tile-food is %u\n", food);
    landloom_exit();
  }
  apply_score_step(FOOD_SCORE[row], score, cap);
}

bool score_material(unsigned material, std::uint16_t& score, std::uint16_t& cap) {
  if (material == 0) return false;
  apply_score_step(MATERIAL_SCORE[std::min(material, MATERIAL_SCORE_LAST)], score, cap);
  return true;
}

std::uint16_t shore_penalty(LocCode code, std::uint16_t score) {
  if (is_coast_city) return score;
  auto penalty = static_cast<std::uint16_t>(5 * count_city_tiles(code, TTL_WATER));
  return penalty > score ? 0 : static_cast<std::uint16_t>(score - penalty);
}

void reset_common_mod() {
  common_mod = modifier_record{};
  common_mod.resource_stage = 1;
  common_mod.government = 2;
  common_mod.trade_uncapped = TRUE_BYTE;
}

void set_developed_switches() {
  common_mod.road_trade = TRUE_BYTE;
  common_mod.river_trade = TRUE_BYTE;
  common_mod.road = TRUE_BYTE;
  common_mod.food_plus = TRUE_BYTE;
  common_mod.material_plus = TRUE_BYTE;
}

void set_harvest_switches() {
  common_mod.coast_food_plus = TRUE_BYTE;
  common_mod.forest_as_prairie = TRUE_BYTE;
  common_mod.terrain_7_as_grassland = TRUE_BYTE;
}

yield_triple* start_rating(LocCode code, city_record* city) {
  reset_common_mod();
  set_city_tiles(code, city);
  yield_triple* centre = central_tile_resources(world[code], 1);
  if (centre->food > 3) centre->food = 3;
  return centre;
}

std::uint16_t rate_alone(LocCode code) {
  std::uint16_t cap = terrain_cap(world[code]);
  if (cap == 0) return 0;
  std::uint16_t score = 0;
  city_record city;
  yield_triple* centre = start_rating(code, &city);

  // Enough food on undeveloped land?
  fill_idx_table(&city, &common_mod, 0, 0);
  if (food_total(centre, 3) <= 7) return 0;

  // Developed land: only the site's own land mass profits from improvements.
  claim_flags(SITE_BIT, WHO);
  mark_land_mass(code);
  set_developed_switches();
  fill_idx_table(&city, &common_mod, 0, SITE_BIT);
  release_flags(SITE_BIT, WHO);
  score_food(food_total(centre, 3), score, cap);
  if (!score_material(material_total(centre), score, cap)) return 0;

  is_coast_city = count_neighborhood_tiles(code, TTL_WATER) != 0 ? TRUE_BYTE : FALSE_BYTE;

  // Free government: every city-area tile gets the full improvements.
  common_mod.government = 4;
  claim_flags(SITE_BIT, WHO);
  clear_flags(SITE_BIT);
  tag_city_tiles(code, SITE_BIT);
  fill_idx_table(&city, &common_mod, 0, SITE_BIT);
  total = best_four_total();
  score = static_cast<std::uint16_t>(score + total.food + total.material + total.trade);

  // Harvest: with the coast, forest and the seventh terrain worked fully, a
  // city that still lacks food over seven tiles stays small.
  set_harvest_switches();
  fill_idx_table(&city, &common_mod, 0, SITE_BIT);
  release_flags(SITE_BIT, WHO);
  if (food_total(centre, 7) <= 15) cap = 40;
  return std::min(shore_penalty(code, score), cap);
}

}  // namespace rating_steps

// Rates `code` as a first-city site; 0 means unusable.
std::uint16_t rate_1st_pos(LocCode code) {
  if (rating_batch_active()) return rate_kept(code);
  return rating_steps::rate_alone(code);
}

}  // namespace landloom
