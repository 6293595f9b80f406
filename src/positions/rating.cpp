// Rating of a tile as the site of a player's first city: enough food close
// by, then material, then the yields of its best tiles under increasingly
// developed conditions, with a penalty for water the city cannot use.
#include "positions/rating.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Bits of a tile word a rating reads, of the site and of its city area:
// terrain code, BONUS_RESOURCE_1, RIVER and DEAD_LANDS.
constexpr TileWord RATED_BITS = 0x10000AF;
// Rows a city area reaches above and below its centre.
constexpr std::uint32_t CITY_ROW_REACH = 3;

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

// The best four tiles by food + material + trade, then food, summed.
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

// The same three sums without sorting the table.  The comparators order by
// the signed byte of a difference, which is the plain order while every key
// is below 128; the sums of the largest entries then do not depend on how
// the sort arranges equal keys, except for the best-four split into food,
// material and trade when entries of equal key but different yields share
// the fourth place.  Those cases (and keys of 128 and more) take the sort.


// The `count` largest values of v[0..19], summed.
// The values are below 128 (the callers check).  The sum of the `count`
// largest is, level by level, the number of values above the level, at most
// `count`, added up over the levels 0, 1, 2, ... up to the largest value.
unsigned sum_of_largest(std::uint8_t* v, int count) {
  const unsigned most = static_cast<unsigned>(count);
  unsigned sum = 0;
#if defined(__SSE2__)
  alignas(16) std::uint8_t padded[32] = {};  // zeros never lie above a level
  std::memcpy(padded, v, 20);
  const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(padded + 16));
  for (int level = 0;; ++level) {
    const __m128i at = _mm_set1_epi8(static_cast<char>(level));
    const unsigned above = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(low, at))) |
                           (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(high, at))) << 16);
    if (above == 0) break;
    const unsigned n = static_cast<unsigned>(__builtin_popcount(above));
    sum += n < most ? n : most;
  }
#else
  for (unsigned level = 0;; ++level) {
    unsigned n = 0;
    for (int i = 0; i < 20; ++i) n += v[i] > level;
    if (n == 0) break;
    sum += n < most ? n : most;
  }
#endif
  return sum;
}

unsigned fast_food_total(const yield_triple* centre, int count) {
  std::uint8_t v[20];
  for (int i = 0; i < 20; ++i) {
    v[i] = idx_table[i].yield.food;
    if (v[i] >= 128) return food_total(centre, count);
  }
  return centre->food + sum_of_largest(v, count);
}

unsigned fast_material_total(const yield_triple* centre) {
  std::uint8_t v[20];
  for (int i = 0; i < 20; ++i) {
    v[i] = idx_table[i].yield.material;
    if (v[i] >= 128) return material_total(centre);
  }
  return centre->material + sum_of_largest(v, 3);
}

yield_triple fast_best_four_total() {
  unsigned key[20];
  unsigned sorted[20];
  for (int i = 0; i < 20; ++i) {
    const yield_triple& y = idx_table[i].yield;
    const auto sum = static_cast<std::uint8_t>(y.food + y.material + y.trade);
    if (sum >= 128) return best_four_total();
    key[i] = sorted[i] = 256u * sum + y.food;
  }
  // The fourth largest key, counting equal keys apart: the four largest
  // kept in order as the keys go by.
  unsigned top[4] = {sorted[0], 0, 0, 0};
  int held = 1;
  for (int i = 1; i < 20; ++i) {
    const unsigned k = sorted[i];
    if (held == 4 && k <= top[3]) continue;
    int at = held < 4 ? held++ : 3;
    for (; at > 0 && top[at - 1] < k; --at) top[at] = top[at - 1];
    top[at] = k;
  }
  const unsigned fourth = top[3];
  yield_triple sum{0, 0, 0};
  int above = 0;
  int tied_first = -1;
  for (int i = 0; i < 20; ++i) {
    const yield_triple& y = idx_table[i].yield;
    if (key[i] > fourth) {
      ++above;
      sum.food = static_cast<std::uint8_t>(sum.food + y.food);
      sum.material = static_cast<std::uint8_t>(sum.material + y.material);
      sum.trade = static_cast<std::uint8_t>(sum.trade + y.trade);
    } else if (key[i] == fourth) {
      if (tied_first < 0) {
        tied_first = i;
      } else if (idx_table[i].yield.material != idx_table[tied_first].yield.material) {
        return best_four_total();
      }
    }
  }
  const yield_triple& y = idx_table[tied_first].yield;
  for (int i = above; i < 4; ++i) {
    sum.food = static_cast<std::uint8_t>(sum.food + y.food);
    sum.material = static_cast<std::uint8_t>(sum.material + y.material);
    sum.trade = static_cast<std::uint8_t>(sum.trade + y.trade);
  }
  return sum;
}

