// The fast elevation, flowable-tile and pit-draining steps of the river
// builder against their literal forms (one group distance per tile, one pull
// per pair of water and land tile, whole scans until nothing changes), and
// whole add_rivers runs against a literal pipeline, on many random grids:
// same elevations, water, erosion, scratch bytes, tiles and random draws.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "rivers/literal_elevation.h"
#include "rivers/river_fixture.h"
#include "support/process_exit.h"
#include "support/random.h"

namespace landloom {
namespace {

using test::first_difference;

// ---- Literal forms, written straight from the descriptions ----

bool lit_water(LocCode c) { return is_in_TTL(c, TTL_WATER) != 0; }

LocCode literal_flows_to(LocCode t) {
  neighborhood_record nb;
  set_neighborhood_tiles(t, &nb);
  LocCode lowest = NO_TILE;
  for (int i : {1, 3, 5, 7}) {
    const LocCode n = nb.loc[i];
    if (n >= total_no_of_tiles) continue;
    if (lit_water(n)) return n;
    if ((world_flags[n] & 0x01) && elev[n] < elev[t]) return n;
    if (lowest == NO_TILE || elev[n] < elev[lowest]) lowest = n;
  }
  if (lowest != NO_TILE && elev[lowest] < elev[t]) return lowest;
  return NO_TILE;
}

using test::literal_generate_elevation;

void literal_tag_all_flowable_tiles(std::uint8_t b) {
  clear_flags(b);
  bool changed = true;
  while (changed) {
    changed = false;
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      if (world_flags[t] & b) continue;
      bool gets = !is_land_tile(t);
      if (!gets) {
        const LocCode d = literal_flows_to(t);
        gets = d != NO_TILE && (world_flags[d] & b);
      }
      if (gets) {
        world_flags[t] = static_cast<std::uint8_t>(world_flags[t] | b);
        changed = true;
      }
    }
  }
}

void literal_force_flow() {
  literal_tag_all_flowable_tiles(0x10);
  bool changed = true;
  while (changed) {
    changed = false;
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      if (world_flags[t] & 0x10) continue;
      neighborhood_record nb;
      set_neighborhood_tiles(t, &nb);
      LocCode lowest = NO_TILE;
      for (int i : {1, 3, 5, 7}) {
        const LocCode n = nb.loc[i];
        if (n >= total_no_of_tiles || !(world_flags[n] & 0x10) || !is_land_tile(n)) continue;
        if (lowest == NO_TILE || elev[n] < elev[lowest]) lowest = n;
      }
      if (lowest == NO_TILE) continue;
      if (elev[t] <= elev[lowest]) elev[t] = static_cast<std::uint16_t>(elev[lowest] + 1);
      world_flags[t] = static_cast<std::uint8_t>(world_flags[t] | 0x10);
      changed = true;
    }
  }
}

bool literal_let_it_flow(std::uint16_t v) {
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (!is_land_tile(t)) continue;
    world_flags[t] = static_cast<std::uint8_t>(quantity[t] ? (world_flags[t] | 0x10) : (world_flags[t] & ~0x10));
  }
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (!is_land_tile(t) || !quantity[t]) continue;
    const LocCode d = literal_flows_to(t);
    if (d != NO_TILE) world_flags[d] = static_cast<std::uint8_t>(world_flags[d] & ~0x10);
  }
  for (LocCode h = 0; h < total_no_of_tiles; ++h) {
    if (!is_land_tile(h) || !(world_flags[h] & 0x10)) continue;
    if (quantity[h] > v) world_flags[h] = static_cast<std::uint8_t>(world_flags[h] | 0x01);
    const LocCode d = literal_flows_to(h);
    if (d != NO_TILE && !lit_water(d)) quantity[d] = static_cast<std::uint16_t>(quantity[d] + quantity[h]);
    erosion[h] = static_cast<std::uint16_t>(erosion[h] + quantity[h]);
    quantity[h] = 0;
  }
  std::uint16_t sum = 0;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) sum = static_cast<std::uint16_t>(sum + quantity[t]);
  return sum != 0;
}

