// The_big_river's land growth with kept candidate sets and run-wise radius
// tags against the literal step (pattern draw over the whole grid, every
// tile measured for the radius): the same tiles, scratch bytes and random
// draws after every step, on random grids and from the real start.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "common/random_grids.h"
#include "config/keys.h"
#include "maptypes/growth_zones.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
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

// Tiles to use as centres: all of a small grid, a spread of a large one
// (both edge rows and columns included).
std::vector<LocCode> centres() {
  std::vector<LocCode> list;
  const std::uint32_t step = total_no_of_tiles <= 400 ? 1 : total_no_of_tiles / 29;
  for (LocCode t = 0; t < total_no_of_tiles; t += step) list.push_back(t);
  for (LocCode t : {LX - 1, total_no_of_tiles - LX, total_no_of_tiles - 1}) list.push_back(t);
  return list;
}

TEST(GrowthZones, RadiusTagsAndDrawsMatchTheGridWideProcedures) {
  const Distance radii[] = {0, 1, 74, 75, 99, 100, 149, 150, 151, 225, 300, 1000, 1350, 3000, 9850, 10000, 65535};
  std::mt19937 gen(7);
  for (const grid_size& g : speed_grids) {
    fresh_grid(g.width, g.height, 3);
    for (Distance r : radii) {
      for (LocCode c : centres()) {
        SCOPED_TRACE(grid_name(g) + " radius " + std::to_string(r) + " centre " + std::to_string(c));
        random_grid(gen, 0xFF, 30);
        // One pattern the tag takes tiles out of, one it brings tiles into,
        // one it leaves alone.
        growth_zones zones{{0x03, 0x01}, {0x06, 0x06}, {0x80, 0x00}};
        const grid_state start = grid_state::take();
        literal_tag_inside_radius(c, r, 0x02);
        const grid_state literal = grid_state::take();
        start.put();
        zones.tag_radius(c, r, 0x02);
        ASSERT_EQ(grid_state::take(), literal) << first_difference(grid_state::take(), literal);
        // Two draws of each pattern in turn, from the same generator state.
        const std::uint8_t mask[] = {0x03, 0x06, 0x80}, value[] = {0x01, 0x06, 0x00};
        std::vector<LocCode> expected, got;
        for (unsigned j = 0; j < 6; ++j) expected.push_back(literal_draw_on_flag_pattern_match(mask[j % 3], value[j % 3]));
        const std::uint32_t after = random_state_for_test();
        literal.put();
        for (unsigned j = 0; j < 6; ++j) got.push_back(zones.draw(j % 3));
        ASSERT_EQ(got, expected);
        ASSERT_EQ(random_state_for_test(), after);
      }
    }
  }
}

// Disks tagged one after another around a wandering centre, as a growing
// mass does: later disks lean on their neighbours' disks.  The tags vary so
// that a neighbour's disk sometimes carries only part of the tag.
TEST(GrowthZones, RadiusTagsAlongAWalkMatchTheGridWideProcedure) {
  const Distance radii[] = {0, 100, 150, 225, 300, 1000, 1350, 7000, 65535};
  const std::uint8_t tags[] = {0x02, 0x02, 0x06, 0x02, 0x04};
  std::mt19937 gen(17);
  for (const grid_size& g : speed_grids) {
    fresh_grid(g.width, g.height, 4);
    for (Distance r : radii) {
      SCOPED_TRACE(grid_name(g) + " radius " + std::to_string(r));
      random_grid(gen, 0xF9, 20);
      growth_zones zones{{0x03, 0x01}, {0x06, 0x00}};
      grid_state literal = grid_state::take(), fast = literal;
      LocCode c = std::uniform_int_distribution<LocCode>(0, total_no_of_tiles - 1)(gen);
      for (unsigned step = 0; step < 60; ++step) {
        const std::uint8_t tag = tags[step % 5];
        literal.put();
        literal_tag_inside_radius(c, r, tag);
        literal = grid_state::take();
        fast.put();
        zones.tag_radius(c, r, tag);
        fast = grid_state::take();
        ASSERT_EQ(fast, literal) << "step " << step << " centre " << c << ": " << first_difference(fast, literal);
        neighborhood_record nb;
        set_neighborhood_tiles(c, &nb);
        const LocCode next = nb.loc[std::uniform_int_distribution<int>(0, 7)(gen)];
        if (next < total_no_of_tiles) c = next;
      }
      const std::uint32_t before = random_state_for_test();
      const LocCode want[2] = {literal_draw_on_flag_pattern_match(0x03, 0x01),
                               literal_draw_on_flag_pattern_match(0x06, 0x00)};
      random_set_state_for_test(before);
      EXPECT_EQ(zones.draw(0), want[0]);
      EXPECT_EQ(zones.draw(1), want[1]);
    }
  }
}

