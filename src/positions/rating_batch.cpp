// Rating batches: while a search rates many sites on a grid that does not
// change, the land masses the rating needs are labelled once for the whole
// grid instead of being flooded again for every site, the yields are looked
// up by tile word, the sums of the best tiles are taken without sorting, and
// ratings are kept from one batch to the next and made again only for sites
// whose city area (or the land masses) changed.  The rule is that of
// positions/rating_rule.h; the ratings, the globals they set and the scratch
// bits they leave are those of the rating made alone (positions/rating.cpp).
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "positions/rating.h"
#include "positions/rating_rule.h"
#include "positions/yields.h"
#include "support/memory.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {

using namespace rating_rule;

namespace {

// Rows a city area reaches above and below its centre.
constexpr std::uint32_t CITY_ROW_REACH = 3;

// The label of a tile that belongs to no land mass.
constexpr std::uint32_t NO_MASS = 0xFFFFFFFF;

// A rating kept from an earlier batch, with how far it got (which decides
// what it leaves behind) and the globals it set.
struct kept_rating {
  bool made;
  rating_step step;
  std::uint16_t rating;
  std::uint8_t coast;
  yield_triple best_four;
};

// What the last rating of a batch leaves of bit 0x08: nothing noted yet, the
// city area or the land mass of a site.
enum class site_bits_state { unknown, city_area, land_mass };

// The memo key of a tile word: its seven RATED_BITS packed side by side,
// terrain code in bits 0-3, BONUS_RESOURCE_1 (bit 5) in bit 4, RIVER (bit 7)
// in bit 5 and DEAD_LANDS (bit 24) in bit 6.
constexpr unsigned MEMO_KEYS = 128;
constexpr unsigned memo_key(TileWord rated) {
  return (rated & 0xF) | ((rated >> 1) & 0x10) | ((rated >> 2) & 0x20) | ((rated >> 18) & 0x40);
}
static_assert(std::popcount(RATED_BITS) == 7 && memo_key(RATED_BITS) == MEMO_KEYS - 1,
              "every rated bit has a bit of its own in the memo key");

// The rated bits of a memo key's words.
constexpr TileWord memo_word(unsigned key) {
  return (key & 0xF) | ((key & 0x10) << 1) | ((key & 0x20) << 2) | (TileWord{key & 0x40} << 18);
}

// The switch sets the yields are kept for: those of the four looks, the
// developed look once more for tiles off the site's land mass (undeveloped
// land has no full tiles at all, so its set is the reduced one).
enum : int { UNDEVELOPED, DEVELOPED, DEVELOPED_REDUCED, FREE_GOVERNMENT_SET, HARVEST, SWITCH_SETS };
constexpr modifier_record MEMO_SWITCHES[SWITCH_SETS] = {
    reduced_switches(UNDEVELOPED_SWITCHES),  // UNDEVELOPED
    DEVELOPED_SWITCHES,                      // DEVELOPED
    reduced_switches(DEVELOPED_SWITCHES),    // DEVELOPED_REDUCED
    FREE_GOVERNMENT_SWITCHES,                // FREE_GOVERNMENT_SET
    HARVEST_SWITCHES,                        // HARVEST
};

// The yields of one kept entry, capped under government 2 as fill_idx_table
// caps them.
constexpr yield_triple capped_yield(const yield_triple& y, const modifier_record& mod) {
  if (mod.government != 2) return y;
  return {std::min<std::uint8_t>(y.food, 3), std::min<std::uint8_t>(y.material, 2), std::min<std::uint8_t>(y.trade, 2)};
}

// The largest yield, and the largest byte sum of the three, of any word the
// kept sets hold a yield for (the words tile_resources refuses end the run).
constexpr unsigned largest_kept_yield() {
  unsigned most = 0;
  for (unsigned set = 0; set < SWITCH_SETS; ++set)
    for (unsigned key = 0; key < MEMO_KEYS; ++key) {
      if (memo_key(memo_word(key)) != key || (memo_word(key) & ~RATED_BITS) != 0) return 128;
      yield_triple y{};
      if (!yield_rules::tile_yield(memo_word(key), MEMO_SWITCHES[set], y)) continue;
      y = capped_yield(y, MEMO_SWITCHES[set]);
      most = std::max({most, unsigned{y.food}, unsigned{y.material}, unsigned{y.trade},
                       unsigned{static_cast<std::uint8_t>(y.food + y.material + y.trade)}});
    }
  return most;
}
// Below 128 the comparators' signed-byte order is the plain order, so the sums
// without sorting always give what sorting gives.
static_assert(largest_kept_yield() < 128, "every rated yield and byte sum is below 128 (it is 12)");

struct yield_memo {
  yield_triple yield;
  std::uint8_t made;  // 0 until made
};

// Everything an open batch and the kept ratings hold.
struct batch_state {
  unsigned depth = 0;      // batches open (they nest)
  bool prepared = false;   // the first rating of the batch has made the preparations
  bool usable = false;     // the short cuts hold for the grid (no reserved terrain code)
  // Land masses: one label per tile, the same for all TTL_LAND tiles
  // connected through TTL_LAND neighbours, NO_MASS for the rest; and the
  // work list of the labelling.
  std::uint32_t* mass_label = nullptr;
  LocCode* mass_work = nullptr;
  // The ratings kept from earlier batches.  A rating depends only on the
  // RATED_BITS of the site and of its city area and on which city-area
  // tiles share the site's land mass, so a kept rating stays right until
  // one of those words changes, or until any tile goes from land to
  // non-land or back (which may join or split land masses anywhere).  Each
  // batch compares the grid with the words it saw last (seen_words, with
  // their memo keys in seen_keys), row by row (row_changed).
  kept_rating* kept = nullptr;
  TileWord* seen_words = nullptr;
  // Held outside the memory falloc counts, so that an out-of-memory report
  // counts the chunks it always did.
  std::unique_ptr<std::uint8_t[]> seen_keys;
  std::uint8_t* row_changed = nullptr;
  std::uint32_t kept_capacity = 0;
  bool kept_valid = false;
  std::uint32_t kept_lx = 0, kept_ly = 0;
  // Inside a batch the scratch bit 0x08 is touched by nobody but the
  // ratings, so they only note what the flood or the city-area marks of the
  // last one would leave, and that is put on the grid when the batch closes.
  site_bits_state pending_bits = site_bits_state::unknown;  // unknown: as on the grid
  LocCode pending_centre = 0;
  bool last_rated = false;  // a rating of the batch got past the terrain test
  LocCode last_site = 0;
  // Yields by memo key for the kept switch sets, filled as words are met.
  // tile_resources depends on nothing but the word's RATED_BITS and the
  // switches, and the switch sets never change, so an entry once made stays
  // right; a word tile_resources refuses ends the run when it is first met,
  // as it would in fill_idx_table.
  yield_memo yields[SWITCH_SETS][MEMO_KEYS] = {};
};
batch_state batch;

// A grid holding a reserved terrain code (8, 12, 13) is left to the literal
// flood, which stops the run only if such a tile touches the flooded land.
bool grid_allows_short_cuts() {
  // Every word is looked at (no early way out), which lets the loop go
  // several words at a time.
  const TileWord* const words = world;
  bool reserved = false;
  for (LocCode i = 0; i < total_no_of_tiles; ++i) reserved |= is_reserved_terrain(terrain_of(words[i]));
  return !reserved;
}

void reserve_batch_memory() {
  if (batch.kept_capacity >= total_no_of_tiles) return;
  if (batch.mass_label) ffree(batch.mass_label);
  if (batch.mass_work) ffree(batch.mass_work);
  if (batch.kept) ffree(batch.kept);
  if (batch.seen_words) ffree(batch.seen_words);
  if (batch.row_changed) ffree(batch.row_changed);
  batch.mass_label = static_cast<std::uint32_t*>(falloc(total_no_of_tiles * sizeof(std::uint32_t)));
  batch.mass_work = static_cast<LocCode*>(falloc(total_no_of_tiles * sizeof(LocCode)));
  batch.kept = static_cast<kept_rating*>(falloc(total_no_of_tiles * sizeof(kept_rating)));
  batch.seen_words = static_cast<TileWord*>(falloc(total_no_of_tiles * sizeof(TileWord)));
  batch.row_changed = static_cast<std::uint8_t*>(falloc(total_no_of_tiles));  // LY <= tiles
  batch.seen_keys = std::make_unique<std::uint8_t[]>(total_no_of_tiles);
  batch.kept_capacity = total_no_of_tiles;
  batch.kept_valid = false;
}

// Whether a word without a reserved terrain code is land.
inline bool is_land_word(TileWord rated) { return (TTL_OF_TERRAIN[rated & TERRAIN_MASK] & TTL_LAND) != 0; }

// No reserved terrain code is on the grid while the labels are made (the
// batch is usable), so the terrain table tells land as the flood's TTL test
// would.
void label_land_masses() {
  const TileWord* const words = world;
  const LocCode* const neighbours = neighbour_table();
  for (LocCode i = 0; i < total_no_of_tiles; ++i) batch.mass_label[i] = NO_MASS;
  for (LocCode seed = 0; seed < total_no_of_tiles; ++seed) {
    if (batch.mass_label[seed] != NO_MASS || !is_land_word(words[seed])) continue;
    std::uint32_t n = 0;
    batch.mass_label[seed] = seed;
    batch.mass_work[n++] = seed;
    while (n > 0) {
      const LocCode* const nb = neighbours + 8 * std::size_t{batch.mass_work[--n]};
      for (int i = 0; i < 8; ++i) {
        const LocCode loc = nb[i];
        if (on_grid(loc) && batch.mass_label[loc] == NO_MASS && is_land_word(words[loc])) {
          batch.mass_label[loc] = seed;
          batch.mass_work[n++] = loc;
        }
      }
    }
  }
}

void forget_kept_ratings() {
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    batch.kept[i].made = false;
    batch.seen_words[i] = world[i] & RATED_BITS;
    batch.seen_keys[i] = static_cast<std::uint8_t>(memo_key(batch.seen_words[i]));
  }
  batch.kept_valid = true;
  batch.kept_lx = LX;
  batch.kept_ly = LY;
}