// add_rivers with the literal steps, for a map that has water; the drawing
// is the module's own (it has no fast form).
void literal_add_rivers(const river_request* req) {
  take_river_arrays();
  claim_flags(0xD1, "add_rivers");
  clear_flags(0xD1);
  literal_generate_elevation();
  for (unsigned c = 0; c < 2; ++c) {
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      erosion[t] = 0;
      quantity[t] = req->rain_func(t);
    }
    literal_force_flow();
    clear_flags(0x11);
    for (int pass = 0; pass < 201; ++pass)
      if (!literal_let_it_flow(req->visibility)) break;
    for (LocCode t = 0; t < total_no_of_tiles; ++t) elev[t] = static_cast<std::uint16_t>(elev[t] - erosion[t]);
  }
  draw_rivers(req);
  release_flags(0xD1, "add_rivers");
}

// ---- Comparison ----

struct snapshot {
  test::grid_state grid;
  std::vector<std::uint16_t> elev, quantity, erosion;
  bool operator==(const snapshot&) const = default;
};

snapshot take_snapshot() {
  return {test::grid_state::take(), std::vector<std::uint16_t>(elev, elev + total_no_of_tiles),
          std::vector<std::uint16_t>(quantity, quantity + total_no_of_tiles),
          std::vector<std::uint16_t>(erosion, erosion + total_no_of_tiles)};
}

void restore(const std::vector<TileWord>& words, const std::vector<std::uint8_t>& flags) {
  std::copy(words.begin(), words.end(), world);
  std::copy(flags.begin(), flags.end(), world_flags);
}

void expect_same(const snapshot& fast, const snapshot& literal) {
  EXPECT_EQ(fast.grid.random, literal.grid.random) << "random draws differ";
  EXPECT_TRUE(fast.grid.words == literal.grid.words) << "tiles " << first_difference(fast.grid.words, literal.grid.words);
  EXPECT_TRUE(fast.grid.flags == literal.grid.flags) << "scratch " << first_difference(fast.grid.flags, literal.grid.flags);
  EXPECT_TRUE(fast.elev == literal.elev) << "elev " << first_difference(fast.elev, literal.elev);
  EXPECT_TRUE(fast.quantity == literal.quantity) << "quantity " << first_difference(fast.quantity, literal.quantity);
  EXPECT_TRUE(fast.erosion == literal.erosion) << "erosion " << first_difference(fast.erosion, literal.erosion);
}

struct grid_case {
  std::uint32_t width, height;
  unsigned blots, max_radius;
  unsigned grids;
};

// Every map size; few big seas, many small lakes, and land with no more than
// a pond; the widths below and above 42 take the two forms of the water-pull
// window.
const grid_case GRID_CASES[] = {
    {30, 46, 3, 600, 6}, {30, 46, 40, 150, 6}, {40, 52, 1, 100, 4},  {50, 60, 6, 400, 4},
    {60, 70, 20, 250, 3}, {75, 82, 2, 1500, 2}, {100, 96, 12, 500, 1},
};

std::string case_name(const grid_case& c, unsigned g) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + " blots " + std::to_string(c.blots) + " grid " +
         std::to_string(g);
}

// Rain on every tile, water included: water that lands on the sea stays there
// and keeps every pass going to the last one.
std::uint16_t rain_everywhere(LocCode code) { return static_cast<std::uint16_t>(1 + code % 3); }

// One rain-and-flow cycle as first written: rain, the literal drain, literal
// passes (at most 201), then the erosion carved out of the elevation.
void literal_erosion_cycle(const river_request& request) {
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    erosion[t] = 0;
    quantity[t] = request.rain_func(t);
  }
  literal_force_flow();
  clear_flags(0x11);
  for (int pass = 0; pass < 201; ++pass)
    if (!literal_let_it_flow(request.visibility)) break;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) elev[t] = static_cast<std::uint16_t>(elev[t] - erosion[t]);
}

