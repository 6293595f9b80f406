// Special resources near start positions and the bonus-resource pattern.
#pragma once
#include <array>
#include <cstdint>
#include "world/world.h"

namespace landloom {

extern const std::array<std::uint32_t, 12> special_resource_tab;

void set_special_resource(LocCode centre, std::uint32_t value);
void set_bonus_resources();

}  // namespace landloom
