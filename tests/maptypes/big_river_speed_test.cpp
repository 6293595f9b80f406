// The_big_river's land growth with kept candidate sets and run-wise radius
// tags against the literal step (pattern draw over the whole grid, every
// tile measured for the radius): the same tiles, scratch bytes and random
// draws after every step, on random grids and from the real start.  The
// growth zones themselves are held in tests/shapes/pattern_sets_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "common/random_grids.h"
#include "config/keys.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "shapes/pattern_sets.h"
#include "shapes/terrain_draw.h"

namespace landloom::test {
namespace {

using namespace big_river_bits;

// One side's step as the map type defines it.
std::uint8_t literal_big_river_add_one_tile(std::uint8_t grow_bit, std::uint8_t own_bit, std::uint8_t other_bit,
                                            std::uint32_t desert, std::uint32_t prairie, std::uint32_t tundra) {
  const LocCode t = literal_draw_on_flag_pattern_match(static_cast<std::uint8_t>(grow_bit | own_bit), grow_bit);
  if (t == NO_TILE) return TRUE_BYTE;
  world[t] = draw_island_tile(t, desert, prairie, tundra);
  world_flags[t] |= own_bit;
  literal_tag_neighborhood_tiles(t, grow_bit);
  literal_tag_inside_radius(t, water_width, other_bit);
  return FALSE_BYTE;
}

// Starting states of the growth: random scratch bytes, or the map type's own
// start (edge rows closed, one frontier tile on each edge).
enum class start_kind { random_sparse, random_dense, edges_and_anchors };

void set_start(std::mt19937& gen, start_kind kind) {
  if (kind == start_kind::random_sparse) random_grid(gen, LAND_GROWTH_BITS, 15);
  if (kind == start_kind::random_dense) random_grid(gen, 0xFF, 60);
  if (kind != start_kind::edges_and_anchors) return;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = OCEAN;
  clear_flags(0xFF);
  const std::uint32_t n = std::min<std::uint32_t>((water_width / 150 + 6) * LX, total_no_of_tiles);
  for (std::uint32_t i = 0; i < n; ++i) {
    world_flags[i] = SOUTH_CLOSED;
    world_flags[total_no_of_tiles - 1 - i] = NORTH_CLOSED;
  }
  std::uniform_int_distribution<LocCode> column(0, LX - 1);
  world_flags[column(gen)] |= NORTH_FRONTIER;
  world_flags[total_no_of_tiles - LX + column(gen)] |= SOUTH_FRONTIER;
}

// Both sides in turn, north first, until neither adds a tile or `max_steps`
// steps are done; the fast and the literal run are compared after each step.
void compare_growth(std::uint32_t max_steps) {
  const grid_state start = grid_state::take();
  growth_zones zones{{NORTH_FRONTIER | NORTH_CLOSED, NORTH_FRONTIER}, {SOUTH_FRONTIER | SOUTH_CLOSED, SOUTH_FRONTIER}};
  grid_state fast = start, literal = start;
  bool active[2] = {true, true};
  const std::uint8_t bits[2][3] = {{NORTH_FRONTIER, NORTH_CLOSED, SOUTH_CLOSED},
                                   {SOUTH_FRONTIER, SOUTH_CLOSED, NORTH_CLOSED}};
  for (std::uint32_t step = 0; step < max_steps && (active[0] || active[1]); ++step) {
    const unsigned side = step % 2;
    if (!active[side]) continue;
    literal.put();
    const std::uint8_t want = literal_big_river_add_one_tile(bits[side][0], bits[side][1], bits[side][2], 0, 100, 0);
    literal = grid_state::take();
    fast.put();
    const std::uint8_t got =
        big_river_add_one_tile(zones, side, bits[side][0], bits[side][1], bits[side][2], 0, 100, 0);
    fast = grid_state::take();
    ASSERT_EQ(got, want) << "step " << step;
    ASSERT_EQ(fast, literal) << "step " << step << ": " << first_difference(fast, literal);
    if (got) active[side] = false;
  }
}

TEST(BigRiverSpeed, GrowthMatchesTheLiteralStepByStep) {
  const Distance widths[] = {0, 100, 150, 300, 1350, 3000, 10000};
  const start_kind kinds[] = {start_kind::random_sparse, start_kind::random_dense, start_kind::edges_and_anchors};
  std::mt19937 gen(11);
  for (const grid_size& g : speed_grids) {
    for (Distance w : widths) {
      for (start_kind kind : kinds) {
        SCOPED_TRACE(grid_name(g) + " water_width " + std::to_string(w) + " start " +
                     std::to_string(static_cast<int>(kind)));
        fresh_grid(g.width, g.height, static_cast<std::uint16_t>(w + 1));
        water_width = w;
        set_start(gen, kind);
        // The largest grid grows only part of the way: each literal step
        // measures the whole grid.
        compare_growth(total_no_of_tiles > 2000 ? 400 : 4 * total_no_of_tiles + 4);
      }
    }
  }
}

// The step without kept sets gives the literal result as well.
TEST(BigRiverSpeed, SingleStepWithoutKeptSets) {
  std::mt19937 gen(5);
  fresh_grid(41, 33, 9);
  water_width = 450;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    random_grid(gen, 0x99, trial % 2 ? 70 : 10);
    const grid_state start = grid_state::take();
    const std::uint8_t want = literal_big_river_add_one_tile(0x01, 0x08, 0x80, 0, 100, 0);
    const grid_state literal = grid_state::take();
    start.put();
    ASSERT_EQ(big_river_add_one_tile(0x01, 0x08, 0x80, 0, 100, 0), want);
    ASSERT_EQ(grid_state::take(), literal) << first_difference(grid_state::take(), literal);
  }
}

}  // namespace
}  // namespace landloom::test
