// The growth zones' kept candidate sets and run-wise radius tags against the
// grid-wide procedures (pattern draw over the whole grid, every tile measured
// for the radius): the same scratch bytes, tiles and random draws, on random
// grids of every shape, for single disks, disks along a walk and disks that
// lean on their neighbours' disks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/random_grids.h"
#include "shapes/pattern_sets.h"
#include "world/geometry.h"

namespace landloom::test {
namespace {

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

}  // namespace
}  // namespace landloom::test
