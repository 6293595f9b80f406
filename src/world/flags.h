// Scratch flags: the claiming discipline around flags_in_use, and the tag,
// flood-fill and count operations over world_flags.
#pragma once
#include <cstdint>
#include "world/world.h"

namespace landloom {

extern std::uint8_t flags_in_use;

// Every scratch bit at once.
inline constexpr std::uint8_t ALL_FLAGS = 0xFF;
// The bit tag_whole_land spreads over connected land.
inline constexpr std::uint8_t LAND_FLOOD_BIT = 0x10;

// Claims `bits` for the procedure `who`; a bit already owned logs
// "%s: flags already in use: 0x%02x\n" and aborts through landloom_exit.
void claim_flags(std::uint8_t bits, const char* who);
// Releases `bits`; a bit no longer owned logs "%s: flags already free??:
// 0x%02x\n" and aborts.  The bits stay on the tiles.
void release_flags(std::uint8_t bits, const char* who);

void clear_flags(std::uint8_t mask);
std::uint32_t tag_on_flag_pattern_match(std::uint8_t mask, std::uint8_t value, std::uint8_t tag_mask, std::uint8_t untag_mask);
void tag_inside_radius(LocCode centre, Distance radius, std::uint8_t tag);
void untag_inside_radius(LocCode centre, Distance radius, std::uint8_t tag);
void tag_city_tiles(LocCode centre, std::uint8_t tag);
void tag_neighborhood_tiles(LocCode centre, std::uint8_t tag);
void tag_adjacent_tiles(LocCode centre, std::uint8_t tag);
std::uint8_t count_adjacent_tiles(LocCode centre, TtlMask mask);
std::uint8_t count_neighborhood_tiles(LocCode centre, TtlMask mask);
std::uint8_t count_city_tiles(LocCode centre, TtlMask mask);
void tag_whole_land();
void tag_whole_ocean(std::uint8_t tag);
void tag_whole_TTL(TtlMask mask, std::uint8_t tag);
void tag_whole_coast_water(std::uint8_t seed_mask, std::uint8_t tag);
std::uint32_t tag_whole_area(std::uint8_t area_mask, std::uint8_t area_value, TtlMask mask, std::uint8_t tag_mask, std::uint8_t untag_mask);

}  // namespace landloom