// One erosion cycle against rain, the literal drain and literal passes, on
// elevations with a little random wear so that the flow meets flat ground and
// pits; the scratch bits the rivers do not own must come through untouched.
TEST(RiverLiteralReference, ErosionCyclesMatch) {
  const rain_function rains[] = {rain_on_land_uniform, rain_on_land_terrain_dependant, rain_everywhere};
  for (const grid_case& c : GRID_CASES) {
    for (unsigned g = 0; g < c.grids; ++g) {
      for (unsigned r = 0; r < 3; ++r) {
        SCOPED_TRACE(case_name(c, g) + ", rain " + std::to_string(r));
        test::fresh_grid(c.width, c.height, static_cast<std::uint16_t>(3 + g));
        test::random_lake_grid(c.width, c.height, 313 * c.width + g, c.blots, c.max_radius);
        take_river_arrays();
        generate_elevation();
        test::test_rng rng{g + 17 * r};
        for (LocCode t = 0; t < total_no_of_tiles; ++t) {
          elev[t] = static_cast<std::uint16_t>(elev[t] - rng.below(4));
          world_flags[t] = static_cast<std::uint8_t>(world_flags[t] | (rng.below(5) == 0 ? 0x2E : 0));
        }
        const std::vector<TileWord> words(world, world + total_no_of_tiles);
        const std::vector<std::uint8_t> flags(world_flags, world_flags + total_no_of_tiles);
        const std::vector<std::uint16_t> start_elev(elev, elev + total_no_of_tiles);
        const river_request request{.rain_func = rains[r],
                                    .visibility = static_cast<std::uint16_t>(5 + 10 * r),
                                    .change_terrain = TRUE_BYTE};

        erosion_cycle(&request, 0);
        const snapshot fast = take_snapshot();
        restore(words, flags);
        std::copy(start_elev.begin(), start_elev.end(), elev);
        literal_erosion_cycle(request);
        expect_same(fast, take_snapshot());
      }
    }
  }
}

// Rain in multiples of 0x4000 on most tiles: the water of merging streams
// and the sum over the grid wrap round 16 bits, now and then to 0.
std::uint16_t rain_wrapping(LocCode code) {
  return static_cast<std::uint16_t>(((code * 2654435761u) >> 28) % 4 * 0x4000 + (code % 5 == 0 ? 1 : 0));
}

// Runs `body` with the exit handler that throws; false when it ended the run.
template <class Fn>
bool runs_to_end(Fn&& body);