// What one look at every word tells against the words the last batch saw:
// whether a reserved terrain code is on the grid, whether any tile went from
// land to non-land or back, and which rows hold a changed word (row_changed).
struct grid_changes {
  bool reserved = false;
  bool land_changed = false;
  bool any_changed = false;
};
grid_changes compare_with_seen_words() {
  grid_changes c;
  for (std::uint32_t y = 0; y < LY; ++y) batch.row_changed[y] = 0;
  const TileWord* const words = world;
  const LocCode tiles = total_no_of_tiles;
  auto look_at = [&](LocCode i) {
    const TileWord now = words[i] & RATED_BITS;
    c.reserved |= is_reserved_terrain(terrain_of(now));
    if (now == batch.seen_words[i]) return;
    c.any_changed = true;
    batch.row_changed[i / LX] = 1;
    if (is_land_word(now) != is_land_word(batch.seen_words[i])) c.land_changed = true;
  };
  LocCode i = 0;
#if defined(__SSE2__)
  // Four words at a time; a group with a changed word is looked at word by
  // word.
  const __m128i rated = _mm_set1_epi32(static_cast<int>(RATED_BITS));
  const __m128i terrain = _mm_set1_epi32(static_cast<int>(TERRAIN_MASK));
  const __m128i code8 = _mm_set1_epi32(8), code12 = _mm_set1_epi32(12), code13 = _mm_set1_epi32(13);
  static_assert(is_reserved_terrain(8) && is_reserved_terrain(12) && is_reserved_terrain(13) && !is_reserved_terrain(14),
                "the reserved codes are 8, 12 and 13");
  __m128i reserved = _mm_setzero_si128();
  for (; i + 4 <= tiles; i += 4) {
    const __m128i now = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)), rated);
    const __m128i code = _mm_and_si128(now, terrain);
    reserved = _mm_or_si128(reserved, _mm_or_si128(_mm_cmpeq_epi32(code, code8),
                                                   _mm_or_si128(_mm_cmpeq_epi32(code, code12), _mm_cmpeq_epi32(code, code13))));
    const __m128i seen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(batch.seen_words + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(now, seen)) != 0xFFFF)
      for (LocCode k = i; k < i + 4; ++k) look_at(k);
  }
  c.reserved |= _mm_movemask_epi8(reserved) != 0;
