// The weighted terrain draw, the terrain weights of new land, and the uniform
// pick among tiles matching a scratch-flag pattern.
#include "shapes/pattern_sets.h"
#include "shapes/terrain_draw.h"

#include <tuple>

#include "common/literal_reference.h"
#include "shapes/shapes_fixture.h"

namespace landloom::test {
namespace {

class TerrainDraw : public ShapesTest {};

// Weights of the worked example: sum 750.
constexpr terrain_weights EXAMPLE_WEIGHTS = {0, 100, 50, 100, 20, 0, 100, 200, 100, 80};

TEST_F(TerrainDraw, WeightsBecomeCumulativeTruncatedThresholds) {
  terrain_weights w = EXAMPLE_WEIGHTS;
  weights_to_thresholds(&w);
  const terrain_weights expected = {0, 4368, 6552, 10920, 11793, 11793, 16161, 24898, 29266, 32761};
  EXPECT_EQ(w, expected);
}

// Thresholds as first written: every quotient in 64 bits.
terrain_weights literal_thresholds(terrain_weights w) {
  std::uint64_t sum = 0;
  for (std::uint32_t weight : w) sum += weight;
  std::uint32_t threshold = 0;
  for (std::uint32_t& weight : w) {
    if (sum != 0) threshold += static_cast<std::uint32_t>(std::uint64_t{weight} * 32767 / sum);
    weight = threshold;
  }
  return w;
}

// Sums on both sides of the largest one taken in 32 bits, and weights so
// large that the sum needs more than 32 bits.
TEST_F(TerrainDraw, ThresholdsMatchTheirLiteralForm) {
  std::uint32_t state = 7;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 4;
  };
  const std::uint32_t scales[] = {1, 300, 0x1FFFF / 10, 0x1FFFF / 9, 0x20000 / 8, 0xFFFF, 0xFFFFFFFFu};
  for (std::uint32_t scale : scales)
    for (int k = 0; k < 2000; ++k) {
      terrain_weights w;
      for (std::uint32_t& weight : w) weight = next() % 3 == 0 ? 0 : next() % scale + (k & 1) * (scale / 2);
      if (k % 7 == 0) w = {0, 0x1FFFF - 3, 1, 1, 1, 0, 0, 0, 0, k % 14 == 0 ? 0u : 1u};  // sum 0x1FFFF and one over
      terrain_weights got = w;
      weights_to_thresholds(&got);
      ASSERT_EQ(got, literal_thresholds(w)) << scale << " " << k;
    }
}

// Every draw on the thresholds of random weights, empty slots and all.
TEST_F(TerrainDraw, RisingDrawIsTheFirstSlotAboveIt) {
  std::uint32_t state = 11;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 4;
  };
  for (int k = 0; k < 60; ++k) {
    terrain_weights w;
    for (std::uint32_t& weight : w) weight = next() % 4 == 0 ? 0 : next() % (k < 30 ? 400 : 0x7FFFFFFF);
    if (k == 0) w = {};
    weights_to_thresholds(&w);
    for (std::uint32_t draw = 0; draw <= 0xFFFF; ++draw)
      ASSERT_EQ(terrain_for_rising_draw(w, static_cast<std::uint16_t>(draw)),
                terrain_for_draw(w, static_cast<std::uint16_t>(draw)))
          << k << " " << draw;
  }
}

TEST_F(TerrainDraw, DrawSelectsFirstSlotAboveIt) {
  terrain_weights thresholds = EXAMPLE_WEIGHTS;
  weights_to_thresholds(&thresholds);
  struct Case {
    std::uint16_t draw;
    TileWord terrain;
  };
  const Case cases[] = {
      {0, GRASSLAND},       // the empty OCEAN slot never wins
      {4367, GRASSLAND},    {4368, DESERT},    {6552, PRAIRIE},
      {11792, TUNDRA},      {11793, TERRAIN_7},  // the GLACIER slot is empty
      {24897, FOREST},      {29265, HILLS},
      {29266, MOUNTAINS},   {32760, MOUNTAINS},
      {32761, MOUNTAINS},   {32767, MOUNTAINS},  // the rounding leftovers go to MOUNTAINS too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    EXPECT_EQ(terrain_for_draw(thresholds, c.draw), c.terrain);
  }
}

