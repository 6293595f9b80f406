// Loading the tile words of a map read from a file into the world grid, so
// that the generator's own routines (distances, city areas, site ratings) can
// be run on a finished map.
#pragma once
#include <cstdint>

namespace landloom {

// Makes the world grid a fresh grid of width x height holding `words`
// (location-code order, the words as a map file stores them); scratch flags
// cleared.  The four bits every map-file word carries (27-30) are taken off
// again, except in the all-ones word of an unassigned tile, so the grid holds
// what the generator held when it wrote the file.  The grid may hold at most
// the 9600 tiles of the largest map size; a larger one ends the process
// (status 43).
void load_grid_words(std::uint32_t width, std::uint32_t height, const std::uint32_t* words);

}  // namespace landloom