#endif
  for (; i < tiles; ++i) look_at(i);
  return c;
}

// Drops the kept ratings that the changed words (rows marked in row_changed,
// the words themselves told apart from the new ones by seen_words) affect,
// then takes the new words as seen.  No tile changed between land and
// non-land.
void drop_stale_ratings() {
  // Only sites within CITY_ROW_REACH rows of a changed word can see it.
  for (std::uint32_t y = 0; y < LY; ++y) {
    bool near = false;
    for (std::uint32_t d = 0; d <= CITY_ROW_REACH && !near; ++d)
      near = (y >= d && batch.row_changed[y - d]) || (y + d < LY && batch.row_changed[y + d]);
    if (!near) continue;
    for (LocCode t = y * LX; t < (y + 1) * LX; ++t) {
      if (!batch.kept[t].made) continue;
      auto changed = [](LocCode loc) { return (world[loc] & RATED_BITS) != batch.seen_words[loc]; };
      bool stale = changed(t);
      if (city_area_inside(t)) {
        const std::int32_t* deltas = city_offset_table((t / LX) & 1);
        for (int i = 0; i < 20; ++i) stale |= changed(static_cast<LocCode>(static_cast<std::int32_t>(t) + deltas[i]));
      } else {
        city_record city;
        set_city_tiles(t, &city);
        for (int i = 0; i < 20 && !stale; ++i) stale = on_grid(city.loc[i]) && changed(city.loc[i]);
      }
      if (stale) batch.kept[t].made = false;
    }
  }
  for (std::uint32_t y = 0; y < LY; ++y) {
    if (!batch.row_changed[y]) continue;
    for (LocCode i = y * LX; i < (y + 1) * LX; ++i) {
      batch.seen_words[i] = world[i] & RATED_BITS;
      batch.seen_keys[i] = static_cast<std::uint8_t>(memo_key(batch.seen_words[i]));
    }
  }
}

