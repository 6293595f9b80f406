// The ten map types: one generation procedure each.  Each returns only with a
// finished map in the grid, or ends the run itself.
#pragma once
#include <cstdint>

namespace landloom {

void scenario_nav_required();
void scenario_hard_fight();
void scenario_micronesia();
void scenario_mountains();
void scenario_desert();
void scenario_arctic();
void scenario_big_river();
void scenario_great_plains();
void scenario_volcano_islands();
void scenario_fjords();

// Helpers of the map types that tests exercise on hand-made grids.
// Rings the land mass containing `code` with one row of MOUNTAINS on its
// water neighbours (Hard_fight).
void mountain_coast(std::uint32_t code);
// Arctic: the tile word of one MHT patch tile (MOUNTAINS, HILLS or TUNDRA).
std::uint32_t return_MHT(std::uint32_t code);
// Arctic: places `northern_harbors` harbour cities next to ocean tiles that
// carry `ocean_bit`, scanning from the north.
void set_northern_harbors(std::uint8_t ocean_bit);
// Arctic: writes `word` on the best-rated land neighbour of the ocean tile
// `code` and returns it, or 0xFFFFFFFF when no neighbour rates above 0.
std::uint32_t set_harbor_city(std::uint32_t code, std::uint32_t word);

// Mountains: the whole word of `code` becomes GLACIER and its bare-rock
// adjacent tiles get mountains_bits::GLACIER_FRONTIER (candidates for glacier
// growth).
void add_glacier_tile(std::uint32_t code);
// The_big_river: grows one side's land mass by one tile; returns 0xFF when
// that side has no frontier tile left, 0 after adding one.
std::uint8_t big_river_add_one_tile(std::uint8_t grow_bit, std::uint8_t own_bit, std::uint8_t other_bit,
                                    std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra);

class growth_zones;
// The same step with the candidates of both sides kept in `zones`, this side
// being mass `side` there with the pattern (grow bit OR own bit, grow bit).
std::uint8_t big_river_add_one_tile(growth_zones& zones, unsigned side, std::uint8_t grow_bit, std::uint8_t own_bit,
                                    std::uint8_t other_bit, std::uint32_t desert, std::uint32_t prairie,
                                    std::uint32_t tundra);
// Great_Plains: grows continent `continent` (0 to 3) by one tile; `zones`
// holds the four continents' candidates, continent i with the pattern
// (bit i plus bit i + 4, bit i).  Returns 0xff when it has no candidate left,
// 0 after adding one.
std::uint8_t great_plains_add_one_tile(growth_zones& zones, unsigned continent);
// Great_Plains: the MOUNTAINS belts along both poles (mountain_stripe and
// mountain_stripe_uncond rows).
void great_plains_polar_mountains();

}  // namespace landloom
