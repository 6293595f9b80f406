// The steps of a first-city rating, shared by the rating itself
// (positions/rating.cpp) and the rating batches that keep ratings from one
// search to the next (positions/rating_batch.cpp).  Not for use outside
// positions: map types call rate_1st_pos and the batch functions only.
#pragma once
#include <cstdint>

#include "positions/yields.h"
#include "world/world.h"

namespace landloom::rating_steps {

// The scratch bit a rating claims (twice) for the land mass and the city area.
inline constexpr std::uint8_t SITE_BIT = 0x08;
inline constexpr const char* WHO = "rate_1st_pos";

// The cap a site's own terrain sets on its rating, by terrain code; 0 where no
// first city may stand.  Grassland and prairie are open, tundra and hills
// hold a small town at most.
inline constexpr std::uint16_t TERRAIN_CAP[16] = {
    0,    // OCEAN
    0,    // COAST
    999,  // GRASSLAND
    0,    // DESERT
    999,  // PRAIRIE
    10,   // TUNDRA
    0,    // GLACIER
    0,    // TERRAIN_7
    0,    // 8, reserved
    0,    // FOREST
    10,   // HILLS
    0,    // MOUNTAINS
    0, 0, 0, 0,  // 12 to 15
};
inline std::uint16_t terrain_cap(TileWord word) { return TERRAIN_CAP[terrain_of(word)]; }

// Food of the centre and of the best `count` tiles (by sorting idx_table).
unsigned food_total(const yield_triple* centre, int count);
// Material of the centre and of the best three material tiles (by sorting).
unsigned material_total(const yield_triple* centre);
// The best four tiles by food + material + trade, then food, summed (by
// sorting).
yield_triple best_four_total();

// The same three sums without sorting idx_table; each falls back to its
// sorting form where the two could differ.
unsigned fast_food_total(const yield_triple* centre, int count);
unsigned fast_material_total(const yield_triple* centre);
yield_triple fast_best_four_total();

// Second food test: adds to the score and lowers the cap by the four-tile
// food of developed land; a food outside 8 to 12 ends the run.
void score_food(unsigned food, std::uint16_t& score, std::uint16_t& cap);
// Adds to the score and lowers the cap by the material of the centre and the
// best three tiles; false when there is no material at all.
bool score_material(unsigned material, std::uint16_t& score, std::uint16_t& cap);
// The score less 5 per water tile of the city area for an inland city (never
// below 0); a coastal city reaches its water.
std::uint16_t shore_penalty(LocCode code, std::uint16_t score);

// The switch sets of the rating's tests, put into common_mod: undeveloped
// land under government 2, then developed land, then the full harvest.
void reset_common_mod();
void set_developed_switches();
void set_harvest_switches();

// The start of every rating: the first test's switches, the city area of
// `code` into `city`, and the centre's yields (food at most 3).
yield_triple* start_rating(LocCode code, city_record* city);

// The rating as first written, outside a batch: the land mass is flooded and
// the city area marked on the grid itself.
std::uint16_t rate_alone(LocCode code);

}  // namespace landloom::rating_steps

namespace landloom {

// True while a rating batch is open and its short cuts hold for the grid
// (positions/rating_batch.cpp); rate_1st_pos then takes rate_kept.
bool rating_batch_active();
// The kept or new rating of `code` inside the open batch, with the claims,
// globals and scratch bits rate_alone would leave.
std::uint16_t rate_kept(LocCode code);

}  // namespace landloom