// Worked out at the first rating of a batch: whether the short cuts hold,
// the land masses and which kept ratings still hold.  While the last batch's
// words (seen_words) are there to compare with, one look at every word tells
// all of that.  The land-mass labels depend on nothing but which tiles are
// land, so they stay right while no tile went from land to non-land or back;
// such a change (which may join or split land masses anywhere) makes them
// afresh and drops every kept rating.
bool batch_short_cuts() {
  if (!batch.prepared) {
    batch.prepared = true;
    rating_detail::quiet_zero = true;
    const bool comparable =
        batch.kept_capacity >= total_no_of_tiles && batch.kept_valid && batch.kept_lx == LX && batch.kept_ly == LY;
    grid_changes changes;
    if (comparable) {
      changes = compare_with_seen_words();
      batch.usable = !changes.reserved;
    } else {
      batch.usable = grid_allows_short_cuts();
    }
    if (!batch.usable) {
      batch.kept_valid = false;
    } else if (!comparable || changes.land_changed) {
      reserve_batch_memory();
      label_land_masses();
      forget_kept_ratings();
    } else if (changes.any_changed) {
      drop_stale_ratings();
    }
  }
  return batch.usable;
}

// Puts on the grid the bit 0x08 the last rating noted.
void apply_pending_bits() {
  if (batch.pending_bits == site_bits_state::unknown) return;
  const LocCode code = batch.pending_centre;
  const site_bits_state want = batch.pending_bits;
  batch.pending_bits = site_bits_state::unknown;
  clear_flags(SITE_BIT);
  if (want == site_bits_state::city_area) {
    tag_city_tiles(code, SITE_BIT);
  } else {
    world_flags[code] |= SITE_BIT;
    const std::uint32_t own = batch.mass_label[code];
    if (own != NO_MASS)
      for (LocCode i = 0; i < total_no_of_tiles; ++i)
        if (batch.mass_label[i] == own) world_flags[i] |= SITE_BIT;
  }
}

// The yields of `word` under kept switch set `set`, made when first asked for.
const yield_memo& memo_yield(int set, TileWord word) {
  yield_memo& m = batch.yields[set][memo_key(word)];
  if (!m.made) {
    tile_resources(word, &MEMO_SWITCHES[set], &m.yield);
    m.yield = capped_yield(m.yield, MEMO_SWITCHES[set]);
    m.made = 1;
  }
  return m;
}

// The city-area entries of an inside site (city_area_inside) that are its
// eight neighbours, in no particular order: there both lists are fixed
// offsets from the site.
constexpr int NEIGHBOUR_ENTRIES[8] = {3, 6, 7, 9, 10, 12, 13, 16};

// The yields of the twenty city-area tiles under the switch sets of one fill,
// one memo entry each (food, material, trade, and the made byte, in the bytes
// of a word, lowest first); an entry off the grid is 0.
static_assert(sizeof(yield_memo) == 4 && offsetof(yield_memo, yield) == 0 && offsetof(yield_memo, made) == 3,
              "a memo entry is the three yields and the made byte, one byte each");
using area_yields = std::uint32_t[20];

// The best-four order (larger food + material + trade, then larger food) as
// one number: the byte sum above the food byte, so that comparing two keys
// compares the sums and, where they are equal, the foods.  The food field
// must be exactly the width below the sum for that to hold.
constexpr unsigned FOOD_KEY_BITS = 8;
static_assert(std::numeric_limits<decltype(yield_triple::food)>::digits == FOOD_KEY_BITS,
              "the food byte must fill the low part of the best-four key exactly");
constexpr unsigned best_four_key(std::uint8_t sum, std::uint8_t food) { return (1u << FOOD_KEY_BITS) * sum + food; }

// Adds one entry's yields to a best-four sum, each byte wrapping.
inline void add_yield(yield_triple& sum, const yield_triple& y) {
  sum.food = static_cast<std::uint8_t>(sum.food + y.food);
  sum.material = static_cast<std::uint8_t>(sum.material + y.material);
  sum.trade = static_cast<std::uint8_t>(sum.trade + y.trade);
}

// The `count` largest values of padded[0..19], summed; padded[20..31] are 0.
// The values are below 128 (largest_kept_yield).  The sum of the `count`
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

inline yield_triple yield_of(std::uint32_t entry) {
  return {static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(entry >> 8), static_cast<std::uint8_t>(entry >> 16)};
}

