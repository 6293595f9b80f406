// Rating of a tile as the site of a player's first city: enough food close
// by, then material, then the yields of its best tiles under increasingly
// developed conditions, with a penalty for water the city cannot use.
#include "positions/rating.h"

#include <algorithm>
#include <cstdio>

#include "driver/run_log.h"
#include "positions/yields.h"
#include "support/memory.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {

yield_triple total{};
std::uint8_t is_coast_city = 0;

namespace {

constexpr std::uint8_t SITE_BIT = 0x08;
constexpr const char* WHO = "rate_1st_pos";

using comparator = int (*)(const idx_entry*, const idx_entry*);

// Sorts idx_table with one of the comparators, largest first.
void sort_idx_table(comparator cmp) {
  std::sort(idx_table.begin(), idx_table.end(),
            [cmp](const idx_entry& a, const idx_entry& b) { return cmp(&a, &b) < 0; });
}

// Food of the centre and of the first `count` entries after sorting by food.
unsigned food_total(const yield_triple* centre, int count) {
  sort_idx_table(idx_sort_max_food);
  unsigned sum = centre->food;
  for (int i = 0; i < count; ++i) sum += idx_table[i].yield.food;
  return sum;
}

// Material of the centre and of the best three material tiles.
unsigned material_total(const yield_triple* centre) {
  sort_idx_table(idx_sort_max_mat);
  unsigned sum = centre->material;
  for (int i = 0; i < 3; ++i) sum += idx_table[i].yield.material;
  return sum;
}

// Cap from the site's own terrain; 0 when no first city may stand there.
std::uint16_t terrain_cap(TileWord word) {
  switch (terrain_of(word)) {
    case GRASSLAND:
    case PRAIRIE: return 999;
    case TUNDRA:
    case HILLS: return 10;
    default: return 0;
  }
}

inline void lower_cap(std::uint16_t& cap, std::uint16_t limit) {
  if (cap > limit) cap = limit;
}

// Second food test: score and cap from the four-tile food of developed land.
void score_food(unsigned food, std::uint16_t& score, std::uint16_t& cap) {
  switch (food) {
    case 8: lower_cap(cap, 8); break;
    case 9: score = static_cast<std::uint16_t>(score + 1); lower_cap(cap, 10); break;
    case 10: score = static_cast<std::uint16_t>(score + 12); lower_cap(cap, 41); break;
    case 11: score = static_cast<std::uint16_t>(score + 18); break;
    case 12: score = static_cast<std::uint16_t>(score + 24); break;
    default:
      std::fprintf(log_fp, "4-tile-food is %u\n", food);
      landloom_exit();
  }
}

// Marks the site's land mass with bit 0x08 (the bit is claimed by the caller):
// clear it everywhere, seed the site and flood over connected land.
void mark_land_mass(LocCode code) {
  clear_flags(SITE_BIT);
  world_flags[code] |= SITE_BIT;
  tag_whole_TTL(TTL_LAND, SITE_BIT);
}

// Land masses of an open rating batch: one label per tile, the same for all
// TTL_LAND tiles connected through TTL_LAND neighbours, NO_MASS for the rest.
// Worked out at the first rating of the batch that needs them.
constexpr std::uint32_t NO_MASS = 0xFFFFFFFF;
unsigned batch_depth = 0;
bool masses_ready = false;
bool masses_usable = false;
std::uint32_t* mass_label = nullptr;
std::uint32_t mass_capacity = 0;
LocCode* mass_work = nullptr;

// A grid holding a reserved terrain code (8, 12, 13) is left to the literal
// flood, which stops the run only if such a tile touches the flooded land.
void label_land_masses() {
  masses_ready = true;
  masses_usable = false;
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    const TileWord terrain = terrain_of(world[i]);
    if (terrain == 8 || terrain == 12 || terrain == 13) return;
  }
  masses_usable = true;
  if (mass_capacity < total_no_of_tiles) {
    if (mass_label) ffree(mass_label);
    if (mass_work) ffree(mass_work);
    mass_label = static_cast<std::uint32_t*>(falloc(total_no_of_tiles * sizeof(std::uint32_t)));
    mass_work = static_cast<LocCode*>(falloc(total_no_of_tiles * sizeof(LocCode)));
    mass_capacity = total_no_of_tiles;
  }
  for (LocCode i = 0; i < total_no_of_tiles; ++i) mass_label[i] = NO_MASS;
  for (LocCode seed = 0; seed < total_no_of_tiles; ++seed) {
    if (mass_label[seed] != NO_MASS || !is_in_TTL(seed, TTL_LAND)) continue;
    std::uint32_t n = 0;
    mass_label[seed] = seed;
    mass_work[n++] = seed;
    while (n > 0) {
      LocCode t = mass_work[--n];
      for_each_neighbour(t, [&](LocCode nb, TileWord word) {
        if (mass_label[nb] == NO_MASS && (tile2TTL(word) & TTL_LAND) != 0) {
          mass_label[nb] = seed;
          mass_work[n++] = nb;
        }
      });
    }
  }
}

