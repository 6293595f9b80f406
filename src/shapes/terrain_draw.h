// The two random choices every builder makes: which tile to work on next
// (uniformly among tiles matching a scratch-flag pattern) and which terrain a
// new land tile gets (weighted by the terrain around it).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "world/world.h"

namespace landloom {

// Weights per drawable terrain, slot order OCEAN, GRASSLAND, DESERT, PRAIRIE,
// TUNDRA, GLACIER, TERRAIN_7, FOREST, HILLS, MOUNTAINS.  draw_tile turns them
// into cumulative thresholds in place.
using terrain_weights = std::array<std::uint32_t, 10>;

std::uint32_t draw_tile(terrain_weights* weights);
std::uint32_t draw_island_tile(LocCode code, std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra);
// A tile with (world_flags & mask) == value, uniformly; NO_TILE (no draw) when
// none matches.
LocCode draw_on_flag_pattern_match(std::uint8_t mask, std::uint8_t value);

// (Kept counts for builders that change few scratch bytes between picks:
// shapes/pattern_sets.h.)

// The two halves of draw_tile, visible for tests: weights into cumulative
// thresholds in place, and the terrain a given draw (0-32767) selects.
void weights_to_thresholds(terrain_weights* weights);
std::uint32_t terrain_for_draw(const terrain_weights& thresholds, std::uint16_t draw);
// terrain_for_draw for thresholds that never fall from slot to slot (those of
// weights_to_thresholds), without a branch per slot.
std::uint32_t terrain_for_rising_draw(const terrain_weights& thresholds, std::uint16_t draw);

// The weights draw_island_tile would draw from at `code` (no draw made).
terrain_weights island_tile_weights(LocCode code, std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra);

}  // namespace landloom
