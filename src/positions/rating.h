// Rating of a tile as the site of a player's first city (0 = unusable).
#pragma once
#include <cstdint>
#include "positions/yields.h"
#include "world/world.h"

namespace landloom {

// Running sums of the best-four-tiles step of the last rating that got there.
extern yield_triple total;
// True when the last site that got to the shore test has water among its
// eight neighbours.
extern std::uint8_t is_coast_city;

// Rates `code` as a first-city site.  Uses scratch bit 0x08 (claimed and
// released twice); the caller must not hold it.  The tile words are not
// changed.
std::uint16_t rate_1st_pos(LocCode code);

// A rating batch: while one is open no tile word may change and nothing but
// rate_1st_pos may write scratch bit 0x08, so the land masses that the
// rating needs are worked out once for the whole grid instead of being
// flooded again for every site, and bit 0x08 is cleared where the previous
// rating left it instead of over the whole grid.  Ratings, `total`,
// `is_coast_city` and the scratch bits each rating leaves behind are the same
// as without a batch.  Batches nest; the outermost close ends the batch.
void open_rating_batch();
void close_rating_batch();

}  // namespace landloom
