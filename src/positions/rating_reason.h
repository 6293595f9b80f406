// Why a tile is unusable as the site of a player's first city: which test of
// the rating (positions/rating.h) gives it 0, with that test's numbers, so
// that a map's viewer can say it.
#pragma once
#include <cstdint>

#include "world/world.h"

namespace landloom {

enum class unusable_site : std::uint8_t {
  usable,              // the rating is above 0
  site_terrain,        // no first city may stand on the site's terrain
  little_food,         // food: the centre and the best three tiles of undeveloped land
  no_material,         // material: none at the centre and the best three tiles of developed land
  water_out_of_reach,  // an inland site: the water of its city area costs all it scored
};

// The first food test wants more food than this.
inline constexpr unsigned FIRST_FOOD_REFUSED = 7;

struct site_verdict {
  unusable_site why = unusable_site::usable;
  unsigned food = 0;         // little_food, no_material: the food total of the first food test
  unsigned water_tiles = 0;  // water_out_of_reach: the water tiles of the city area
};

// The rating of `code` made once more outside a rating batch (with the
// rating's side effects), and why it is 0.
site_verdict judge_site(LocCode code);

}  // namespace landloom