// Draws from sets that fill whole words and blocks of the kept counts, and
// from sparse ones, each drawn tile then leaving the set: the same tiles and
// draws as the pattern draw over the grid.
TEST(GrowthZones, DrawsFromFullAndSparseSetsMatchThePatternDraw) {
  const unsigned densities[] = {100, 97, 50, 3};
  std::mt19937 gen(29);
  for (const grid_size& g : {grid_size{100, 96}, grid_size{41, 33}, grid_size{3, 4}}) {
    fresh_grid(g.width, g.height, 6);
    for (unsigned density : densities) {
      SCOPED_TRACE(grid_name(g) + " density " + std::to_string(density));
      random_grid(gen, 0x01, density);
      growth_zones zones{{0x03, 0x01}};
      for (unsigned n = 0; n < 400; ++n) {
        const std::uint32_t before = random_state_for_test();
        const LocCode want = literal_draw_on_flag_pattern_match(0x03, 0x01);
        const std::uint32_t after = random_state_for_test();
        random_set_state_for_test(before);
        ASSERT_EQ(zones.draw(0), want) << "draw " << n;
        ASSERT_EQ(random_state_for_test(), after);
        if (want == NO_TILE) break;
        zones.set_bits(want, 0x02);
      }
    }
  }
}

// A disk tagged after the disks of two of its neighbours, for every pair of
// sides: the fast tag leans on whichever tagged disk leaves it the fewest
// tiles.  The neighbours' tags are the centre's, more than it, or part of
// it; the centres lie inside, next to the seam and next to the poles.
TEST(GrowthZones, RadiusTagsLeaningOnTwoNeighboursMatchTheGridWideProcedure) {
  const Distance radii[] = {100, 150, 300, 1000, 1350};
  const std::uint8_t neighbour_tags[][2] = {{0x02, 0x02}, {0x06, 0x02}, {0x06, 0x04}};
  const grid_size grids[] = {{5, 9}, {30, 46}, {41, 33}, {100, 96}};
  std::mt19937 gen(23);
  for (const grid_size& g : grids) {
    fresh_grid(g.width, g.height, 5);
    const LocCode centres[] = {LX * (LY / 2) + LX / 2, LX * (LY / 2) + 1, LX * (LY / 2 + 1) + LX - 2, 2 * LX + LX / 3,
                               LX * (LY - 3) + 2};
    for (Distance r : radii)
      for (LocCode c : centres) {
        random_grid(gen, 0xFF, 25);
        const grid_state start = grid_state::take();
        neighborhood_record nb;
        set_neighborhood_tiles(c, &nb);
        for (unsigned a = 0; a < 8; ++a)
          for (unsigned b = a + 1; b < 8; ++b)
            for (const auto& tags : neighbour_tags) {
              SCOPED_TRACE(grid_name(g) + " radius " + std::to_string(r) + " centre " + std::to_string(c) +
                           " sides " + std::to_string(a) + "," + std::to_string(b) + " tags " +
                           std::to_string(tags[0]) + "," + std::to_string(tags[1]));
              start.put();
              growth_zones zones{{0x03, 0x01}, {0x06, 0x00}};
              const LocCode around[2] = {nb.loc[a], nb.loc[b]};
              for (int i = 0; i < 2; ++i)
                if (around[i] < total_no_of_tiles) literal_tag_inside_radius(around[i], r, tags[i]);
              literal_tag_inside_radius(c, r, 0x02);
              const grid_state literal = grid_state::take();
              start.put();
              for (int i = 0; i < 2; ++i)
                if (around[i] < total_no_of_tiles) zones.tag_radius(around[i], r, tags[i]);
              zones.tag_radius(c, r, 0x02);
              ASSERT_EQ(grid_state::take(), literal) << first_difference(grid_state::take(), literal);
              const std::uint32_t before = random_state_for_test();
              const LocCode want[2] = {literal_draw_on_flag_pattern_match(0x03, 0x01),
                                       literal_draw_on_flag_pattern_match(0x06, 0x00)};
              random_set_state_for_test(before);
              ASSERT_EQ(zones.draw(0), want[0]);
              ASSERT_EQ(zones.draw(1), want[1]);
            }
      }
  }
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