// One yield (0 food, 1 material, 2 trade) of the twenty entries as a row of
// bytes, padded with zeros to 32, for the sums of the largest.
struct yield_row {
  alignas(16) std::uint8_t v[32];
};
inline void take_row(const area_yields& area, int which, yield_row& row) {
  const int shift = 8 * which;
#if defined(__SSE2__)
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  const __m128i zero = _mm_setzero_si128();
  __m128i part[5];
  for (int k = 0; k < 5; ++k)
    part[k] = _mm_and_si128(
        _mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(area + 4 * k)), _mm_cvtsi32_si128(shift)),
        low_byte);
  // Words of at most 255 narrow to bytes without saturating.
  const __m128i first = _mm_packus_epi16(_mm_packs_epi32(part[0], part[1]), _mm_packs_epi32(part[2], part[3]));
  const __m128i last = _mm_packus_epi16(_mm_packs_epi32(part[4], zero), zero);
  _mm_store_si128(reinterpret_cast<__m128i*>(row.v), first);
  _mm_store_si128(reinterpret_cast<__m128i*>(row.v + 16), last);
#else
  for (int i = 0; i < 20; ++i) row.v[i] = static_cast<std::uint8_t>(area[i] >> shift);
  for (int i = 20; i < 32; ++i) row.v[i] = 0;
#endif
}

// The sum of the `count` largest of one yield of the entries.
inline unsigned largest_of(const area_yields& area, int which, int count) {
  yield_row row;
  take_row(area, which, row);
  return sum_of_largest_padded(row.v, count);
}

// The best-four sums as sorting the yield table by idx_sort_max_sum gives
// them.  std::sort moves the entries by nothing but the outcomes of its
// comparisons, and while the byte sums are below 128 the comparator's order
// is the order of the best-four keys, so sorting the keys with their entry
// numbers by key puts the entries in the order the table's sort does.
yield_triple best_four_by_sort(const area_yields& area, const std::int16_t* key) {
  struct keyed {
    std::int16_t key;
    std::uint8_t entry;
  };
  std::array<keyed, 20> order;
  for (int i = 0; i < 20; ++i) order[i] = {key[i], static_cast<std::uint8_t>(i)};
  std::sort(order.begin(), order.end(), [](const keyed& a, const keyed& b) { return a.key > b.key; });
  yield_triple sum{0, 0, 0};
  for (int i = 0; i < 4; ++i) add_yield(sum, yield_of(area[order[i].entry]));
  return sum;
}

// The best-four sums of the entries (their yields and byte sums below 128,
// as fill_area leaves them).  The fourth largest best-four key (counting
// equal keys apart) is the smallest key that fewer than four keys lie
// above; the entries above it are taken, then as many entries at it as make
// four.  Entries at the same key have the same sum and food, so where their
// materials agree they are the same triple and it does not matter which of
// them the sort would have put first; where more of them are there than are
// taken and their materials differ, the sort's order is worked out
// (best_four_by_sort).
// Literal form: RatingBatch.SameAsTheLiteralRatingOnRandomGrids (tests/positions).
yield_triple best_four_of_area(const area_yields& area) {
  alignas(16) std::int16_t key[24];
  for (int i = 0; i < 20; ++i) {
    const yield_triple y = yield_of(area[i]);
    key[i] = static_cast<std::int16_t>(best_four_key(static_cast<std::uint8_t>(y.food + y.material + y.trade), y.food));
  }
  for (int i = 20; i < 24; ++i) key[i] = -1;  // below every key, above none
  int fourth;
#if defined(__SSE2__)
  {
    const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(key));
    const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(key + 8));
    const __m128i k2 = _mm_load_si128(reinterpret_cast<const __m128i*>(key + 16));
    // Lane i: minus the number of keys above key i.
    __m128i n0 = _mm_setzero_si128(), n1 = n0, n2 = n0;
    for (int j = 0; j < 20; ++j) {
      const __m128i kj = _mm_set1_epi16(key[j]);
      n0 = _mm_add_epi16(n0, _mm_cmpgt_epi16(kj, k0));
      n1 = _mm_add_epi16(n1, _mm_cmpgt_epi16(kj, k1));
      n2 = _mm_add_epi16(n2, _mm_cmpgt_epi16(kj, k2));
    }
    // The smallest key with fewer than four above (the padding has 20).
    const __m128i fewer = _mm_set1_epi16(-4);
    const __m128i none = _mm_set1_epi16(0x7FFF);
    auto pick = [&](__m128i k, __m128i n) {
      const __m128i in = _mm_cmpgt_epi16(n, fewer);
      return _mm_or_si128(_mm_and_si128(in, k), _mm_andnot_si128(in, none));
    };
    __m128i m = _mm_min_epi16(_mm_min_epi16(pick(k0, n0), pick(k1, n1)), pick(k2, n2));
    m = _mm_min_epi16(m, _mm_srli_si128(m, 8));
    m = _mm_min_epi16(m, _mm_srli_si128(m, 4));
    m = _mm_min_epi16(m, _mm_srli_si128(m, 2));
    fourth = static_cast<std::int16_t>(_mm_extract_epi16(m, 0));
  }
