// Loading a grid read from a map file into the world grid, so that the
// companion programs can run the generator's own routines (yields, site
// ratings) on a finished map.
#pragma once
#include <cstdint>

namespace landloom {

// Makes the world grid a fresh grid of width x height holding `words` (location-code order, the
// words as a map file stores them); scratch flags cleared.
void load_grid_words(std::uint32_t width, std::uint32_t height, const std::uint32_t* words);

}  // namespace landloom
