// Starting positions: placing a number of spaced-out starts on the best-rated
// tiles, the best site of a marked region away from lone coastal spots, and
// the best site among tiles matching a flag pattern.
#include "positions/start_positions.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "config/keys.h"
#include "positions/rating.h"
#include "support/memory.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {

std::array<std::uint32_t, 16> start_pos_mask{};
std::array<LocCode, 16> start_pos_idx{};

namespace {

// Region tiles, coastal water and the lone-land bookkeeping of
// best_starting_pos.
constexpr std::uint8_t REGION_BIT = 0x10;
constexpr std::uint8_t COAST_WATER_BIT = 0x20;
constexpr std::uint8_t LONE_COUNT_BITS = 0x07;
constexpr std::uint8_t BONUS1_BIT = 0x40;  // later: city area of a lone-land site
constexpr std::uint8_t BONUS2_BIT = 0x80;  // later: neighbour of a lone-land site
constexpr std::uint8_t BEST_POS_BITS = 0xE7;
constexpr const char* BEST_POS = "best_starting_pos";

// The first tile in location order with the highest rating among those that
// `usable` admits; the best rating and index start at 0.
template <class Usable>
LocCode first_best(const std::uint8_t* ratings, std::uint8_t* best_rating, Usable&& usable) {
  LocCode best_index = 0;
  *best_rating = 0;
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    if (usable(i) && ratings[i] > *best_rating) {
      *best_rating = ratings[i];
      best_index = i;
    }
  }
  return best_index;
}

inline std::uint8_t lone_count(LocCode code) { return world_flags[code] & LONE_COUNT_BITS; }

// Score of a lone-land tile: how many coastal spots depend on it and what
// bonus they hold.
unsigned lone_score(LocCode code) {
  unsigned score = 5u * lone_count(code);
  if (world_flags[code] & BONUS1_BIT) score += 8;
  if (world_flags[code] & BONUS2_BIT) score += 10;
  return score;
}

inline void clear_lone_land(LocCode code) {
  world_flags[code] &= static_cast<std::uint8_t>(~(LONE_COUNT_BITS | BONUS1_BIT | BONUS2_BIT));
}

// Land of the kinds a coastal spot's lone land may be.
bool counts_as_lone_land(TileWord word) {
  switch (terrain_of(word)) {
    case GRASSLAND:
    case DESERT:
    case PRAIRIE:
    case TUNDRA:
    case TERRAIN_7:
    case FOREST:
    case HILLS: return true;
    case 8:
    case 12:
    case 13:
      std::fprintf(stderr, "best_starting_pos: unexp. tile type %08lx\n", static_cast<unsigned long>(word));
      std::fprintf(log_fp, "best_starting_pos: unexp. tile type %08lx\n", static_cast<unsigned long>(word));
      landloom_exit();
    default: return false;
  }
}

// A coastal water tile whose city area holds exactly one tile of usable land
// names that tile as its lone land: one more in its count (saturating at 7,
// the three bits hold no more) and the water's bonus bits.  A tile named for
// the first time goes into `named`.
void count_lone_land(LocCode water, std::vector<LocCode>& named) {
  city_record city;
  set_city_tiles(water, &city);
  int counted = 0;
  LocCode lone = 0;
  for (int i = 0; i < 20; ++i) {
    if (counts_as_lone_land(city.tile[i])) {
      ++counted;
      lone = city.loc[i];
    }
  }
  if (counted != 1) return;
  if (lone_count(lone) == 0) named.push_back(lone);
  if (lone_count(lone) < 7) ++world_flags[lone];
  if (world[water] & BONUS_RESOURCE_1) world_flags[lone] |= BONUS1_BIT;
  if (world[water] & BONUS_RESOURCE_2) world_flags[lone] |= BONUS2_BIT;
}

// Of two neighbouring lone-land tiles only the better scored one stays; the
// tile keeps its own score for all eight comparisons.  The tiles are taken
// in location order; `named` holds every lone-land tile in that order (the
// loop only takes counts away, so no other tile can have one).
void remove_city_clusters(const std::vector<LocCode>& named) {
  for (LocCode t : named) {
    if (lone_count(t) == 0) continue;
    unsigned s = lone_score(t);
    for_each_neighbour(t, [&](LocCode nb, TileWord) {
      if (lone_count(nb) == 0) return;
      if (lone_score(nb) > s) {
        clear_lone_land(t);
      } else {
        clear_lone_land(nb);
      }
    });
  }
}

// Lone-land sites get 0x40 on themselves and their city area and 0x80 on
// their eight neighbours (not on the site itself); `named` holds them all,
// in location order.
void tag_city_vicinity(const std::vector<LocCode>& named) {
  for (LocCode t : named) {
    if (lone_count(t) == 0) continue;
    tag_city_tiles(t, BONUS1_BIT);
    for_each_neighbour(t, [](LocCode nb, TileWord) { world_flags[nb] |= BONUS2_BIT; });
    world_flags[t] &= static_cast<std::uint8_t>(~BONUS2_BIT);
  }
}

}  // namespace

