// Internals of the river builder that its tests reach directly: the per-tile
// elevation, water and erosion arrays, the steps of the flow model and the
// river queue of the drawing.  Map types use rivers.h only.
#pragma once
#include <array>
#include <cstdint>
#include "rivers/rivers.h"
#include "world/world.h"

namespace landloom {

// Scratch bits of add_rivers.
inline constexpr std::uint8_t RIVER_FLOW_MARK = 0x01;  // moving water exceeded visibility here
inline constexpr std::uint8_t WORK_MARK = 0x10;        // water / flowable / head, by step
inline constexpr std::uint8_t CLOSED_MARKS = 0xC0;     // set on tiles closed beside a river
inline constexpr std::uint8_t CLOSED_TEST = 0x80;      // the closing bit that is tested
inline constexpr std::uint8_t ADD_RIVERS_FLAGS = 0xD1;

// One unsigned 16-bit value per location code; every add_rivers call takes
// fresh arrays (take_river_arrays) and leaves them in place afterwards.
extern std::uint16_t* elev;
extern std::uint16_t* quantity;
extern std::uint16_t* erosion;

// Allocates elev, quantity and erosion for the current grid (never freed).
void take_river_arrays();

// Downstream neighbour of a tile, or NO_TILE when the tile is a pit.
LocCode flows_to(LocCode code);
void generate_elevation();
void tag_all_flowable_tiles(std::uint8_t bit);
void force_flow();
// One flow pass; true while the 16-bit sum of quantity is not 0.
Truth let_it_flow(std::uint16_t visibility);
// One rain-and-flow cycle (rain, drained pits, at most 201 flow passes,
// erosion carved out of the elevation) of erosion cycle number `cycle`.
void erosion_cycle(const river_request* request, unsigned cycle);

// The river queue, sorted by erosion, smallest first.
inline constexpr std::uint16_t START_POINT_SLOTS = 200;
extern std::array<LocCode, START_POINT_SLOTS> start_point;
extern std::uint16_t no_of_start_points;

void tab_put(LocCode code);
LocCode tab_get();
void change_tile(LocCode code, std::uint16_t visibility);
// Draws one river tile taken from the queue: terrain, RIVER bit, queueing
// of the upstream tiles that continue it, closing of the others.
void draw_river_tile(const river_request* request, LocCode code);
void draw_rivers(const river_request* request);

}  // namespace landloom
