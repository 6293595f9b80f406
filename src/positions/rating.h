// Rating of a tile as the site of a player's first city (0 = unusable).
#pragma once
#include <cstdint>
#include "world/world.h"

namespace landloom {

std::uint16_t rate_1st_pos(LocCode code);

}  // namespace landloom
