// Why a site rates 0.  The rating stops early at three tests and ends at 0
// after the last step when an inland site's water costs all its score.  The
// rating itself says which: a site that got to the shore test leaves
// is_coast_city set, so one that did not stopped at the food or the
// material test, and the first food test (cheap: one yield table) tells
// those two apart.
#include "positions/rating_reason.h"

#include "positions/rating.h"
#include "positions/rating_steps.h"
#include "world/geometry.h"

namespace landloom {

namespace {

// Neither truth value: is_coast_city before a rating that may not set it.
constexpr std::uint8_t NOT_REACHED = 0x5A;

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
  const yield_triple* centre = rating_steps::start_rating(code, &city);
  fill_idx_table(&city, &common_mod, 0, 0);
  verdict.food = rating_steps::food_total(centre, 3);
  verdict.why = verdict.food <= FIRST_FOOD_REFUSED ? unusable_site::little_food : unusable_site::no_material;
  return verdict;
}

}  // namespace landloom