TEST_F(TerrainDraw, DrawTileTakesExactlyOneDrawAndLeavesThresholds) {
  for (std::uint16_t seed = 1; seed <= 50; ++seed) {
    start(seed);
    const std::uint32_t before = random_state_for_test();
    terrain_weights w = EXAMPLE_WEIGHTS;
    const TileWord got = draw_tile(&w);
    ASSERT_EQ(draws_since(before), 1);
    random_set_state_for_test(before);
    terrain_weights thresholds = EXAMPLE_WEIGHTS;
    weights_to_thresholds(&thresholds);
    EXPECT_EQ(w, thresholds);
    EXPECT_EQ(got, terrain_for_draw(thresholds, random_draw())) << "seed " << seed;
  }
}

TEST_F(TerrainDraw, ZeroWeightsGiveMountainsInsteadOfDividingByZero) {
  terrain_weights w{};
  EXPECT_EQ(draw_tile(&w), MOUNTAINS);
  EXPECT_EQ(w, terrain_weights{});
}

// Weights of new land at the centre of the grid for hand-painted
// surroundings; `paint` writes tiles relative to the centre's neighbour and
// city lists.
TEST_F(TerrainDraw, IslandTileWeightsFollowTheSurroundings) {
  const LocCode centre = at(15, 20);
  neighborhood_record nb;
  set_neighborhood_tiles(centre, &nb);
  city_record city;
  set_city_tiles(centre, &city);
  struct Case {
    const char* name;
    std::function<void()> paint;
    terrain_weights expected;  // OCE GRA DES PRA TUN GLA T7 FOR HIL MOU
  };
  const std::vector<Case> cases = {
      {"open ocean: base weights", [] {}, EXAMPLE_WEIGHTS},
      {"unassigned all around counts as nothing", [] { fill(UNASSIGNED); }, EXAMPLE_WEIGHTS},
      {"a mountain neighbour acts as city tile and as neighbour",
       [&] { world[nb.loc[NB_E]] = MOUNTAINS; },
       {0, 200, 50, 200, 20, 0, 120, 300, 300, 460}},
      {"a mountain at the edge of the city area acts once",
       [&] { world[city.loc[0]] = MOUNTAINS; },
       {0, 150, 50, 150, 20, 0, 110, 250, 200, 260}},
      {"desert neighbour before tundra neighbour: tundra wipes desert",
       [&] {
         world[nb.loc[NB_N]] = DESERT;
         world[nb.loc[NB_E]] = TUNDRA;
       },
       {0, 100, 0, 100, 80, 0, 100, 200, 100, 80}},
      {"tundra neighbour before desert neighbour: desert wipes tundra",
       [&] {
         world[nb.loc[NB_N]] = TUNDRA;
         world[nb.loc[NB_E]] = DESERT;
       },
       {0, 100, 300, 100, 0, 0, 100, 200, 100, 80}},
      {"tundra in the city area only zeroes the desert base",
       [&] { world[city.loc[19]] = TUNDRA; },
       {0, 100, 0, 100, 20, 0, 100, 200, 100, 80}},
      {"glacier in the city area only has no effect",
       [&] { world[city.loc[1]] = GLACIER; },
       EXAMPLE_WEIGHTS},
      {"glacier neighbour adds glacier and zeroes desert",
       [&] { world[nb.loc[NB_S]] = GLACIER; },
       {0, 100, 0, 100, 20, 200, 100, 200, 100, 80}},
      {"terrain 7 neighbour zeroes desert",
       [&] { world[nb.loc[NB_W]] = TERRAIN_7; },
       {0, 200, 0, 200, 20, 0, 130, 300, 200, 80}},
      {"river and bonus bits do not change the rule",
       [&] { world[nb.loc[NB_SE]] = FOREST | RIVER | BONUS_RESOURCE_1; },
       {0, 200, 50, 200, 20, 0, 120, 400, 200, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill(OCEAN);
    c.paint();
    EXPECT_EQ(island_tile_weights(centre, 50, 100, 20), c.expected);
  }
}

// The weights as written first: base weights, then each city-area tile and
// each neighbour in list order adding its row of the table or zeroing slots.
terrain_weights literal_island_tile_weights(LocCode code, std::uint32_t desert, std::uint32_t prairie,
                                            std::uint32_t tundra) {
  terrain_weights w = {0, 100, desert, prairie, tundra, 0, 100, 200, 100, 80};
  enum { D = 2, T = 4, G = 5 };
  auto add = [&w](std::array<std::uint32_t, 10> a) {
    for (int s = 0; s < 10; ++s) w[s] += a[s];
  };
  auto rule = [&](TileWord terrain, bool neighbour) {
    switch (terrain) {
      case GRASSLAND: add({0, 100, 0, 50, 0, 0, 10, 50, 50, 0}); break;
      case DESERT: w[T] = w[G] = 0; if (neighbour) w[D] += 300; break;
      case PRAIRIE: add({0, 50, 0, 100, 0, 0, 10, 50, 50, 0}); break;
      case TUNDRA: w[D] = 0; if (neighbour) w[T] += 80; break;
      case GLACIER: if (neighbour) { w[D] = 0; w[G] += 200; } break;
      case TERRAIN_7:
        add({0, 50, 0, 50, 0, 0, neighbour ? 10u : 20u, 50, 50, 0});
        if (neighbour) w[D] = 0;
        break;
      case FOREST: add({0, 50, 0, 50, 0, 0, 10, 100, 50, 20}); break;
      case HILLS: add({0, 50, 0, 50, 0, 0, 10, 50, 100, 20}); break;
      case MOUNTAINS: add({0, 50, 0, 50, 0, 0, 10, 50, 100, neighbour ? 200u : 180u}); break;
      default: break;
    }
  };
  city_record city;
  set_city_tiles(code, &city);
  for (TileWord word : city.tile) rule(terrain_of(word), false);
  neighborhood_record nb;
  set_neighborhood_tiles(code, &nb);
  for (TileWord word : nb.tile) rule(terrain_of(word), true);
  return w;
}

TEST_F(TerrainDraw, IslandWeightsMatchTheirLiteralFormOnRandomGrids) {
  constexpr TileWord LEGAL[] = {OCEAN, GRASSLAND, DESERT, PRAIRIE, TUNDRA, GLACIER,
                                TERRAIN_7, FOREST, HILLS, MOUNTAINS, GRASSLAND | RIVER | BONUS_RESOURCE_2};
  // Map-like grids, then grids so small or flat that every city area meets
  // the seam or a pole.
  constexpr std::uint32_t SMALL[][2] = {{3, 5}, {4, 2}, {5, 7}, {7, 2}, {3, 3}, {6, 9}};
  for (std::uint32_t g = 0; g < 18; ++g) {
    if (g < 12)
      start(1, 20 + 3 * g, 24 + 2 * g);
    else
      start(1, SMALL[g - 12][0], SMALL[g - 12][1]);
    std::uint32_t state = g + 1;
    auto next = [&state](std::uint32_t bound) {
      state = state * 1103515245u + 12345u;
      return (state >> 8) % bound;
    };
    const std::uint32_t kinds = 2 + g % 10;  // few kinds make long runs of zeroing rules
    for (LocCode c = 0; c < total_no_of_tiles; ++c) world[c] = LEGAL[next(kinds)];
    for (LocCode c = 0; c < total_no_of_tiles; ++c) {
      std::uint32_t desert = next(500), prairie = next(500), tundra = next(500);
      if (c % 5 == 0) {  // base weights so large that the additions wrap round
        desert = 0xFFFFFF00u + next(256);
        prairie = 0xFFFFFFFFu - next(100);
        tundra = 0xFFFFFFC0u + next(64);
      }
      ASSERT_EQ(island_tile_weights(c, desert, prairie, tundra), literal_island_tile_weights(c, desert, prairie, tundra))
          << "grid " << g << " tile " << c;
    }
  }
}

TEST_F(TerrainDraw, FoundGrasslandAndMountainKeysReplaceTheirBaseWeights) {
  fill(OCEAN);
  basic_probability_grassland = 0;
  found_basic_probability_grassland = 0xFF;
  basic_probability_mountains = 5000;
  found_basic_probability_mountains = 0xFF;
  const terrain_weights expected = {0, 0, 50, 100, 20, 0, 100, 200, 100, 5000};
  EXPECT_EQ(island_tile_weights(at(15, 20), 50, 100, 20), expected);

  found_basic_probability_grassland = 0;  // a value without its found flag is ignored
  found_basic_probability_mountains = 0;
  EXPECT_EQ(island_tile_weights(at(15, 20), 50, 100, 20), EXAMPLE_WEIGHTS);
}

TEST_F(TerrainDraw, IslandTileIsDrawnFromItsWeights) {
  for (std::uint16_t seed = 1; seed <= 30; ++seed) {
    start(seed);
    fill(OCEAN);
    world[at(14, 20)] = HILLS;
    const std::uint32_t before = random_state_for_test();
    const TileWord got = draw_island_tile(at(15, 20), 50, 100, 20);
    ASSERT_EQ(draws_since(before), 1);
    terrain_weights w = island_tile_weights(at(15, 20), 50, 100, 20);
    random_set_state_for_test(before);
    EXPECT_EQ(got, draw_tile(&w)) << "seed " << seed;
  }
}

// COAST or a reserved code anywhere in the city area stops the run; every
// neighbour is also a city-area tile, so the city-area message comes first.
TEST_F(TerrainDraw, CoastOrReservedCodeNearNewLandAborts) {
  const LocCode centre = at(15, 20);
  city_record city;
  set_city_tiles(centre, &city);
  const LocCode edge_of_city = city.loc[18];
  const LocCode neighbour = city.loc[13];
  std::vector<abort_case> cases;
  for (auto [name, tile, word] : std::vector<std::tuple<const char*, LocCode, TileWord>>{
           {"coast at the edge of the city area", edge_of_city, COAST},
           {"coast neighbour", neighbour, COAST},
           {"reserved code 8", neighbour, 8},
           {"reserved code 12", edge_of_city, 12},
           {"reserved code 13 with other bits", edge_of_city, 0x0040000D},
       }) {
    cases.push_back({name, [tile, word] {
                       fill(OCEAN);
                       world[tile] = word;
                     },
                     [centre] { draw_island_tile(centre, 50, 100, 20); }, 19,
                     "^draw_island_tile: illegal tile type \\(1\\)\n$", "", ABORT_NOTICE});
  }
  expect_aborts(cases);
}

TEST_F(TerrainDraw, PatternPickWithoutMatchDrawsNothing) {
  world_flags[5] = 0x40;
  const std::uint32_t before = random_state_for_test();
  EXPECT_EQ(draw_on_flag_pattern_match(0x41, 0x41), NO_TILE);
  EXPECT_EQ(random_state_for_test(), before);
}

TEST_F(TerrainDraw, PatternPickWithOneMatchStillDraws) {
  fill_flags(0x40);
  world_flags[777] = 0x00;
  const std::uint32_t before = random_state_for_test();
  EXPECT_EQ(draw_on_flag_pattern_match(0x40, 0x00), 777u);
  EXPECT_EQ(draws_since(before), 1);
}

// The pick is the k-th matching tile in location order for the drawn k, and
// every matching tile can come up.
TEST_F(TerrainDraw, PatternPickIsTheKthMatchInLocationOrder) {
  for (LocCode c = 0; c < total_no_of_tiles; ++c) world_flags[c] = static_cast<std::uint8_t>((c * 7) % 5);
  std::vector<LocCode> matches;
  for (LocCode c = 0; c < total_no_of_tiles; ++c)
    if ((world_flags[c] & 0x03) == 0x02) matches.push_back(c);
  ASSERT_FALSE(matches.empty());
  std::set<LocCode> seen;
  for (int trial = 0; trial < 20000; ++trial) {
    const std::uint32_t before = random_state_for_test();
    const LocCode got = draw_on_flag_pattern_match(0x03, 0x02);
    const std::uint32_t after = random_state_for_test();
    random_set_state_for_test(before);
    const std::uint16_t k = random_draw_range(1, static_cast<std::uint16_t>(matches.size()));
    ASSERT_EQ(random_state_for_test(), after);
    ASSERT_EQ(got, matches[k - 1]);
    seen.insert(got);
  }
  EXPECT_EQ(seen.size(), matches.size());
}

// The eight-bytes-at-a-time pick gives the literal pick's tile and draws on
// random scratch bytes of every density, every grid size and all patterns
// the builders use (value bits outside the mask included, which match
// nothing).
TEST_F(TerrainDraw, PatternPickMatchesTheLiteralScan) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{30, 46}, {40, 52}, {50, 60}, {60, 70}, {75, 82}, {100, 96}, {7, 3}};
  test_rng rng{99};
  auto next = [&] { return rng.next(); };
  int found = 0, none = 0;
  for (auto [w, h] : sizes) {
    for (int grid = 0; grid < 30; ++grid) {
      start(static_cast<std::uint16_t>(grid + 1), w, h);
      const std::uint32_t sparse = next() % 4;  // 0: dense bytes, else mostly zero
      for (LocCode c = 0; c < total_no_of_tiles; ++c)
        world_flags[c] = static_cast<std::uint8_t>(sparse && next() % (sparse * 200) ? 0 : next());
      for (int trial = 0; trial < 40; ++trial) {
        const std::uint8_t mask = static_cast<std::uint8_t>(next());
        const std::uint8_t value = static_cast<std::uint8_t>(trial % 5 == 0 ? next() : next() & mask);
        const std::uint32_t before = random_state_for_test();
        const LocCode expected = literal_draw_on_flag_pattern_match(mask, value);
        const std::uint32_t after = random_state_for_test();
        random_set_state_for_test(before);
        ASSERT_EQ(draw_on_flag_pattern_match(mask, value), expected)
            << w << "x" << h << " grid " << grid << " mask " << int(mask) << " value " << int(value);
        ASSERT_EQ(random_state_for_test(), after);
        (expected == NO_TILE ? none : found)++;
      }
    }
  }
  EXPECT_GT(found, 1000);
  EXPECT_GT(none, 100);
}

