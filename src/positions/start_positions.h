// Starting positions: the start tables and the three placement procedures.
#pragma once
#include <array>
#include <cstdint>
#include "world/world.h"

namespace landloom {

// Tile bit per start slot (slot 0 HUMAN_START, 1..comp_opponents COMPUTER_START).
extern std::array<std::uint32_t, 16> start_pos_mask;
// Location codes of the positions placed by add_starting_positions (slots 1..).
extern std::array<LocCode, 16> start_pos_idx;

struct start_pos_params {
  std::uint8_t min_rating{};
  std::uint8_t no_of_pos{};
  std::uint8_t city_flag{};
  std::uint16_t city_dist{};
  std::uint8_t dist_flag{};
  std::uint8_t spare1{};  // filled by some map types, read by nobody
  std::uint8_t spare2{};
  std::uint8_t human_last{};
  std::uint8_t no_added{};
};

void add_starting_positions(start_pos_params* params);

// How much of a rating a search compares: all of it, or only its low byte
// (a rating of 256 or more then counts as the remainder), as some searches
// always have; which sites a seed picks depends on it.
enum class rating_width { full, low_byte };

struct rated_site {
  LocCode tile;
  std::uint16_t rating;  // as compared: the low byte only for rating_width::low_byte
};

// The best-rated site among the tiles whose scratch byte AND mask equals
// value, rated in one rating batch: the first tile in location order with
// the highest rating, tile 0 with rating 0 when none rates above 0.
rated_site best_rated_site(std::uint8_t mask, std::uint8_t value, rating_width width);
LocCode best_starting_pos();
LocCode best_starting_pos_simple(std::uint8_t mask, std::uint8_t value, std::uint8_t city_bit,
                                 std::uint8_t radius_bit, std::uint16_t radius);

}  // namespace landloom