// Erosion cycles on grids the map types never make: elevations of random
// bumps (pits and flats everywhere), sea and lakes of both water codes,
// the off-map codes 14 and 15 as tiles, reserved codes (inside the sea,
// where no look at them is made, and on land, where a look ends the run),
// river-flow marks left from an earlier cycle or none, wrapping rain, grids of one
// row or column and grids too small for distinct neighbours.  The fast cycle
// and the literal steps must agree on whether the run ends and on every
// array, tile and scratch byte.
TEST(RiverLiteralReference, ErosionCyclesOnOddGridsMatch) {
  struct odd_case {
    const char* name;
    std::uint32_t width, height;
    unsigned blots, max_radius;
    enum { WORN, BUMPS, BASINS, HOLLOWS } relief;  // worn generated elevations, random bumps, wide basins
                                                   // round sinks, or deep hollows in rough land
    unsigned off_map;      // tiles given the codes 14 and 15
    unsigned sea_reserved; // reserved codes dropped inside the sea
    unsigned land_reserved;
    rain_function rain;
    std::uint16_t visibility;
    unsigned grids;
  };
  const odd_case cases[] = {
      {"pits everywhere", 40, 52, 25, 250, odd_case::BUMPS, 0, 0, 0, rain_on_land_uniform, 3, 4},
      {"pits, terrain rain", 30, 46, 10, 400, odd_case::BUMPS, 0, 0, 0, rain_on_land_terrain_dependant, 8, 3},
      {"worn, wrapping rain", 50, 60, 8, 400, odd_case::WORN, 0, 0, 0, rain_wrapping, 2, 3},
      {"pits, wrapping rain", 30, 46, 20, 300, odd_case::BUMPS, 0, 0, 0, rain_wrapping, 40000, 3},
      {"basins", 60, 70, 2, 300, odd_case::BASINS, 0, 0, 0, rain_on_land_uniform, 6, 3},
      {"hollows", 60, 70, 3, 300, odd_case::HOLLOWS, 0, 0, 0, rain_on_land_uniform, 6, 4},
      {"basins, wrapping rain", 40, 52, 1, 200, odd_case::BASINS, 0, 0, 0, rain_wrapping, 6, 3},
      {"off-map codes", 30, 46, 12, 300, odd_case::BUMPS, 40, 0, 0, rain_everywhere, 4, 3},
      {"off-map codes, uniform rain", 30, 46, 12, 300, odd_case::WORN, 40, 0, 0, rain_on_land_uniform, 4, 2},
      {"reserved codes in the sea", 40, 52, 3, 1200, odd_case::BUMPS, 0, 6, 0, rain_everywhere, 4, 3},
      {"reserved codes on land", 30, 46, 6, 400, odd_case::BUMPS, 0, 2, 1, rain_everywhere, 4, 3},
      {"one row", 23, 1, 2, 150, odd_case::BUMPS, 0, 0, 0, rain_everywhere, 2, 3},
      {"one column", 1, 29, 2, 150, odd_case::BUMPS, 0, 0, 0, rain_wrapping, 2, 3},
      {"tiny", 3, 4, 1, 100, odd_case::BUMPS, 2, 0, 0, rain_everywhere, 2, 3},
      {"two by two", 2, 2, 1, 50, odd_case::BUMPS, 0, 0, 0, rain_everywhere, 1, 2},
  };
  static constexpr TileWord RESERVED[] = {8, 12, 13};
  for (const odd_case& c : cases) {
    for (unsigned g = 0; g < c.grids; ++g) {
      SCOPED_TRACE(std::string(c.name) + " grid " + std::to_string(g));
      test::fresh_grid(c.width, c.height, static_cast<std::uint16_t>(5 + g));
      test::random_lake_grid(c.width, c.height, 911 * c.width + 7 * c.height + g, c.blots, c.max_radius);
      take_river_arrays();
      test::test_rng rng{31 * g + c.width};
      if (c.relief == odd_case::BUMPS) {
        for (LocCode t = 0; t < total_no_of_tiles; ++t)
          elev[t] = terrain_of(world[t]) <= COAST ? 0 : static_cast<std::uint16_t>(50000 + rng.below(12));
      } else if (c.relief == odd_case::HOLLOWS) {
        for (LocCode t = 0; t < total_no_of_tiles; ++t)
          elev[t] = terrain_of(world[t]) <= COAST ? 0 : static_cast<std::uint16_t>(50000 + rng.below(3000));
        for (int h = 0; h < 4; ++h) {
          const LocCode centre = rng.below(total_no_of_tiles);
          const std::uint32_t radius = 150 + rng.below(500);
          for (LocCode t = 0; t < total_no_of_tiles; ++t)
            if (terrain_of(world[t]) > COAST && dist_tile_to_tile(t, centre) <= radius)
              elev[t] = static_cast<std::uint16_t>(40000 + rng.below(3));
        }
      } else if (c.relief == odd_case::BASINS) {
        const LocCode sinks[] = {rng.below(total_no_of_tiles), rng.below(total_no_of_tiles), rng.below(total_no_of_tiles)};
        for (LocCode t = 0; t < total_no_of_tiles; ++t) {
          std::uint32_t low = 0xFFFF;
          for (LocCode s : sinks) low = std::min<std::uint32_t>(low, dist_tile_to_tile(t, s) / 40);
          elev[t] = terrain_of(world[t]) <= COAST ? 0 : static_cast<std::uint16_t>(50000 + low + rng.below(4));
        }
      } else {
        generate_elevation();
        for (LocCode t = 0; t < total_no_of_tiles; ++t) elev[t] = static_cast<std::uint16_t>(elev[t] - rng.below(6));
      }
      for (unsigned k = 0; k < c.off_map; ++k) world[rng.below(total_no_of_tiles)] = 14 + rng.below(2);
      auto all_sea_around = [](LocCode t) {
        if (terrain_of(world[t]) > COAST) return false;
        for (int i : {1, 3, 5, 7}) {
          const LocCode n = test::neighbour(t, i);
          if (n < total_no_of_tiles && terrain_of(world[n]) > COAST) return false;
        }
        return true;
      };
      for (unsigned k = 0; k < c.sea_reserved; ++k)
        for (unsigned tries = 0; tries < 200; ++tries) {
          const LocCode t = rng.below(total_no_of_tiles);
          if (!all_sea_around(t)) continue;
          world[t] = RESERVED[rng.below(3)];
          break;
        }
      for (unsigned k = 0; k < c.land_reserved; ++k) world[rng.below(total_no_of_tiles)] = RESERVED[rng.below(3)];
      // Odd grids carry river-flow marks as in a second cycle, even ones none.
      for (LocCode t = 0; t < total_no_of_tiles; ++t)
        world_flags[t] = static_cast<std::uint8_t>(rng.below(5) == 0 ? 0x2E : 0) | (g % 2 && rng.below(7) == 0 ? 0x01 : 0);
      for (LocCode t = 0; t < total_no_of_tiles; ++t) quantity[t] = erosion[t] = 0;
      const std::vector<TileWord> words(world, world + total_no_of_tiles);
      const std::vector<std::uint8_t> flags(world_flags, world_flags + total_no_of_tiles);
      const std::vector<std::uint16_t> start_elev(elev, elev + total_no_of_tiles);
      const river_request request{.rain_func = c.rain, .visibility = c.visibility, .change_terrain = TRUE_BYTE};

      const bool fast_finished = runs_to_end([&] { erosion_cycle(&request, 1); });
      const snapshot fast = take_snapshot();
      restore(words, flags);
      std::copy(start_elev.begin(), start_elev.end(), elev);
      for (LocCode t = 0; t < total_no_of_tiles; ++t) quantity[t] = erosion[t] = 0;
      const bool literal_finished = runs_to_end([&] { literal_erosion_cycle(request); });
      ASSERT_EQ(fast_finished, literal_finished);
      if (fast_finished) expect_same(fast, take_snapshot());
    }
  }
}

