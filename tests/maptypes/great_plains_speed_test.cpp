// Great_Plains' four-continent growth with kept candidate sets and run-wise
// radius tags against the literal add_one_tile (pattern draw over the whole
// grid, every tile measured for the radius): the same tiles, scratch bytes
// and random draws after every step, on random grids and from real seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "common/random_grids.h"
#include "config/keys.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "shapes/pattern_sets.h"

namespace landloom::test {
namespace {

using namespace great_plains_bits;

// add_one_tile as the map type defines it, for continent bit `mask`.
std::uint8_t literal_add_one_tile(std::uint8_t mask) {
  const std::uint8_t closed = static_cast<std::uint8_t>(mask << 4);
  const LocCode t = literal_draw_on_flag_pattern_match(static_cast<std::uint8_t>(mask | closed), mask);
  if (t == NO_TILE) return 0xff;
  world[t] = PRAIRIE;
  world_flags[t] |= ALL_CLOSED;
  literal_tag_neighborhood_tiles(t, mask);
  literal_tag_inside_radius(t, water_width, static_cast<std::uint8_t>(ALL_CLOSED & ~closed));
  return 0;
}

// The seeds as the map type draws them: each outside `spacing` of the ones
// before; false when fewer than four fit.
bool literal_seeds(Distance spacing) {
  LocCode seed[4];
  clear_flags(ALL_FLAGS);
  for (unsigned i = 0; i < 4; ++i) {
    seed[i] = literal_draw_on_flag_pattern_match(NEAR_SEED, 0);
    if (seed[i] == NO_TILE) return false;
    literal_tag_inside_radius(seed[i], spacing, NEAR_SEED);
  }
  clear_flags(ALL_FLAGS);
  for (unsigned i = 0; i < 4; ++i) world_flags[seed[i]] |= CONTINENT_FRONTIER[i];
  return true;
}

// The continents in passes, continent 0 first, until none adds a tile or
// `max_steps` steps are done; compared after each step.
void compare_growth(std::uint32_t max_steps) {
  growth_zones zones{{CONTINENT_FRONTIER[0] | CONTINENT_CLOSED[0], CONTINENT_FRONTIER[0]},
                     {CONTINENT_FRONTIER[1] | CONTINENT_CLOSED[1], CONTINENT_FRONTIER[1]},
                     {CONTINENT_FRONTIER[2] | CONTINENT_CLOSED[2], CONTINENT_FRONTIER[2]},
                     {CONTINENT_FRONTIER[3] | CONTINENT_CLOSED[3], CONTINENT_FRONTIER[3]}};
  grid_state fast = grid_state::take(), literal = fast;
  std::uint8_t pending = ALL_FRONTIERS;
  for (std::uint32_t step = 0; step < max_steps && pending != 0; ++step) {
    const unsigned i = step % 4;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
    if (!(pending & bit)) continue;
    literal.put();
    const std::uint8_t want = literal_add_one_tile(bit);
    literal = grid_state::take();
    fast.put();
    const std::uint8_t got = great_plains_add_one_tile(zones, i);
    fast = grid_state::take();
    ASSERT_EQ(got, want) << "step " << step;
    ASSERT_EQ(fast, literal) << "step " << step << ": " << first_difference(fast, literal);
    if (got) pending = static_cast<std::uint8_t>(pending & ~bit);
  }
}

TEST(GreatPlainsSpeed, ContinentGrowthMatchesTheLiteralStepByStep) {
  const Distance widths[] = {1, 100, 150, 300, 1000, 2500, 10000};
  std::mt19937 gen(13);
  for (const grid_size& g : speed_grids) {
    for (Distance w : widths) {
      for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(grid_name(g) + " water_width " + std::to_string(w) + " start " + std::to_string(start));
        fresh_grid(g.width, g.height, static_cast<std::uint16_t>(w + 7));
        water_width = w;
        if (start == 0) random_grid(gen, 0xFF, 20);
        if (start == 1) random_grid(gen, 0x0F, 50);
        if (start == 2) {
          for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = OCEAN;
          // Seeds need room: on the small grids any spacing below the
          // width of a row will do.
          if (!literal_seeds(static_cast<Distance>(std::min<std::uint32_t>(w + 100, 75 * LY / 3)))) continue;
        }
        compare_growth(total_no_of_tiles > 2000 ? 400 : 4 * total_no_of_tiles + 8);
      }
    }
  }
}

// The polar belts as the map type describes them: solid rows, then graded
// rows whose tiles turn MOUNTAINS by chance when they do not resist and have
// a MOUNTAINS neighbour, counted as the scan goes.
void literal_polar_mountains() {
  const std::uint32_t n = LX * mountain_stripe_uncond, s = LX * mountain_stripe;
  if (n >= total_no_of_tiles || s >= total_no_of_tiles) return;
  const std::uint32_t span = (s > n) ? s - n : 0;
  const auto resists = [](LocCode i) { return is_in_TTL(i, TTL_OCEAN | TTL_COAST | TTL_RIVER) != 0; };
  const auto graded = [&](LocCode i, std::uint32_t p) {
    if (resists(i) || count_neighborhood_tiles(i, TTL_MOUNTAINS) == 0) p = 0;
    if (random_draw_range(1, 100) <= p) world[i] = MOUNTAINS;
  };
  for (std::uint32_t i = 0; i <= n; ++i)
    if (!resists(i)) world[i] = MOUNTAINS;
  for (std::uint32_t i = n; i <= s; ++i) graded(i, span == 0 ? 0 : (s - i) * 100 / span);
  const std::uint32_t a = total_no_of_tiles - s, b = total_no_of_tiles - n;
  for (std::uint32_t i = b; i < total_no_of_tiles; ++i)
    if (!resists(i)) world[i] = MOUNTAINS;
  for (std::uint32_t i = b; i >= a && i <= b; --i) graded(i, span == 0 ? 0 : (i - a) * 100 / span);
}

// Every grid of the speed tests, belts of several widths (one row, graded
// belts of zero width, solid wider than graded, half the map), land with
// rivers, water and mountains already standing: the same words and draws.
// Both keys are at least 1 in any configuration; with 0 solid rows the
// southern scan would start one tile past the grid.
TEST(GreatPlainsSpeed, PolarMountainsMatchTheLiteralBelts) {
  struct belts {
    std::uint8_t stripe, uncond;
  };
  const belts widths[] = {{1, 1}, {2, 1}, {12, 2}, {2, 12}, {3, 3}, {40, 1}};
  std::mt19937 gen(29);
  std::uniform_int_distribution<unsigned> percent(0, 99);
  for (const grid_size& g : speed_grids)
    for (const belts& b : widths) {
      SCOPED_TRACE(::testing::Message() << g.width << "x" << g.height << " stripe " << unsigned{b.stripe} << "/"
                                        << unsigned{b.uncond});
      fresh_grid(g.width, g.height, 5);
      mountain_stripe = b.stripe;
      mountain_stripe_uncond = b.uncond;
      for (LocCode t = 0; t < total_no_of_tiles; ++t) {
        const unsigned r = percent(gen);
        world[t] = r < 15 ? OCEAN : r < 20 ? COAST : r < 30 ? MOUNTAINS : PRAIRIE;
        if (percent(gen) < 10) world[t] |= RIVER;
      }
      const grid_state start = grid_state::take();
      literal_polar_mountains();
      const grid_state literal = grid_state::take();
      start.put();
      great_plains_polar_mountains();
      const grid_state fast = grid_state::take();
      ASSERT_EQ(fast, literal) << first_difference(fast, literal);
    }
}

}  // namespace
}  // namespace landloom::test