#else
  fourth = 0x7FFF;
  for (int i = 0; i < 20; ++i) {
    int above = 0;
    for (int j = 0; j < 20; ++j) above += key[j] > key[i];
    if (above < 4 && key[i] < fourth) fourth = key[i];
  }
#endif
  // The sums of the entries above and at the fourth key, food and trade in
  // the 16-bit halves of one word and material in another, so that twenty
  // of them add up without one field running into the next; the least and
  // the most material at the fourth key.  Without branches on the keys.
  std::uint32_t above_food_trade, above_material, tied_food_trade, tied_material;
  int above, tied;
  int least_material, most_material;
#if defined(__SSE2__)
  {
    const __m128i at = _mm_set1_epi16(static_cast<std::int16_t>(fourth));
    const __m128i food_trade = _mm_set1_epi32(0x00FF00FF), low_byte = _mm_set1_epi32(0xFF);
    __m128i af = _mm_setzero_si128(), am = af, tf = af, tm = af, counts = af;
    __m128i least = _mm_set1_epi16(0x7FFF), most = _mm_set1_epi16(-1);
    for (int k = 0; k < 3; ++k) {
      const __m128i kk = _mm_load_si128(reinterpret_cast<const __m128i*>(key + 8 * k));
      const __m128i is_above = _mm_cmpgt_epi16(kk, at), is_tied = _mm_cmpeq_epi16(kk, at);
      // Counts: above in the low, tied in the high bytes of the lanes.
      counts = _mm_add_epi16(counts, _mm_and_si128(is_above, _mm_set1_epi16(1)));
      counts = _mm_add_epi16(counts, _mm_and_si128(is_tied, _mm_set1_epi16(0x100)));
      for (int half = 0; half < 2 && 8 * k + 4 * half < 20; ++half) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(area + 8 * k + 4 * half));
        const __m128i a32 = half == 0 ? _mm_unpacklo_epi16(is_above, is_above) : _mm_unpackhi_epi16(is_above, is_above);
        const __m128i t32 = half == 0 ? _mm_unpacklo_epi16(is_tied, is_tied) : _mm_unpackhi_epi16(is_tied, is_tied);
        const __m128i ft = _mm_and_si128(e, food_trade);
        const __m128i m = _mm_and_si128(_mm_srli_epi32(e, 8), low_byte);
        af = _mm_add_epi32(af, _mm_and_si128(a32, ft));
        am = _mm_add_epi32(am, _mm_and_si128(a32, m));
        tf = _mm_add_epi32(tf, _mm_and_si128(t32, ft));
        tm = _mm_add_epi32(tm, _mm_and_si128(t32, m));
        const __m128i m2 = _mm_and_si128(t32, _mm_or_si128(m, _mm_slli_epi32(m, 16)));  // in both halves
        least = _mm_min_epi16(least, _mm_or_si128(m2, _mm_andnot_si128(t32, _mm_set1_epi16(0x7FFF))));
        most = _mm_max_epi16(most, _mm_or_si128(m2, _mm_andnot_si128(t32, _mm_set1_epi16(-1))));
      }
    }
    auto add_lanes = [](__m128i v) {
      v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
      v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
      return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    };
    above_food_trade = add_lanes(af);
    above_material = add_lanes(am);
    tied_food_trade = add_lanes(tf);
    tied_material = add_lanes(tm);
    counts = _mm_add_epi16(counts, _mm_srli_si128(counts, 8));
    counts = _mm_add_epi16(counts, _mm_srli_si128(counts, 4));
    counts = _mm_add_epi16(counts, _mm_srli_si128(counts, 2));
    const int both = _mm_extract_epi16(counts, 0);
    above = both & 0xFF;
    tied = both >> 8;
    // Each material stands in both halves of its 32-bit lane.
    least = _mm_min_epi16(least, _mm_srli_si128(least, 8));
    least = _mm_min_epi16(least, _mm_srli_si128(least, 4));
    most = _mm_max_epi16(most, _mm_srli_si128(most, 8));
    most = _mm_max_epi16(most, _mm_srli_si128(most, 4));
    least_material = static_cast<std::int16_t>(_mm_extract_epi16(least, 0));
    most_material = static_cast<std::int16_t>(_mm_extract_epi16(most, 0));
  }