// Counts kept through scattered changes of the scratch bytes draw the tile
// and make the draw of the pattern pick over the same bytes; each trial
// changes a few bytes (recounting them) and draws with both.
TEST_F(TerrainDraw, KeptCountsDrawAsThePatternPick) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{30, 46}, {100, 96}, {61, 3}, {7, 3}};
  test_rng rng{2024};
  auto next = [&] { return rng.next(); };
  int found = 0, none = 0;
  for (auto [w, h] : sizes) {
    for (int grid = 0; grid < 8; ++grid) {
      start(static_cast<std::uint16_t>(grid + 1), w, h);
      for (LocCode c = 0; c < total_no_of_tiles; ++c) world_flags[c] = static_cast<std::uint8_t>(next() % 5 ? 0 : next());
      const std::uint8_t mask = static_cast<std::uint8_t>(next() | 1);
      const std::uint8_t value = static_cast<std::uint8_t>(grid % 4 == 0 ? next() : next() & mask);
      kept_pattern_counts kept(mask, value);
      for (int trial = 0; trial < 60; ++trial) {
        for (int change = static_cast<int>(next() % 4); change > 0; --change) {
          const LocCode c = next() % total_no_of_tiles;
          world_flags[c] = static_cast<std::uint8_t>(trial % 3 ? next() : 0);
          kept.recount(c);
        }
        const std::uint32_t before = random_state_for_test();
        const LocCode expected = draw_on_flag_pattern_match(mask, value);
        const std::uint32_t after = random_state_for_test();
        random_set_state_for_test(before);
        ASSERT_EQ(kept.draw(), expected) << w << "x" << h << " grid " << grid << " trial " << trial;
        ASSERT_EQ(random_state_for_test(), after);
        (expected == NO_TILE ? none : found)++;
      }
    }
  }
  EXPECT_GT(found, 500);
  EXPECT_GT(none, 10);
}

TEST_F(TerrainDraw, PatternPickWithEmptyMaskPicksAnyTile) {
  fill_flags(0xFF);
  std::set<LocCode> seen;
  for (int trial = 0; trial < 200; ++trial) {
    const LocCode got = draw_on_flag_pattern_match(0x00, 0x00);
    ASSERT_LT(got, total_no_of_tiles);
    seen.insert(got);
  }
  EXPECT_GT(seen.size(), 150u);
}

}  // namespace
}  // namespace landloom::test