// Cap from the site's own terrain; 0 when no first city may stand there.
std::uint16_t terrain_cap(TileWord word) {
  // GRASSLAND and PRAIRIE 999, TUNDRA and HILLS 10, every other code 0.
  static constexpr std::uint16_t CAP[16] = {0, 0, 999, 0, 999, 10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0};
  static_assert(CAP[GRASSLAND] == 999 && CAP[PRAIRIE] == 999 && CAP[TUNDRA] == 10 && CAP[HILLS] == 10);
  return CAP[terrain_of(word)];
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

// Score and cap from the material of the centre and the best three tiles;
// false when there is none at all.
bool score_material(unsigned material, std::uint16_t& score, std::uint16_t& cap) {
  if (material == 0) return false;
  if (material == 1) {
    score = static_cast<std::uint16_t>(score + 1);
    lower_cap(cap, 3);
  } else if (material == 2) {
    score = static_cast<std::uint16_t>(score + 2);
    lower_cap(cap, 8);
  } else {
    score = static_cast<std::uint16_t>(score + 15);
  }
  return true;
}

// Water in the city area is out of reach for an inland city.
std::uint16_t shore_penalty(LocCode code, std::uint16_t score) {
  if (is_coast_city) return score;
  auto penalty = static_cast<std::uint16_t>(5 * count_city_tiles(code, TTL_WATER));
  return penalty > score ? 0 : static_cast<std::uint16_t>(score - penalty);
}

// The switches of the first test: undeveloped land under government 2.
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

// Marks the site's land mass with bit 0x08 (the bit is claimed by the caller):
// clear it everywhere, seed the site and flood over connected land.
void mark_land_mass(LocCode code) {
  clear_flags(SITE_BIT);
  world_flags[code] |= SITE_BIT;
  tag_whole_TTL(TTL_LAND, SITE_BIT);
}

// The rating as first written, outside a batch: the land mass is flooded and
// the city area marked on the grid itself.
std::uint16_t rate_alone(LocCode code) {
  std::uint16_t cap = terrain_cap(world[code]);
  if (cap == 0) return 0;
  std::uint16_t score = 0;
  reset_common_mod();
  city_record city;
  set_city_tiles(code, &city);
  yield_triple* centre = central_tile_resources(world[code], 1);
  if (centre->food > 3) centre->food = 3;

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

// ---- Rating batches ----

// Land masses of an open rating batch: one label per tile, the same for all
// TTL_LAND tiles connected through TTL_LAND neighbours, NO_MASS for the rest.
constexpr std::uint32_t NO_MASS = 0xFFFFFFFF;
unsigned batch_depth = 0;
bool batch_prepared = false;
bool batch_usable = false;
std::uint32_t* mass_label = nullptr;
LocCode* mass_work = nullptr;

// How far a rating got, which decides what it leaves behind.
enum : std::uint8_t {
  STEP_UNRATED = 0xFF,  // no rating kept
  STEP_QUIET = 0,       // unusable terrain or too little food: nothing touched
  STEP_LAND_MASS = 1,   // no material: bit 0x08 left on the land mass
  STEP_CITY_AREA = 2,   // full rating: bit 0x08 left on the city area
};

// The ratings kept from earlier batches.  A rating depends only on the
// RATED_BITS of the site and of its city area and on which city-area tiles
// share the site's land mass, so a kept rating stays right until one of
// those words changes, or until any tile goes from land to non-land or back
// (which may join or split land masses anywhere).  Each batch compares the
// grid with the words it saw last.
struct kept_rating {
  std::uint16_t rating;
  std::uint8_t step;
  std::uint8_t coast;
  yield_triple best_four;
};
kept_rating* kept = nullptr;
TileWord* seen_words = nullptr;
std::uint8_t* row_changed = nullptr;
std::uint32_t kept_capacity = 0;
bool kept_valid = false;
std::uint32_t kept_lx = 0, kept_ly = 0;

// A grid holding a reserved terrain code (8, 12, 13) is left to the literal
// flood, which stops the run only if such a tile touches the flooded land.
bool grid_allows_short_cuts() {
  // Every word is looked at (no early way out), which lets the loop go
  // several words at a time.
  const TileWord* const words = world;
  std::uint32_t reserved = 0;
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    const TileWord terrain = terrain_of(words[i]);
    reserved |= static_cast<std::uint32_t>(terrain == 8) | static_cast<std::uint32_t>(terrain == 12) |
                static_cast<std::uint32_t>(terrain == 13);
  }
  return reserved == 0;
}

void reserve_batch_memory() {
  if (kept_capacity >= total_no_of_tiles) return;
  if (mass_label) ffree(mass_label);
  if (mass_work) ffree(mass_work);
  if (kept) ffree(kept);
  if (seen_words) ffree(seen_words);
  if (row_changed) ffree(row_changed);
  mass_label = static_cast<std::uint32_t*>(falloc(total_no_of_tiles * sizeof(std::uint32_t)));
  mass_work = static_cast<LocCode*>(falloc(total_no_of_tiles * sizeof(LocCode)));
  kept = static_cast<kept_rating*>(falloc(total_no_of_tiles * sizeof(kept_rating)));
  seen_words = static_cast<TileWord*>(falloc(total_no_of_tiles * sizeof(TileWord)));
  row_changed = static_cast<std::uint8_t*>(falloc(total_no_of_tiles));  // LY <= tiles
  kept_capacity = total_no_of_tiles;
  kept_valid = false;
}

void label_land_masses() {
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

void forget_kept_ratings() {
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    kept[i].step = STEP_UNRATED;
    seen_words[i] = world[i] & RATED_BITS;
  }
  kept_valid = true;
  kept_lx = LX;
  kept_ly = LY;
}

// Drops the kept ratings that the words changed since the last batch affect.
void check_kept_ratings() {
  if (!kept_valid || kept_lx != LX || kept_ly != LY) {
    forget_kept_ratings();
    return;
  }
  bool any_changed = false;
  for (std::uint32_t y = 0; y < LY; ++y) row_changed[y] = 0;
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    const TileWord now = world[i] & RATED_BITS;
    if (now == seen_words[i]) continue;
    if (((tile2TTL(now) & TTL_LAND) != 0) != ((tile2TTL(seen_words[i]) & TTL_LAND) != 0)) {
      forget_kept_ratings();
      return;
    }
    row_changed[i / LX] = 1;
    any_changed = true;
  }
  if (!any_changed) return;
  // Only sites within CITY_ROW_REACH rows of a changed word can see it; the
  // changed words are still told apart from the new ones by seen_words.
  for (std::uint32_t y = 0; y < LY; ++y) {
    bool near = false;
    for (std::uint32_t d = 0; d <= CITY_ROW_REACH && !near; ++d)
      near = (y >= d && row_changed[y - d]) || (y + d < LY && row_changed[y + d]);
    if (!near) continue;
    for (LocCode t = y * LX; t < (y + 1) * LX; ++t) {
      if (kept[t].step == STEP_UNRATED) continue;
      bool stale = (world[t] & RATED_BITS) != seen_words[t];
      city_record city;
      set_city_tiles(t, &city);
      for (int i = 0; i < 20 && !stale; ++i)
        stale = on_grid(city.loc[i]) && (world[city.loc[i]] & RATED_BITS) != seen_words[city.loc[i]];
      if (stale) kept[t].step = STEP_UNRATED;
    }
  }
  for (LocCode i = 0; i < total_no_of_tiles; ++i) seen_words[i] = world[i] & RATED_BITS;
}