#else
  above_food_trade = above_material = tied_food_trade = tied_material = 0;
  above = tied = 0;
  least_material = 0x7FFF;
  most_material = -1;
  for (int i = 0; i < 20; ++i) {
    const std::uint32_t ft = area[i] & 0x00FF00FFu, m = (area[i] >> 8) & 0xFFu;
    if (key[i] > fourth) {
      ++above;
      above_food_trade += ft;
      above_material += m;
    } else if (key[i] == fourth) {
      ++tied;
      tied_food_trade += ft;
      tied_material += m;
      least_material = std::min(least_material, static_cast<int>(m));
      most_material = std::max(most_material, static_cast<int>(m));
    }
  }
#endif
  auto narrow = [](std::uint32_t food_trade, std::uint32_t material) {
    return yield_triple{static_cast<std::uint8_t>(food_trade), static_cast<std::uint8_t>(material),
                        static_cast<std::uint8_t>(food_trade >> 16)};
  };
  yield_triple sum = narrow(above_food_trade, above_material);
  if (above + tied == 4) {  // every entry at the fourth key is taken
    add_yield(sum, narrow(tied_food_trade, tied_material));
    return sum;
  }
  if (least_material != most_material) return best_four_by_sort(area, key);
  // The entries at the fourth key are all the same triple: its food and
  // byte sum are in the key, its material is the one they share.
  const auto food = static_cast<std::uint8_t>(fourth), key_sum = static_cast<std::uint8_t>(fourth >> FOOD_KEY_BITS);
  const auto material = static_cast<std::uint8_t>(least_material);
  const yield_triple y{food, material, static_cast<std::uint8_t>(key_sum - food - material)};
  for (int i = above; i < 4; ++i) add_yield(sum, y);
  return sum;
}

// The city area of a site inside a batch: the memo keys and shore tests read
// from the keys kept with the seen words, the land mass from the labels, and
// the yields in a table of their own, not in the yield table.  An `edge`
// site's city area may reach off the grid or wrap round; the city area of
// any other lies inside the grid (city_area_inside) at fixed offsets.
template <bool edge>
class memo_area {
 public:
  explicit memo_area(LocCode code) : code_(code) {
    if (edge) {
      city_record city;
      set_city_tiles(code, &city);
      for (int i = 0; i < 20; ++i) {
        locs_[i] = city.loc[i];
        keys_[i] = on_grid(locs_[i]) ? batch.seen_keys[locs_[i]] : 0;
      }
    } else {
      const std::int32_t* deltas = city_offset_table((code / LX) & 1);
      for (int i = 0; i < 20; ++i) {
        locs_[i] = static_cast<LocCode>(static_cast<std::int32_t>(code) + deltas[i]);
        keys_[i] = batch.seen_keys[locs_[i]];
      }
    }
  }

  void fill_undeveloped() {
    fill(UNDEVELOPED, UNDEVELOPED, [](LocCode) { return false; });
  }
  // The land-mass claim, given back at once: only a held bit tells it.
  void fill_land_mass() {
    if (flags_in_use & SITE_BIT) claim_flags(SITE_BIT, WHO);
    const std::uint32_t own = batch.mass_label[code_];
    fill(DEVELOPED, DEVELOPED_REDUCED, [own](LocCode loc) { return own != NO_MASS && batch.mass_label[loc] == own; });
  }
  void fill_city_area() {
    fill(FREE_GOVERNMENT_SET, FREE_GOVERNMENT_SET, [](LocCode) { return true; });
  }
  void fill_harvest() {
    fill(HARVEST, HARVEST, [](LocCode) { return true; });
  }

  unsigned largest_food(int count) const { return largest_of(yields_, 0, count); }
  unsigned largest_material(int count) const { return largest_of(yields_, 1, count); }
  yield_triple best_four() const { return best_four_of_area(yields_); }

  bool water_next() const {
    if (edge) return count_neighborhood_tiles(code_, TTL_WATER) != 0;
    bool water = false;
    for (int i : NEIGHBOUR_ENTRIES) water |= terrain_of(keys_[i]) <= COAST;
    return water;
  }
  unsigned water_tiles() const {
    unsigned water = 0;
    for (int i = 0; i < 20; ++i) water += (!edge || on_grid(locs_[i])) && terrain_of(keys_[i]) <= COAST;
    return water;
  }

 private:
  // The yields of the tiles under kept set `full_set` where `full` holds,
  // `reduced_set` elsewhere.
  template <class Full>
  void fill(int full_set, int reduced_set, Full&& full) {
    for (int i = 0; i < 20; ++i) {
      if (edge && !on_grid(locs_[i])) {
        yields_[i] = 0;
        continue;
      }
      const int set = full(locs_[i]) ? full_set : reduced_set;
      const yield_memo* m = &batch.yields[set][keys_[i]];
      if (!m->made) m = &memo_yield(set, batch.seen_words[locs_[i]]);
      std::memcpy(&yields_[i], m, 4);
    }
  }