// Places params->no_of_pos starts one after another on the best-rated tiles
// not closed by dist_flag, closing the tiles around each start; ratings are
// computed once up front.  Fails the run when it cannot place them all.
void add_starting_positions(start_pos_params* params) {
  log_with_timestamp("Entry add_starting_positions");
  params->no_added = 0;
  clear_flags(params->city_flag);
  std::fprintf(log_fp, "add_starting_positions: params->city_dist = %u\n", static_cast<unsigned>(params->city_dist));
  std::fprintf(log_fp, "add_starting_positions: params->min_rating = %u\n", static_cast<unsigned>(params->min_rating));

  // Never given back: the run ends soon after.
  auto* ratings = static_cast<std::uint8_t*>(falloc(total_no_of_tiles));
  open_rating_batch();
  for (LocCode i = 0; i < total_no_of_tiles; ++i)
    ratings[i] = (world_flags[i] & params->dist_flag) ? 0 : static_cast<std::uint8_t>(rate_1st_pos(i));
  close_rating_batch();
  log_with_timestamp("all ratings done");

  const std::uint8_t dist_flag = params->dist_flag;
  const auto radius = static_cast<Distance>(params->city_dist - 50);
  for (unsigned i = 1; i <= params->no_of_pos; ++i) {
    std::uint8_t best_rating;
    LocCode best = first_best(ratings, &best_rating, [&](LocCode t) { return (world_flags[t] & dist_flag) == 0; });
    std::fprintf(log_fp, "add_starting_positions: best_rating = %u\n", static_cast<unsigned>(best_rating));
    std::fprintf(log_fp, "add_starting_positions: best_index = %lu\n", static_cast<unsigned long>(best));
    if (best_rating < params->min_rating) {
      std::fprintf(log_fp, "add_starting_positions: could place only %u starting positions\n", i - 1);
      std::printf("add_starting_positions: could place only %u starting positions\n", i - 1);
      landloom_exit();
    }
    world[best] |= (params->human_last && i == params->no_of_pos) ? HUMAN_START : COMPUTER_START;
    // The table has slots 1 to 15; a larger request still places its tiles.
    if (i < start_pos_idx.size()) start_pos_idx[i] = best;
    tag_city_tiles(best, params->city_flag);
    tag_inside_radius(best, radius, dist_flag);
    params->no_added = static_cast<std::uint8_t>(params->no_added + 1);
  }
  log_with_timestamp("Exit add_starting_positions");
}

// Best-rated tile of the region marked with 0x10, keeping off the eight
// neighbours of the land tiles that coastal water depends on alone (the game
// would like a city there).  Fails the run when no region tile rates above 0.
// Literal form: StartSearches.SameAsTheLiteralSearchesOnRandomGrids (tests/positions).
LocCode best_starting_pos() {
  claim_flags(BEST_POS_BITS, BEST_POS);
  clear_flags(BEST_POS_BITS);
  tag_whole_coast_water(REGION_BIT, COAST_WATER_BIT);
  // The tiles that coastal water names as lone land, in location order,
  // for the two steps below, which look at no other tile.
  std::vector<LocCode> named;
  for (LocCode w = 0; w < total_no_of_tiles; ++w)
    if (world_flags[w] & COAST_WATER_BIT) count_lone_land(w, named);
  std::sort(named.begin(), named.end());

  remove_city_clusters(named);
  release_flags(BONUS1_BIT | BONUS2_BIT, BEST_POS);
  std::fprintf(log_fp, "city clusters removed\n");

  claim_flags(BONUS1_BIT | BONUS2_BIT, BEST_POS);
  clear_flags(BONUS1_BIT | BONUS2_BIT);
  tag_city_vicinity(named);
  release_flags(LONE_COUNT_BITS | COAST_WATER_BIT, BEST_POS);
  std::fprintf(log_fp, "city vicinity tagged\n");

  std::uint16_t best_rating = 0;
  LocCode best = 0;
  open_rating_batch();
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if ((world_flags[t] & REGION_BIT) == 0 || (world_flags[t] & BONUS2_BIT) != 0) continue;
    std::uint16_t rating = rate_1st_pos(t);
    if (rating > best_rating) {
      best_rating = rating;
      best = t;
    }
  }
  close_rating_batch();
  if (best_rating == 0) {
    std::fprintf(stderr, "best_starting_pos: best_rating = 0\n");
    std::fprintf(log_fp, "best_starting_pos: best_rating = 0\n");
    landloom_exit();
  }
  std::fprintf(log_fp, "best_starting_pos: best_rating = %u\n", static_cast<unsigned>(best_rating));
  release_flags(BONUS1_BIT | BONUS2_BIT, BEST_POS);
  return best;
}

rated_site best_rated_site(std::uint8_t mask, std::uint8_t value, rating_width width) {
  const std::uint16_t kept = width == rating_width::low_byte ? 0xFF : 0xFFFF;
  rated_site best{0, 0};
  open_rating_batch();
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    if ((world_flags[i] & mask) != value) continue;
    const auto rating = static_cast<std::uint16_t>(rate_1st_pos(i) & kept);
    if (rating > best.rating) best = {i, rating};
  }
  close_rating_batch();
  return best;
}

// Best-rated tile among those whose scratch byte AND mask equals value, if it
// reaches startpos_min_rating; then its city area gets city_bit and every
// tile within `radius` gets radius_bit.  0xFFFFFFFF when none qualifies.
// Literal form: StartSearches.SameAsTheLiteralSearchesOnRandomGrids (tests/positions).
LocCode best_starting_pos_simple(std::uint8_t mask, std::uint8_t value, std::uint8_t city_bit,
                                 std::uint8_t radius_bit, std::uint16_t radius) {
  // The ratings are compared as bytes.  The table the ratings once went
  // into is still taken and given back, so that an out-of-memory report
  // counts the chunks it always did.
  ffree(falloc(total_no_of_tiles));
  const rated_site site = best_rated_site(mask, value, rating_width::low_byte);
  const LocCode best = site.tile;
  std::fprintf(log_fp, "best_starting_pos_simple: best_rating = %u\n", static_cast<unsigned>(site.rating));
  std::fprintf(log_fp, "best_starting_pos_simple: best_index = %lu\n", static_cast<unsigned long>(best));
  if (site.rating < startpos_min_rating) return 0xFFFFFFFF;
  tag_city_tiles(best, city_bit);
  tag_inside_radius(best, radius, radius_bit);
  return best;
}

}  // namespace landloom