// Worked out at the first rating of a batch: the land masses and which kept
// ratings still hold.
// The labels depend on nothing but which tiles are land, so the labels of
// the last batch stay right while every tile is land or not as the words
// that batch saw (seen_words) tell; they are made afresh otherwise.
bool batch_short_cuts() {
  static bool labels_kept = false;
  if (!batch_prepared) {
    batch_prepared = true;
    batch_usable = grid_allows_short_cuts();
    if (batch_usable) {
      const bool same_memory = kept_capacity >= total_no_of_tiles;
      reserve_batch_memory();
      bool same_land = labels_kept && same_memory && kept_valid && kept_lx == LX && kept_ly == LY;
      // No reserved code is on the grid (nor was), so the terrain table tells land.
      for (LocCode i = 0; i < total_no_of_tiles && same_land; ++i) {
        const TileWord now = world[i] & RATED_BITS, then = seen_words[i];
        same_land = now == then || ((TTL_OF_TERRAIN[now & TERRAIN_MASK] & TTL_LAND) != 0) ==
                                       ((TTL_OF_TERRAIN[then & TERRAIN_MASK] & TTL_LAND) != 0);
      }
      if (!same_land) label_land_masses();
      labels_kept = true;
      check_kept_ratings();
    } else {
      kept_valid = false;
    }
  }
  return batch_usable;
}