TEST(RiverLiteralReference, ElevationFlowableTilesAndDrainedPitsMatch) {
  for (const grid_case& c : GRID_CASES) {
    for (unsigned g = 0; g < c.grids; ++g) {
      SCOPED_TRACE(case_name(c, g));
      test::fresh_grid(c.width, c.height, static_cast<std::uint16_t>(7 + g));
      test::random_lake_grid(c.width, c.height, 1000 * c.width + g, c.blots, c.max_radius);
      take_river_arrays();
      const std::vector<TileWord> words(world, world + total_no_of_tiles);
      const std::vector<std::uint8_t> flags(total_no_of_tiles, 0);
      for (LocCode t = 0; t < total_no_of_tiles; ++t) quantity[t] = erosion[t] = 0;
      const std::uint32_t state = random_state_for_test();

      restore(words, flags);
      generate_elevation();
      const snapshot fast_elevation = take_snapshot();
      restore(words, flags);
      random_set_state_for_test(state);
      literal_generate_elevation();
      expect_same(fast_elevation, take_snapshot());

      // Marks of river flow on some tiles steer flows_to; lay a few down.
      test::test_rng rng{g + 5};
      std::vector<std::uint8_t> marked(total_no_of_tiles, 0);
      for (LocCode t = 0; t < total_no_of_tiles; ++t) marked[t] = rng.below(9) == 0 ? 0x01 : 0;
      const std::vector<std::uint16_t> start_elev(elev, elev + total_no_of_tiles);

      restore(words, marked);
      tag_all_flowable_tiles(0x10);
      const snapshot fast_tagged = take_snapshot();
      restore(words, marked);
      literal_tag_all_flowable_tiles(0x10);
      expect_same(fast_tagged, take_snapshot());

      restore(words, marked);
      force_flow();
      const snapshot fast_drained = take_snapshot();
      restore(words, marked);
      std::copy(start_elev.begin(), start_elev.end(), elev);
      literal_force_flow();
      expect_same(fast_drained, take_snapshot());
    }
  }
}

