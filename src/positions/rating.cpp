// Rating of a tile as the site of a player's first city: enough food close
// by, then material, then the yields of its best tiles under increasingly
// developed conditions, with a penalty for water the city cannot use.
//
// The sums of the best tiles are taken without sorting wherever that gives
// the sorted result (the fast sums below); the rating batches that keep
// ratings from one search to the next are in positions/rating_batch.cpp.
#include "positions/rating.h"

#include <algorithm>

#include "positions/rating_steps.h"
#include "positions/yields.h"
#include "support/run_log.h"
#include "world/flags.h"
#include "world/geometry.h"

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

bool site_terrain_is_rated(TileWord word) { return rating_steps::terrain_cap(word) != 0; }

}  // namespace landloom
