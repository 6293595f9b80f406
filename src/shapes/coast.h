// Coast finishing: lone land tiles back to OCEAN, water near land to COAST.
#pragma once

namespace landloom {

void eliminate_one_tile_islands();
void set_ocean_and_coast();

}  // namespace landloom
