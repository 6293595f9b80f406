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

// The terrain codes a first city may stand on (grassland, prairie, tundra,
// hills), one bit each; every other site rates 0.
inline constexpr std::uint16_t SITE_TERRAINS = (1u << GRASSLAND) | (1u << PRAIRIE) | (1u << TUNDRA) | (1u << HILLS);

namespace rating_detail {
// True unless a rating batch is open and has not yet made its preparations
// (its first rating makes them, whatever the site): a site of another
// terrain then rates 0 at once, touching nothing.
extern bool quiet_zero;
std::uint16_t rate_site(LocCode code);
}  // namespace rating_detail

// Rates `code` as a first-city site.  Uses scratch bit 0x08 (claimed and
// released twice); the caller must not hold it.  The tile words are not
// changed.  The searches ask for every tile, so the answer for terrain no
// first city may stand on is given here, in the caller's loop.
inline std::uint16_t rate_1st_pos(LocCode code) {
  if (rating_detail::quiet_zero && ((SITE_TERRAINS >> terrain_of(world[code])) & 1) == 0) return 0;
  return rating_detail::rate_site(code);
}

// Whether a site of this tile word's terrain gets a rating from its city
// area; every other site rates 0 without a tile of its city area being read.
bool site_terrain_is_rated(TileWord word);

// A rating batch: while one is open no tile word may change and nothing but
// rate_1st_pos may read or write scratch bit 0x08, so the land masses that
// the rating needs are worked out once for the whole grid instead of being
// flooded again for every site, and bit 0x08 is put on the grid once, when
// the outermost batch closes, as the batch's last rating would have left it.
// Ratings are kept from batch to batch and made again only for sites whose
// city-area words (or the land masses) changed in between.  Ratings, `total`
// and `is_coast_city` after each call, and the scratch bits, the yield table
// and `common_mod` after the close, are the same as without a batch.
// Batches nest; the outermost close ends the batch (positions/rating_batch.cpp).
void open_rating_batch();
void close_rating_batch();

}  // namespace landloom
