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
LocCode best_starting_pos();
LocCode best_starting_pos_simple(std::uint8_t mask, std::uint8_t value, std::uint8_t city_bit,
                                 std::uint8_t radius_bit, std::uint16_t radius);

}  // namespace landloom