// Inside a batch the scratch bit 0x08 is touched by nobody but the ratings,
// so the ratings only note what the flood or the city-area marks of the last
// one would leave, and that is put on the grid when the batch closes.
enum class site_bits_state { unknown, city_area, land_mass };
site_bits_state site_bits = site_bits_state::unknown;  // what is on the grid
LocCode site_bits_centre = 0;
site_bits_state pending_bits = site_bits_state::unknown;  // unknown: as on the grid
LocCode pending_centre = 0;
bool last_rated = false;  // a rating of the batch got past the terrain test
LocCode last_site = 0;

// Clears bit 0x08 on every tile, as clear_flags does.
void clear_site_bits() {
  if (site_bits == site_bits_state::city_area) {
    world_flags[site_bits_centre] = static_cast<std::uint8_t>(world_flags[site_bits_centre] & ~SITE_BIT);
    for_each_city_tile(site_bits_centre, [](LocCode loc, TileWord) {
      world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] & ~SITE_BIT);
    });
  } else {
    clear_flags(SITE_BIT);
  }
}

void apply_pending_bits() {
  if (pending_bits == site_bits_state::unknown) return;
  const LocCode code = pending_centre;
  const site_bits_state want = pending_bits;
  pending_bits = site_bits_state::unknown;
  if (site_bits == want && site_bits_centre == code) return;
  clear_site_bits();
  if (want == site_bits_state::city_area) {
    tag_city_tiles(code, SITE_BIT);
  } else {
    world_flags[code] |= SITE_BIT;
    const std::uint32_t own = mass_label[code];
    if (own != NO_MASS)
      for (LocCode i = 0; i < total_no_of_tiles; ++i)
        if (mass_label[i] == own) world_flags[i] |= SITE_BIT;
  }
  site_bits = want;
  site_bits_centre = code;
}

// fill_idx_table with bit 0x08 on the given city-area tiles only: the bit
// is put on the twenty tiles just for the fill, which reads no other tile,
// and their scratch bytes are then put back (in reverse, so a tile listed
// twice gets its own byte back).
template <class Full>
void fill_with_site_bits(const city_record& city, Full&& full) {
  std::uint8_t saved[20];
  for (int i = 0; i < 20; ++i) {
    LocCode loc = city.loc[i];
    if (!on_grid(loc)) continue;
    saved[i] = world_flags[loc];
    if (full(loc))
      world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | SITE_BIT);
    else
      world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] & ~SITE_BIT);
  }
  fill_idx_table(&city, &common_mod, 0, SITE_BIT);
  for (int i = 19; i >= 0; --i)
    if (on_grid(city.loc[i])) world_flags[city.loc[i]] = saved[i];
}

