// Rating of a tile as the site of a player's first city, made alone: the rule
// of positions/rating_rule.h over the grid itself.  The site's land mass is
// flooded with bit 0x08 and its city area marked with it, and the yield table
// is sorted for every sum of best tiles.  The ratings inside a batch, which
// keep what they can from one site and one search to the next, are in
// positions/rating_batch.cpp.
#include "positions/rating.h"

#include <algorithm>

#include "positions/rating_rule.h"
#include "positions/yields.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {

yield_triple total{};
std::uint8_t is_coast_city = 0;

namespace rating_rule {

namespace {

using comparator = int (*)(const idx_entry*, const idx_entry*);

// Sorts idx_table with one of the comparators, largest first.
void sort_idx_table(comparator cmp) {
  std::sort(idx_table.begin(), idx_table.end(),
            [cmp](const idx_entry& a, const idx_entry& b) { return cmp(&a, &b) < 0; });
}

// The city area on the grid: bit 0x08 claimed and put on the land mass
// (flooded from the site) and then on the city area.
class grid_area : public table_city_area {
 public:
  using table_city_area::table_city_area;

  void fill_land_mass() {
    claim_flags(SITE_BIT, WHO);
    clear_flags(SITE_BIT);
    world_flags[code_] |= SITE_BIT;
    tag_whole_TTL(TTL_LAND, SITE_BIT);
    fill_idx_table(&city_, &common_mod, 0, SITE_BIT);
    release_flags(SITE_BIT, WHO);
  }
  void fill_city_area() {
    claim_flags(SITE_BIT, WHO);
    clear_flags(SITE_BIT);
    tag_city_tiles(code_, SITE_BIT);
    fill_idx_table(&city_, &common_mod, 0, SITE_BIT);
  }
  void fill_harvest() {
    fill_idx_table(&city_, &common_mod, 0, SITE_BIT);
    release_flags(SITE_BIT, WHO);
  }
};

}  // namespace

table_city_area::table_city_area(LocCode code) : code_(code) { set_city_tiles(code, &city_); }

void table_city_area::fill_undeveloped() { fill_idx_table(&city_, &common_mod, 0, 0); }

bool table_city_area::water_next() const { return count_neighborhood_tiles(code_, TTL_WATER) != 0; }

unsigned table_city_area::water_tiles() const { return count_city_tiles(code_, TTL_WATER); }

unsigned table_city_area::largest_food(int count) {
  sort_idx_table(idx_sort_max_food);
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) sum += idx_table[i].yield.food;
  return sum;
}

unsigned table_city_area::largest_material(int count) {
  sort_idx_table(idx_sort_max_mat);
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) sum += idx_table[i].yield.material;
  return sum;
}

yield_triple table_city_area::best_four() {
  sort_idx_table(idx_sort_max_sum);
  yield_triple sum{0, 0, 0};
  for (int i = 0; i < BEST_TILES; ++i) {
    sum.food = static_cast<std::uint8_t>(sum.food + idx_table[i].yield.food);
    sum.material = static_cast<std::uint8_t>(sum.material + idx_table[i].yield.material);
    sum.trade = static_cast<std::uint8_t>(sum.trade + idx_table[i].yield.trade);
  }
  return sum;
}

std::uint16_t rate_alone(LocCode code) {
  const std::uint16_t cap = terrain_cap(world[code]);
  if (cap == 0) return 0;
  grid_area area(code);
  return rate_by_rule(code, cap, area).rating;
}

}  // namespace rating_rule

bool site_terrain_is_rated(TileWord word) { return rating_rule::terrain_cap(word) != 0; }

}  // namespace landloom
