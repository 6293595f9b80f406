// Why a site rates 0.  The rating stops early at three tests and ends at 0
// after the last step when an inland site's water costs all its score.  The
// rating itself says which: a site that got to the shore test leaves
// is_coast_city set, so one that did not stopped at the food or the
// material test, and the first food test (cheap: one yield table) tells
// those two apart.
#include "positions/rating_reason.h"

#include "positions/rating.h"
#include "positions/rating_rule.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {

namespace {

// Neither truth value: is_coast_city before a rating that may not set it.
constexpr std::uint8_t NOT_REACHED = 0x5A;

static_assert(FIRST_FOOD_REFUSED == rating_rule::STARVING_FOOD, "the first food test's threshold is the rating's");

}  // namespace

site_verdict judge_site(LocCode code) {
  site_verdict verdict;
  if (!site_terrain_is_rated(world[code])) {
    verdict.why = unusable_site::site_terrain;
    return verdict;
  }
  is_coast_city = NOT_REACHED;
  if (rate_1st_pos(code) != 0) return verdict;
  if (is_coast_city != NOT_REACHED) {
    verdict.why = unusable_site::water_out_of_reach;
    verdict.water_tiles = count_city_tiles(code, TTL_WATER);
    return verdict;
  }
  city_record city;
  set_city_tiles(code, &city);
  common_mod = rating_rule::UNDEVELOPED_SWITCHES;
  yield_triple* centre = central_tile_resources(world[code], 1);
  if (centre->food > rating_rule::CENTRE_FOOD_MOST) centre->food = rating_rule::CENTRE_FOOD_MOST;
  fill_idx_table(&city, &common_mod, 0, 0);
  verdict.food = centre->food + rating_rule::table_city_area::largest_food(rating_rule::FOOD_TILES);
  verdict.why = verdict.food <= FIRST_FOOD_REFUSED ? unusable_site::little_food : unusable_site::no_material;
  return verdict;
}

}  // namespace landloom