  LocCode code_;
  LocCode locs_[20];
  std::uint8_t keys_[20];
  area_yields yields_;
};

// The city area of the batch's last site once more, on the grid's yield
// table as the rating made alone fills and sorts it, with the land mass from
// the labels: bit 0x08 is put on the twenty tiles just for each fill, which
// reads no other tile, and their scratch bytes are then put back (in
// reverse, so a tile listed twice gets its own byte back).  The claims of
// the rating made alone are made and given back.
class table_area : public table_city_area {
 public:
  using table_city_area::table_city_area;

  void fill_land_mass() {
    claim_flags(SITE_BIT, WHO);
    const std::uint32_t own = batch.mass_label[code_];
    fill_with_site_bits([own](LocCode loc) { return own != NO_MASS && batch.mass_label[loc] == own; });
    release_flags(SITE_BIT, WHO);
  }
  void fill_city_area() {
    claim_flags(SITE_BIT, WHO);
    fill_with_site_bits([](LocCode) { return true; });
  }
  void fill_harvest() {
    fill_with_site_bits([](LocCode) { return true; });
    release_flags(SITE_BIT, WHO);
  }


 private:
  template <class Full>
  void fill_with_site_bits(Full&& full) {
    std::uint8_t saved[20];
    for (int i = 0; i < 20; ++i) {
      const LocCode loc = city_.loc[i];
      if (!on_grid(loc)) continue;
      saved[i] = world_flags[loc];
      if (full(loc))
        world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | SITE_BIT);
      else
        world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] & ~SITE_BIT);
    }
    fill_idx_table(&city_, &common_mod, 0, SITE_BIT);
    for (int i = 19; i >= 0; --i)
      if (on_grid(city_.loc[i])) world_flags[city_.loc[i]] = saved[i];
  }
};

}  // namespace

bool rating_batch_active() { return batch.depth > 0 && batch_short_cuts(); }

bool rating_batch_unprepared() { return batch.depth > 0 && !batch.prepared; }

// Literal form: RatingBatch.SameAsTheLiteralRatingOnRandomGrids (tests/positions).
std::uint16_t rate_kept(LocCode code) {
  const std::uint16_t cap = terrain_cap(world[code]);
  if (cap == 0) return 0;
  batch.last_rated = true;
  batch.last_site = code;
  kept_rating& k = batch.kept[code];
  if (!k.made) {
    rating_result r;
    if (city_area_inside(code)) {
      memo_area<false> area(code);
      r = rate_by_rule(code, cap, area);
    } else {
      memo_area<true> area(code);
      r = rate_by_rule(code, cap, area);
    }
    k = {true, r.step, r.rating, is_coast_city, total};
  } else if (k.step != rating_step::quiet) {
    // The claim replays: a kept rating stands for the claims its rating made
    // (the land mass, then the city area), each given back at once.  Only a
    // caller that holds bit 0x08 already is told apart by them: its first
    // claim ends the run, at the same claim as without a batch.
    if (flags_in_use & SITE_BIT) claim_flags(SITE_BIT, WHO);
    if (k.step == rating_step::city_area) {
      total = k.best_four;
      is_coast_city = k.coast;
    }
  }
  if (k.step == rating_step::land_mass) {
    batch.pending_bits = site_bits_state::land_mass;
    batch.pending_centre = code;
  } else if (k.step == rating_step::city_area) {
    batch.pending_bits = site_bits_state::city_area;
    batch.pending_centre = code;
  }
  return k.rating;
}

bool rating_detail::quiet_zero = true;

// Rates `code` as a first-city site; 0 means unusable.  Terrain no first
// city may stand on rates 0 at once either way, touching nothing, once a
// batch has made its preparations.
std::uint16_t rating_detail::rate_site(LocCode code) {
  if (terrain_cap(world[code]) == 0 && !rating_batch_unprepared()) return 0;
  if (rating_batch_active()) return rate_kept(code);
  return rate_alone(code);
}

void open_rating_batch() {
  if (batch.depth++ == 0) {
    batch.prepared = false;
    rating_detail::quiet_zero = false;
    batch.pending_bits = site_bits_state::unknown;
    batch.last_rated = false;
  }
}

// The last rating is made once more on the yield table, so that the table
// and the switches are left as the batch's last rating left them; then the
// bit 0x08 the ratings noted goes on the grid.
void close_rating_batch() {
  if (batch.depth == 0 || --batch.depth != 0) return;
  rating_detail::quiet_zero = true;
  if (batch.prepared && batch.usable) {
    if (batch.last_rated) {
      table_area area(batch.last_site);
      rate_by_rule(batch.last_site, terrain_cap(world[batch.last_site]), area);
    }
    apply_pending_bits();
  }
  batch.prepared = false;
}

}  // namespace landloom
