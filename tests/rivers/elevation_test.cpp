// The elevation against its literal form on grids of every odd shape: one
// row or one column, a few tiles, widths by the seam and the poles' reach,
// grids too long for the walk search; water scattered thinly or thickly, none
// or all of it; tiles of every terrain code the grid may hold, with random
// bits above the code and in the scratch bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rivers/literal_elevation.h"
#include "rivers/river_fixture.h"
#include "support/wide_registers.h"

namespace landloom {
namespace {

struct elevation_case {
  std::uint32_t width, height;
  unsigned water_percent;
};

// Terrain codes a sound grid holds, water first.
constexpr TileWord TERRAIN_CODES[] = {OCEAN, COAST, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15};

void random_words(const elevation_case& c, std::uint32_t seed) {
  test::test_rng rng{seed};
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    const TileWord code = rng.chance(c.water_percent) ? TERRAIN_CODES[rng.below(2)] : TERRAIN_CODES[2 + rng.below(11)];
    world[t] = code | (rng.next() & ~TERRAIN_MASK);
    world_flags[t] = static_cast<std::uint8_t>(rng.next());
    elev[t] = static_cast<std::uint16_t>(rng.next());
  }
}

TEST(RiverElevation, OddGridsMatchTheLiteralForm) {
  const elevation_case cases[] = {
      {1, 1, 0},    {1, 1, 100}, {2, 1, 50},   {1, 2, 50},   {1, 9, 30},   {9, 1, 30},   {2, 2, 25},
      {3, 3, 10},   {4, 2, 20},  {4, 3, 50},   {4, 7, 5},    {5, 5, 40},   {5, 8, 2},    {6, 9, 60},
      {7, 13, 1},   {8, 3, 90},  {13, 31, 3},  {31, 13, 15}, {40, 1, 10},  {1, 40, 10},  {33, 41, 0},
      {41, 33, 1},  {64, 47, 8}, {47, 64, 99}, {60, 7, 100}, {330, 2, 1},  {3, 340, 2},  {331, 3, 40},
  };
  // The plain and, where the processor has them, the wide registers.
  const bool refused = wide_registers_refuse_for_test(false);
  for (const bool plain : {false, true}) {
    wide_registers_refuse_for_test(plain);
    for (const elevation_case& c : cases) {
      for (std::uint32_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " water " +
                     std::to_string(c.water_percent) + "% grid " + std::to_string(g) + (plain ? " plain" : ""));
        test::fresh_grid(c.width, c.height, static_cast<std::uint16_t>(3 + g));
        take_river_arrays();
        random_words(c, 77 * c.width + 5 * c.height + g);
        const test::grid_state start = test::grid_state::take();
        const std::vector<std::uint16_t> start_elev(elev, elev + total_no_of_tiles);

        generate_elevation();
        const test::grid_state fast = test::grid_state::take();
        const std::vector<std::uint16_t> fast_elev(elev, elev + total_no_of_tiles);
        start.put();
        std::copy(start_elev.begin(), start_elev.end(), elev);
        test::literal_generate_elevation();
        const test::grid_state literal = test::grid_state::take();
        const std::vector<std::uint16_t> literal_elev(elev, elev + total_no_of_tiles);

        EXPECT_TRUE(fast == literal) << test::first_difference(fast, literal);
        EXPECT_TRUE(fast_elev == literal_elev) << "elev " << test::first_difference(fast_elev, literal_elev);
      }
    }
  }
  wide_registers_refuse_for_test(refused);
}

// A reserved terrain code stops the run when the water is marked, before any
// elevation is worked out, wherever it lies.
TEST(RiverElevationDeathTest, ReservedTerrainStopsTheRun) {
  struct reserved_case {
    std::uint32_t width, height;
    LocCode at;
    TileWord word;
    const char* message;
  };
  const reserved_case cases[] = {
      {30, 46, 0, 8, "tile2TTL: unexpected tile: 00000008"},
      {9, 1, 8, 0x2C, "tile2TTL: unexpected tile: 0000002c"},
      {5, 7, 17, 13, "tile2TTL: unexpected tile: 0000000d"},
  };
  for (const reserved_case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          test::fresh_grid(c.width, c.height, 1);
          take_river_arrays();
          for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = t % 3 ? GRASSLAND : OCEAN;
          world[c.at] = c.word;
          generate_elevation();
        },
        testing::ExitedWithCode(18), c.message);
  }
}

}  // namespace
}  // namespace landloom
