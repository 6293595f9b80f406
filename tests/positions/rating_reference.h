// The site rating exactly as first written: the land mass is flooded for every
// rated tile.  The shipped rating may take short cuts (rating batches); the
// tests compare it with this one tile by tile.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "positions/rating.h"
#include "positions/yields.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom::test {

namespace reference_detail {

// Reorders the shared idx_table in place, so each sort discards the order before it. std::sort
// does not keep equal entries in order, so the comparator alone settles ties.
inline void sort_table(int (*cmp)(const idx_entry*, const idx_entry*)) {
  std::sort(idx_table.begin(), idx_table.end(),
            [cmp](const idx_entry& a, const idx_entry& b) { return cmp(&a, &b) < 0; });
}

inline unsigned best_food(const yield_triple* centre, int count) {
  sort_table(idx_sort_max_food);
  unsigned sum = centre->food;
  for (int i = 0; i < count; ++i) sum += idx_table[i].yield.food;
  return sum;
}

}  // namespace reference_detail

// Score and cap are kept apart through the tests, and the smaller is returned at the end. A return
// of 0 before the shore test leaves total and is_coast_city as the previous call set them.
inline std::uint16_t reference_rate_1st_pos(LocCode code) {
  using namespace reference_detail;
  std::uint16_t cap;
  switch (terrain_of(world[code])) {
    case GRASSLAND:
    case PRAIRIE: cap = 999; break;
    case TUNDRA:
    case HILLS: cap = 10; break;
    default: return 0;
  }
  std::uint16_t score = 0;
  common_mod = modifier_record{};
  common_mod.resource_stage = 1;
  common_mod.government = 2;
  common_mod.trade_uncapped = 0xFF;
  city_record city;
  set_city_tiles(code, &city);
  yield_triple* centre = central_tile_resources(world[code], 1);
  if (centre->food > 3) centre->food = 3;

  fill_idx_table(&city, &common_mod, 0, 0);
  // This test must come before any marking, so that a site too poor in food leaves the scratch
  // bytes untouched.
  if (best_food(centre, 3) <= 7) return 0;

  claim_flags(0x08, "rate_1st_pos");
  clear_flags(0x08);
  world_flags[code] |= 0x08;
  tag_whole_TTL(TTL_LAND, 0x08);
  common_mod.road_trade = common_mod.river_trade = common_mod.road = 0xFF;
  common_mod.food_plus = common_mod.material_plus = 0xFF;
  fill_idx_table(&city, &common_mod, 0, 0x08);
  release_flags(0x08, "rate_1st_pos");

  // Three grassland tiles at 3 food each and a centre of 3 give 12, which adds 24 and leaves the
  // cap alone.
  unsigned food = best_food(centre, 3);
  switch (food) {
    case 8: cap = std::min<std::uint16_t>(cap, 8); break;
    case 9: score += 1; cap = std::min<std::uint16_t>(cap, 10); break;
    case 10: score += 12; cap = std::min<std::uint16_t>(cap, 41); break;
    case 11: score += 18; break;
    case 12: score += 24; break;
    default:
      std::fprintf(log_fp, "4-tile-food is %u\n", food);
      landloom_exit();
  }

  sort_table(idx_sort_max_mat);
  unsigned material = centre->material;
  for (int i = 0; i < 3; ++i) material += idx_table[i].yield.material;
  // The land mass keeps bit 0x08 on this return, because the marking is replaced only further
  // down.
  if (material == 0) return 0;
  if (material == 1) {
    score += 1;
    cap = std::min<std::uint16_t>(cap, 3);
  } else if (material == 2) {
    score += 2;
    cap = std::min<std::uint16_t>(cap, 8);
  } else {
    score += 15;
  }

  is_coast_city = count_neighborhood_tiles(code, TTL_WATER) != 0 ? 0xFF : 0;

  common_mod.government = 4;
  claim_flags(0x08, "rate_1st_pos");
  // Drops the land mass marks, so that from here 0x08 stands for the city area alone.
  clear_flags(0x08);
  tag_city_tiles(code, 0x08);
  fill_idx_table(&city, &common_mod, 0, 0x08);
  sort_table(idx_sort_max_sum);
  total = {0, 0, 0};
  // The centre is left out here. Four plain grassland tiles of 4, 0, 2 add 24 to the score.
  for (int i = 0; i < 4; ++i) {
    total.food = static_cast<std::uint8_t>(total.food + idx_table[i].yield.food);
    total.material = static_cast<std::uint8_t>(total.material + idx_table[i].yield.material);
    total.trade = static_cast<std::uint8_t>(total.trade + idx_table[i].yield.trade);
  }
  score = static_cast<std::uint16_t>(score + total.food + total.material + total.trade);

  common_mod.coast_food_plus = common_mod.forest_as_prairie = common_mod.terrain_7_as_grassland = 0xFF;
  fill_idx_table(&city, &common_mod, 0, 0x08);
  release_flags(0x08, "rate_1st_pos");
  // An assignment, not a minimum: low food also lifts a stricter cap, so a HILLS site with 2 + 12
  // = 14 goes from 10 to 40.
  if (best_food(centre, 7) <= 15) cap = 40;

  if (!is_coast_city) {
    unsigned penalty = 5u * count_city_tiles(code, TTL_WATER);
    // The comparison keeps the unsigned difference from wrapping. Three water tiles turn 63 into
    // 48, and the cap applies only afterwards.
    score = penalty > score ? 0 : static_cast<std::uint16_t>(score - penalty);
  }
  return std::min(score, cap);
}

}  // namespace landloom::test