// True inside a batch whose grid allows the short cuts.
bool batch_short_cuts() {
  if (batch_depth == 0) return false;
  if (!masses_ready) label_land_masses();
  return masses_usable;
}

// Inside a batch the scratch bit 0x08 is touched by nobody but the ratings,
// so where the last rating left it is known and can be cleared tile by tile
// instead of over the whole grid.
enum class site_bits_state { unknown, city_area, land_mass };
site_bits_state site_bits = site_bits_state::unknown;
LocCode site_bits_centre = 0;

// Clears bit 0x08 on every tile, as clear_flags does.
void clear_site_bits(bool in_batch) {
  if (in_batch && site_bits == site_bits_state::city_area) {
    world_flags[site_bits_centre] = static_cast<std::uint8_t>(world_flags[site_bits_centre] & ~SITE_BIT);
    for_each_city_tile(site_bits_centre, [](LocCode loc, TileWord) {
      world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] & ~SITE_BIT);
    });
  } else {
    clear_flags(SITE_BIT);
  }
}

// The developed-land table inside a batch: bit 0x08 is put on the city-area
// tiles of the site's land mass just for fill_idx_table, which reads no other
// tile, and the twenty scratch bytes are then put back.  The rest of the grid
// is brought to the flooded state only when the rating ends before the city
// area is marked (see materialise_land_mass).
void fill_developed_in_batch(LocCode code, const city_record& city) {
  const std::uint32_t own = mass_label[code];
  std::uint8_t saved[20];
  for (int i = 0; i < 20; ++i) {
    LocCode loc = city.loc[i];
    if (!on_grid(loc)) continue;
    saved[i] = world_flags[loc];
    if (own != NO_MASS && mass_label[loc] == own)
      world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | SITE_BIT);
    else
      world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] & ~SITE_BIT);
  }
  fill_idx_table(&city, &common_mod, 0, SITE_BIT);
  for (int i = 19; i >= 0; --i)
    if (on_grid(city.loc[i])) world_flags[city.loc[i]] = saved[i];
}

// What the flood leaves: bit 0x08 on the site and its land mass only.
void materialise_land_mass(LocCode code) {
  clear_site_bits(true);
  world_flags[code] |= SITE_BIT;
  const std::uint32_t own = mass_label[code];
  if (own != NO_MASS)
    for (LocCode i = 0; i < total_no_of_tiles; ++i)
      if (mass_label[i] == own) world_flags[i] |= SITE_BIT;
  site_bits = site_bits_state::land_mass;
}

}  // namespace

void open_rating_batch() {
  if (batch_depth++ == 0) {
    masses_ready = false;
    site_bits = site_bits_state::unknown;
  }
}