// Yields by tile word for the five switch sets the ratings use (undeveloped,
// developed full and reduced, free government, harvest), filled as words are
// met.  tile_resources depends on nothing but the word's RATED_BITS and the
// switches, and the switch sets never change, so an entry once made stays
// right; a word tile_resources refuses ends the run when it is first met, as
// it would in fill_idx_table.
enum : int { UNDEVELOPED, DEVELOPED, DEVELOPED_REDUCED, FREE_GOVERNMENT, HARVEST, SWITCH_SETS };
struct yield_memo {
  yield_triple yield;
  bool made;
};
yield_memo yield_memos[SWITCH_SETS][128];

// The fill_idx_table reduction of a switch set for tiles without a full bit.
modifier_record reduced_switches(const modifier_record& mod) {
  modifier_record reduced = mod;
  reduced.food_plus = 0;
  reduced.food_half = 0;
  reduced.road = 0;
  reduced.material_half = 0;
  reduced.material_plus = 0;
  return reduced;
}

const yield_triple& memo_yield(int set, const modifier_record& mod, TileWord word) {
  word &= RATED_BITS;
  const unsigned key = (word & 0xF) | ((word >> 1) & 0x10) | ((word >> 2) & 0x20) | ((word >> 18) & 0x40);
  yield_memo& m = yield_memos[set][key];
  if (!m.made) {
    tile_resources(word, &mod, &m.yield);
    if (mod.government == 2) {
      if (m.yield.food > 3) m.yield.food = 3;
      if (m.yield.material > 2) m.yield.material = 2;
      if (m.yield.trade > 2) m.yield.trade = 2;
    }
    m.made = true;
  }
  return m.yield;
}

// fill_idx_table for the given switch sets by the memo: tiles for which
// `full` holds take `full_set`, the others `reduced_set`.
template <class Full>
void memo_fill(const city_record& city, int full_set, const modifier_record& full_mod, int reduced_set,
               const modifier_record& reduced_mod, Full&& full) {
  for (int i = 0; i < 20; ++i) {
    idx_entry& entry = idx_table[i];
    entry.loc = city.loc[i];
    if (!on_grid(entry.loc)) {
      entry.yield = {0, 0, 0};
    } else {
      // The memo entry looked up here, memo_yield called only to make it.
      const bool is_full = full(entry.loc);
      const int set = is_full ? full_set : reduced_set;
      const TileWord word = city.tile[i] & RATED_BITS;
      const yield_memo& m =
          yield_memos[set][(word & 0xF) | ((word >> 1) & 0x10) | ((word >> 2) & 0x20) | ((word >> 18) & 0x40)];
      entry.yield = m.made ? m.yield : memo_yield(set, is_full ? full_mod : reduced_mod, word);
    }
  }
}