// The elevation where the water is a few single tiles: the distance to the
// water is then the whole-grid distance, round the seam and past the last
// location code (which never counts as water for it); a grid whose only
// water is the last tile gets the no-water distance everywhere.
TEST(RiverLiteralReference, ElevationAroundSingleWaterTilesMatches) {
  struct layout {
    std::uint32_t width, height;
    std::vector<LocCode> water;  // counted back from the end when >= 1000000
  };
  const layout layouts[] = {
      {30, 46, {1000000}},          {30, 46, {1000000, 0}},     {31, 40, {29, 30}},
      {40, 52, {0, 1000039}},       {9, 12, {50}},              {4, 6, {0}},
      {100, 96, {4321, 1000000}},   {57, 33, {56, 57, 1000001}},
  };
  for (const layout& l : layouts) {
    SCOPED_TRACE(std::to_string(l.width) + "x" + std::to_string(l.height));
    test::fresh_grid(l.width, l.height, 11);
    for (LocCode t = 0; t < total_no_of_tiles; ++t) world[t] = (t % 7 == 0) ? HILLS : GRASSLAND;
    for (LocCode w : l.water) world[w >= 1000000 ? total_no_of_tiles - 1 - (w - 1000000) : w] = OCEAN;
    take_river_arrays();
    const std::vector<TileWord> words(world, world + total_no_of_tiles);
    const std::vector<std::uint8_t> flags(total_no_of_tiles, 0);
    const std::uint32_t state = random_state_for_test();
    restore(words, flags);
    generate_elevation();
    const snapshot fast = take_snapshot();
    restore(words, flags);
    random_set_state_for_test(state);
    literal_generate_elevation();
    expect_same(fast, take_snapshot());
  }
}

// Runs `body`; false when it ended the run (through an exit handler that
// throws, the debug map going to the scratch directory the test works in).
template <class Fn>
bool runs_to_end(Fn&& body) {
  struct ended : std::runtime_error {
    ended() : std::runtime_error("run ended") {}
  };
  set_exit_handler([](int) { throw ended(); });
  bool finished = true;
  try {
    body();
  } catch (const ended&) {
    finished = false;
    log_fp = std::tmpfile();
  }
  set_exit_handler(nullptr);
  return finished;
}

TEST(RiverLiteralReference, WholeRiverRunsMatch) {
  const std::string scratch = test::make_temp_dir();
  char home[4096];
  ASSERT_NE(getcwd(home, sizeof home), nullptr);
  ASSERT_EQ(chdir(scratch.c_str()), 0);
  struct request_case {
    const char* name;
    river_request request;
  };
  const request_case requests[] = {
      {"uniform rain, terrain by flow", {.rain_func = rain_on_land_uniform, .visibility = 12, .change_terrain = TRUE_BYTE}},
      {"uniform rain, visibility 30", {.rain_func = rain_on_land_uniform, .visibility = 30, .change_terrain = TRUE_BYTE}},
      {"terrain rain, mountain rivers",
       {.rain_func = rain_on_land_terrain_dependant,
        .visibility = 80,
        .mountain_rivers = TRUE_BYTE,
        .mountain_river_terrain = PRAIRIE}},
  };
  for (const grid_case& c : GRID_CASES) {
    for (unsigned g = 0; g < c.grids; ++g) {
      for (const request_case& r : requests) {
        SCOPED_TRACE(case_name(c, g) + ", " + r.name);
        test::fresh_grid(c.width, c.height, static_cast<std::uint16_t>(11 + g));
        test::random_lake_grid(c.width, c.height, 77 * c.width + g, c.blots, c.max_radius);
        // Rivers without a changed terrain may not cross GLACIER: keep the
        // land of those runs free of it.
        if (!r.request.change_terrain)
          for (LocCode t = 0; t < total_no_of_tiles; ++t)
            if (world[t] == GLACIER) world[t] = TUNDRA;
        const std::vector<TileWord> words(world, world + total_no_of_tiles);
        const std::vector<std::uint8_t> flags(total_no_of_tiles, 0);
        const std::uint32_t state = random_state_for_test();

        const std::uint8_t claimed = flags_in_use;
        const bool fast_finished = runs_to_end([&] { add_rivers(&r.request); });
        const snapshot fast = take_snapshot();
        EXPECT_TRUE(fast_finished);  // the cases are chosen to run through
        if (fast_finished) { EXPECT_EQ(flags_in_use, 0); }
        flags_in_use = claimed;
        restore(words, flags);
        random_set_state_for_test(state);
        EXPECT_EQ(runs_to_end([&] { literal_add_rivers(&r.request); }), fast_finished);
        expect_same(fast, take_snapshot());
      }
    }
  }
  EXPECT_EQ(chdir(home), 0);
}

}  // namespace
}  // namespace landloom