void close_rating_batch() {
  if (batch_depth > 0 && --batch_depth == 0) masses_ready = false;
}

// Rates `code` as a first-city site; 0 means unusable.
std::uint16_t rate_1st_pos(LocCode code) {
  std::uint16_t cap = terrain_cap(world[code]);
  if (cap == 0) return 0;
  std::uint16_t score = 0;

  common_mod = modifier_record{};
  common_mod.resource_stage = 1;
  common_mod.government = 2;
  common_mod.trade_uncapped = TRUE_BYTE;

  city_record city;
  set_city_tiles(code, &city);
  yield_triple* centre = central_tile_resources(world[code], 1);
  if (centre->food > 3) centre->food = 3;

  // Enough food on undeveloped land?
  fill_idx_table(&city, &common_mod, 0, 0);
  if (food_total(centre, 3) <= 7) return 0;

  // Developed land: only the site's own land mass profits from improvements.
  claim_flags(SITE_BIT, WHO);
  const bool in_batch = batch_short_cuts();
  if (!in_batch) mark_land_mass(code);
  common_mod.road_trade = TRUE_BYTE;
  common_mod.river_trade = TRUE_BYTE;
  common_mod.road = TRUE_BYTE;
  common_mod.food_plus = TRUE_BYTE;
  common_mod.material_plus = TRUE_BYTE;
  if (in_batch) {
    fill_developed_in_batch(code, city);
  } else {
    fill_idx_table(&city, &common_mod, 0, SITE_BIT);
  }
  release_flags(SITE_BIT, WHO);
  score_food(food_total(centre, 3), score, cap);

  unsigned material = material_total(centre);
  if (material == 0) {
    if (in_batch) materialise_land_mass(code);
    return 0;
  }
  if (material == 1) {
    score = static_cast<std::uint16_t>(score + 1);
    lower_cap(cap, 3);
  } else if (material == 2) {
    score = static_cast<std::uint16_t>(score + 2);
    lower_cap(cap, 8);
  } else {
    score = static_cast<std::uint16_t>(score + 15);
  }

  is_coast_city = count_neighborhood_tiles(code, TTL_WATER) != 0 ? TRUE_BYTE : FALSE_BYTE;

  // Free government: every city-area tile gets the full improvements.
  common_mod.government = 4;
  claim_flags(SITE_BIT, WHO);
  clear_site_bits(in_batch);
  tag_city_tiles(code, SITE_BIT);
  if (in_batch) {
    site_bits = site_bits_state::city_area;
    site_bits_centre = code;
  }
  fill_idx_table(&city, &common_mod, 0, SITE_BIT);

  sort_idx_table(idx_sort_max_sum);
  total = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    total.food = static_cast<std::uint8_t>(total.food + idx_table[i].yield.food);
    total.material = static_cast<std::uint8_t>(total.material + idx_table[i].yield.material);
    total.trade = static_cast<std::uint8_t>(total.trade + idx_table[i].yield.trade);
  }
  score = static_cast<std::uint16_t>(score + total.food + total.material + total.trade);

  // Harvest: with the coast, forest and the seventh terrain worked fully, a
  // city that still lacks food over seven tiles stays small.
  common_mod.coast_food_plus = TRUE_BYTE;
  common_mod.forest_as_prairie = TRUE_BYTE;
  common_mod.terrain_7_as_grassland = TRUE_BYTE;
  fill_idx_table(&city, &common_mod, 0, SITE_BIT);
  release_flags(SITE_BIT, WHO);
  if (food_total(centre, 7) <= 15) cap = 40;

  // Water in the city area is out of reach for an inland city.
  if (!is_coast_city) {
    auto penalty = static_cast<std::uint16_t>(5 * count_city_tiles(code, TTL_WATER));
    score = penalty > score ? 0 : static_cast<std::uint16_t>(score - penalty);
  }
  return std::min(score, cap);
}

}  // namespace landloom