// The rating inside a batch, for a site past the terrain test: the same
// arithmetic as rate_alone with the flood replaced by the land-mass labels
// and no scratch bit left on the grid.  `by_sort` sorts the table as
// rate_alone does (leaving it in the same order); otherwise the sums are
// taken without sorting.
kept_rating rate_in_batch(LocCode code, std::uint16_t cap, bool by_sort) {
  auto food_of = [by_sort](const yield_triple* c, int n) { return by_sort ? food_total(c, n) : fast_food_total(c, n); };
  std::uint16_t score = 0;
  reset_common_mod();
  city_record city;
  set_city_tiles(code, &city);
  yield_triple* centre = central_tile_resources(world[code], 1);
  if (centre->food > 3) centre->food = 3;

  auto none = [](LocCode) { return false; };
  auto whole_area = [](LocCode) { return true; };
  if (by_sort) {
    fill_idx_table(&city, &common_mod, 0, 0);
  } else {
    const modifier_record reduced = reduced_switches(common_mod);
    memo_fill(city, UNDEVELOPED, reduced, UNDEVELOPED, reduced, none);
  }
  if (food_of(centre, 3) <= 7) return {0, STEP_QUIET, 0, {0, 0, 0}};

  claim_flags(SITE_BIT, WHO);
  set_developed_switches();
  const std::uint32_t own = mass_label[code];
  auto own_mass = [own](LocCode loc) { return own != NO_MASS && mass_label[loc] == own; };
  if (by_sort) {
    fill_with_site_bits(city, own_mass);
  } else {
    memo_fill(city, DEVELOPED, common_mod, DEVELOPED_REDUCED, reduced_switches(common_mod), own_mass);
  }
  release_flags(SITE_BIT, WHO);
  score_food(food_of(centre, 3), score, cap);
  if (!score_material(by_sort ? material_total(centre) : fast_material_total(centre), score, cap))
    return {0, STEP_LAND_MASS, 0, {0, 0, 0}};

  is_coast_city = count_neighborhood_tiles(code, TTL_WATER) != 0 ? TRUE_BYTE : FALSE_BYTE;
  common_mod.government = 4;
  claim_flags(SITE_BIT, WHO);
  if (by_sort) {
    fill_with_site_bits(city, whole_area);
  } else {
    memo_fill(city, FREE_GOVERNMENT, common_mod, FREE_GOVERNMENT, common_mod, whole_area);
  }
  total = by_sort ? best_four_total() : fast_best_four_total();
  score = static_cast<std::uint16_t>(score + total.food + total.material + total.trade);
  set_harvest_switches();
  if (by_sort) {
    fill_with_site_bits(city, whole_area);
  } else {
    memo_fill(city, HARVEST, common_mod, HARVEST, common_mod, whole_area);
  }
  release_flags(SITE_BIT, WHO);
  if (food_of(centre, 7) <= 15) cap = 40;
  return {std::min(shore_penalty(code, score), cap), STEP_CITY_AREA, is_coast_city, total};
}

// A kept or new rating of `code` inside a batch, with the claims it makes and
// the globals and bits it leaves as rate_alone would.
std::uint16_t rate_kept(LocCode code) {
  const std::uint16_t cap = terrain_cap(world[code]);
  if (cap == 0) return 0;
  last_rated = true;
  last_site = code;
  kept_rating& k = kept[code];
  if (k.step == STEP_UNRATED) {
    k = rate_in_batch(code, cap, false);
  } else if (k.step != STEP_QUIET) {
    // The rating's claims of bit 0x08, each given back at once: only a bit
    // already held makes a difference (the claim ends the run).
    if (flags_in_use & SITE_BIT) claim_flags(SITE_BIT, WHO);
    if (k.step == STEP_CITY_AREA) {
      total = k.best_four;
      is_coast_city = k.coast;
    }
  }
  if (k.step == STEP_LAND_MASS) {
    pending_bits = site_bits_state::land_mass;
    pending_centre = code;
  } else if (k.step == STEP_CITY_AREA) {
    pending_bits = site_bits_state::city_area;
    pending_centre = code;
  }
  return k.rating;
}

}  // namespace

void open_rating_batch() {
  if (batch_depth++ == 0) {
    batch_prepared = false;
    site_bits = site_bits_state::unknown;
    pending_bits = site_bits_state::unknown;
    last_rated = false;
  }
}

// The last rating is done once more the way rate_alone does it, so that the
// yield table and the switches are left as the batch's last rating left them.
void close_rating_batch() {
  if (batch_depth == 0 || --batch_depth != 0) return;
  if (batch_prepared && batch_usable) {
    if (last_rated) rate_in_batch(last_site, terrain_cap(world[last_site]), true);
    apply_pending_bits();
  }
  batch_prepared = false;
}

// Rates `code` as a first-city site; 0 means unusable.
std::uint16_t rate_1st_pos(LocCode code) {
  // Terrain no first city may stand on rates 0 at once either way, touching
  // nothing, once a batch has made its preparations; the searches ask for
  // every tile, so that answer comes without the rating's set-up.
  if (terrain_cap(world[code]) == 0 && (batch_depth == 0 || batch_prepared)) return 0;
  auto rate = [](LocCode site) __attribute__((noinline)) -> std::uint16_t {
    if (batch_depth > 0 && batch_short_cuts()) return rate_kept(site);
    return rate_alone(site);
  };
  return rate(code);
}

}  // namespace landloom
