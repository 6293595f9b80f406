// Elevation and water flow: the downstream rule, flowable tiles, drained
// basins, the flow passes with their 201-pass limit and 16-bit sums, erosion
// under uniform rain, the rain functions and the checks of add_rivers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rivers/river_fixture.h"
#include "support/random.h"

namespace landloom::test {
namespace {

// ---- flows_to ----

// What one adjacent neighbour (NE, SE, SW, NW) of the tested tile is.
struct side {
  char kind;            // 'w' water, 'l' land, 'm' land with the river-flow mark, 'o' off the map
  std::uint16_t height;  // elevation of land
};

struct flows_case {
  const char* name;
  std::uint16_t centre;
  side sides[4];
  int expected;  // neighbour index 1, 3, 5, 7 or -1 for none
};

const flows_case FLOWS_CASES[] = {
    {"water wins over lower land before it", 500, {{'l', 10}, {'l', 20}, {'w', 0}, {'l', 5}}, 5},
    {"first water in order", 500, {{'l', 900}, {'w', 0}, {'w', 0}, {'l', 1}}, 3},
    {"marked lower neighbour before water wins", 500, {{'m', 499}, {'w', 0}, {'l', 1}, {'l', 1}}, 1},
    {"marked neighbour not lower is passed over", 500, {{'m', 500}, {'l', 700}, {'w', 0}, {'l', 1}}, 5},
    {"marked neighbour after water loses", 500, {{'l', 900}, {'w', 0}, {'m', 1}, {'l', 1}}, 3},
    {"marked lower wins over lower unmarked", 500, {{'l', 100}, {'l', 100}, {'m', 400}, {'l', 100}}, 5},
    {"lowest land, first on ties", 500, {{'l', 300}, {'l', 200}, {'l', 200}, {'l', 250}}, 3},
    {"lowest only when strictly lower", 500, {{'l', 500}, {'l', 600}, {'l', 500}, {'l', 800}}, -1},
    {"one step lower is enough", 500, {{'l', 600}, {'l', 600}, {'l', 600}, {'l', 499}}, 7},
    {"off-map sides are skipped", 500, {{'o', 0}, {'l', 501}, {'l', 400}, {'o', 0}}, 5},
};

TEST(FlowsTo, FollowsWaterThenMarkedLowerLandThenLowestLand) {
  for (const flows_case& c : FLOWS_CASES) {
    SCOPED_TRACE(c.name);
    river_grid(30, 46, GRASSLAND, 1000);
    const bool off_north = c.sides[0].kind == 'o';
    const LocCode t = off_north ? at(11, 0) : at(11, 20);
    elev[t] = c.centre;
    const int index[4] = {1, 3, 5, 7};
    for (int i = 0; i < 4; ++i) {
      const LocCode n = neighbour(t, index[i]);
      if (c.sides[i].kind == 'o') {
        ASSERT_GE(n, total_no_of_tiles);
        continue;
      }
      world[n] = c.sides[i].kind == 'w' ? OCEAN : GRASSLAND;
      elev[n] = c.sides[i].height;
      if (c.sides[i].kind == 'm') world_flags[n] = RIVER_FLOW_MARK;
    }
    const LocCode expected = c.expected < 0 ? NO_TILE : neighbour(t, c.expected);
    EXPECT_EQ(flows_to(t), expected);
  }
}

// ---- flowable tiles and drained basins ----

// Land sloping up from a sea in row 0: elevation 1000 + 10 per row.
void northern_slope() {
  river_grid(30, 46, GRASSLAND, 0);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (t < LX) world[t] = OCEAN;
    elev[t] = t < LX ? 0 : static_cast<std::uint16_t>(1000 + 10 * (t / LX));
  }
}

bool chain_reaches_water(LocCode t) {
  for (int steps = 0; steps < 10000; ++steps) {
    if (!is_land_tile(t)) return true;
    t = flows_to(t);
    if (t == NO_TILE) return false;
  }
  return false;
}

TEST(FlowableTiles, MarkExactlyTheTilesWhoseChainEndsInWater) {
  northern_slope();
  const LocCode pit = at(10, 10);
  elev[pit] = 50;
  world_flags[at(3, 3)] = 0x10;  // a stale bit is cleared first
  world[at(3, 3)] = GRASSLAND;
  elev[at(3, 3)] = 5000;  // a peak: flows downhill, stays flowable
  tag_all_flowable_tiles(0x10);
  unsigned trapped = 0;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    const bool flowable = (world_flags[t] & 0x10) != 0;
    EXPECT_EQ(flowable, chain_reaches_water(t)) << t;
    if (!flowable) ++trapped;
  }
  EXPECT_FALSE(world_flags[pit] & 0x10);
  EXPECT_FALSE(world_flags[neighbour(pit, NB_NE)] & 0x10);  // flows into the pit
  EXPECT_GT(trapped, 3u);
  EXPECT_TRUE(world_flags[0] & 0x10);  // water
}

TEST(ForceFlow, DrainsAClosedBasinFromTheRimInwards) {
  northern_slope();
  // A basin: a low tile with its two northern neighbours a little higher;
  // everything around them is higher still.
  const LocCode pit = at(10, 10);
  const LocCode ne = neighbour(pit, NB_NE), nw = neighbour(pit, NB_NW);
  const LocCode se = neighbour(pit, NB_SE), sw = neighbour(pit, NB_SW);
  elev[pit] = 50;
  elev[ne] = 60;
  elev[nw] = 60;
  // A tile already higher than the flowable land it joins keeps its height.
  const std::uint16_t se_before = elev[se], sw_before = elev[sw];
  const std::vector<std::uint16_t> before(elev, elev + total_no_of_tiles);
  tag_all_flowable_tiles(0x10);
  const std::vector<std::uint8_t> flowable_before(world_flags, world_flags + total_no_of_tiles);

  force_flow();

  // The rim tiles join the slope (row 8 at 1080) one above it, the pit one
  // above the rim, and the tiles south of the pit stay as they were.
  EXPECT_EQ(elev[nw], 1081);
  EXPECT_EQ(elev[ne], 1081);
  EXPECT_EQ(elev[pit], 1082);
  EXPECT_EQ(elev[se], se_before);
  EXPECT_EQ(elev[sw], sw_before);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    EXPECT_TRUE(world_flags[t] & 0x10) << t;
    if (flowable_before[t] & 0x10) { EXPECT_EQ(elev[t], before[t]) << "flowable tile changed: " << t; }
    if (is_land_tile(t)) { EXPECT_TRUE(chain_reaches_water(t)) << t; }
  }
}

TEST(ForceFlow, TiesGoToTheFirstAdjacentNeighbourInOrder) {
  northern_slope();
  // A pit in row 2 whose two upper neighbours drain into the sea of row 0
  // and lie at equal height: the NE one is first, so the pit is raised onto
  // it.
  const LocCode pit = at(10, 2);
  elev[pit] = 50;
  const LocCode ne = neighbour(pit, NB_NE), nw = neighbour(pit, NB_NW);
  elev[ne] = 990;
  elev[nw] = 990;
  force_flow();
  EXPECT_EQ(elev[pit], 991);
  EXPECT_EQ(flows_to(pit), ne);
}

// ---- flow passes ----

TEST(LetItFlow, HeadsMoveOneStepAndMarkRiverFlow) {
  northern_slope();
  // A column of wet tiles flowing north: only its top (southernmost) tile
  // is a head; its water moves one tile and marks it when above visibility.
  const LocCode a = at(5, 6), b = neighbour(a, NB_NE), c = neighbour(b, NB_NE);
  ASSERT_EQ(flows_to(a), b);
  ASSERT_EQ(flows_to(b), c);
  quantity[a] = 7;
  quantity[b] = 2;
  quantity[c] = 1;
  EXPECT_EQ(let_it_flow(6), TRUE_BYTE);
  EXPECT_EQ(quantity[a], 0);
  EXPECT_EQ(quantity[b], 9);
  EXPECT_EQ(erosion[a], 7);
  EXPECT_EQ(erosion[b], 0);
  EXPECT_TRUE(world_flags[a] & RIVER_FLOW_MARK);
  EXPECT_FALSE(world_flags[b] & RIVER_FLOW_MARK);
  EXPECT_TRUE(world_flags[a] & WORK_MARK);  // the head of this pass
  EXPECT_FALSE(world_flags[b] & WORK_MARK);
}

TEST(LetItFlow, WaterLeavesTheLandAndTheSumWrapsAt16Bits) {
  northern_slope();
  const LocCode shore = at(4, 1);  // next to the sea in row 0
  quantity[shore] = 3;
  EXPECT_EQ(let_it_flow(100), FALSE_BYTE);
  EXPECT_EQ(erosion[shore], 3);

  // 65535 + 1 units still on the land add up to 65536: the 16-bit sum is 0
  // and the passes stop although water is left.
  northern_slope();
  const LocCode high = at(8, 30), low = neighbour(high, NB_NE);
  const LocCode other = at(20, 30), below_other = neighbour(other, NB_NE);
  quantity[high] = 65535;
  quantity[other] = 1;
  EXPECT_EQ(let_it_flow(60000), FALSE_BYTE);
  EXPECT_EQ(quantity[low], 65535);
  EXPECT_EQ(quantity[below_other], 1);
  quantity[below_other] = 0;
  EXPECT_EQ(let_it_flow(60000), TRUE_BYTE);
}

TEST(LetItFlow, APitWithoutDownstreamTileLetsItsWaterSeepAway) {
  // Flat land has no strictly lower neighbour: a head there has nowhere to
  // pass its water, which leaves the land through the tile's erosion.
  river_grid(30, 46, GRASSLAND, 1000);
  const LocCode pit = at(12, 30);
  ASSERT_EQ(flows_to(pit), NO_TILE);
  quantity[pit] = 9;
  EXPECT_EQ(let_it_flow(5), FALSE_BYTE);
  EXPECT_EQ(quantity[pit], 0);
  EXPECT_EQ(erosion[pit], 9);
  EXPECT_TRUE(world_flags[pit] & RIVER_FLOW_MARK);
}

TEST(LetItFlow, ErosionAddsUpWith16BitWrap) {
  northern_slope();
  const LocCode a = at(5, 20), b = neighbour(a, NB_NE);
  erosion[b] = 65000;
  quantity[a] = 600;
  let_it_flow(60000);
  let_it_flow(60000);
  EXPECT_EQ(erosion[b], static_cast<std::uint16_t>(65600));
}

// A path of adjacent tiles snaking through the grid in bands of two rows,
// east and west in turn, each tile touching only its predecessor and its
// successor.
std::vector<LocCode> lay_snake(LocCode start, unsigned bands, unsigned band_width) {
  std::vector<int> moves;
  for (unsigned band = 0; band < bands; ++band) {
    const bool east = band % 2 == 0;
    for (unsigned i = 0; i < band_width; ++i) {
      moves.push_back(east ? NB_SE : NB_SW);
      moves.push_back(east ? NB_NE : NB_NW);
    }
    const int down = east ? NB_SE : NB_SW;
    for (int m : {down, down, down, east ? NB_SW : NB_SE}) moves.push_back(m);
  }
  std::vector<LocCode> path{start};
  for (int m : moves) path.push_back(neighbour(path.back(), m));
  return path;
}

TEST(ErosionCycle, StopsAfter201FlowPasses) {
  river_grid(60, 70, GRASSLAND, 60000);
  const std::vector<LocCode> snake = lay_snake(at(4, 1), 3, 50);
  // A well-formed chain: each tile touches its neighbours on the path only.
  std::map<LocCode, size_t> index_of;
  for (size_t i = 0; i < snake.size(); ++i) {
    ASSERT_LT(snake[i], total_no_of_tiles);
    ASSERT_TRUE(index_of.emplace(snake[i], i).second) << "snake crosses itself at " << i;
  }
  for (size_t i = 0; i < snake.size(); ++i)
    for (int d : ADJACENT_ENTRIES) {
      auto found = index_of.find(neighbour(snake[i], d));
      if (found != index_of.end()) { ASSERT_TRUE(found->second + 1 == i || found->second == i + 1) << i; }
    }
  ASSERT_GT(snake.size(), 260u);
  for (size_t i = 0; i < snake.size(); ++i) elev[snake[i]] = static_cast<std::uint16_t>(50000 - i);
  // The only water touches the end of the snake and no other snake tile.
  LocCode sea = NO_TILE;
  for (int d : ADJACENT_ENTRIES) {
    LocCode n = neighbour(snake.back(), d);
    bool touches_other = false;
    for (int e : ADJACENT_ENTRIES)
      for (size_t i = 0; i + 1 < snake.size(); ++i) touches_other |= neighbour(n, e) == snake[i];
    bool on_snake = false;
    for (LocCode s : snake) on_snake |= s == n;
    if (n < total_no_of_tiles && !touches_other && !on_snake) {
      sea = n;
      break;
    }
  }
  ASSERT_NE(sea, NO_TILE);
  world[sea] = OCEAN;
  elev[sea] = 0;
  for (size_t i = 0; i + 1 < snake.size(); ++i) ASSERT_EQ(flows_to(snake[i]), snake[i + 1]) << i;

  static LocCode head;
  head = snake.front();
  river_request req{[](LocCode c) -> std::uint16_t { return c == head ? 1 : 0; }, 1000, 0, 0, 0};
  claim_flags(ADD_RIVERS_FLAGS, "test");
  erosion_cycle(&req, 0);
  release_flags(ADD_RIVERS_FLAGS, "test");

  // Tile i moves the one unit of water in pass i + 1: after 201 passes the
  // first 201 tiles have passed it on and the next one still holds it.
  for (size_t i = 0; i < 201; ++i) ASSERT_EQ(erosion[snake[i]], 1) << i;
  EXPECT_EQ(erosion[snake[201]], 0);
  EXPECT_EQ(quantity[snake[201]], 1);
  EXPECT_EQ(elev[snake[0]], 50000 - 1);  // the erosion is carved out
  EXPECT_EQ(elev[snake[201]], 50000 - 201);
  EXPECT_NE(log_text().find("add_rivers: erosion cycle = 0\n"), std::string::npos);
}

TEST(ErosionCycle, UniformRainErodesEachTileByTheLandItDrains) {
  for (std::uint32_t grid_seed : {3u, 8u, 21u}) {
    SCOPED_TRACE(grid_seed);
    fresh_grid(30, 46, 5);
    random_lake_grid(30, 46, grid_seed, 5, 300);
    take_river_arrays();
    claim_flags(ADD_RIVERS_FLAGS, "test");
    clear_flags(ADD_RIVERS_FLAGS);
    generate_elevation();
    // Drained once, the map stays as it is when the cycle drains it again;
    // with the visibility out of reach no river-flow mark steers the flow.
    force_flow();
    std::map<LocCode, unsigned> drained;
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      for (LocCode on = t; is_land_tile(on);) {
        ++drained[on];
        on = flows_to(on);
        ASSERT_NE(on, NO_TILE) << "pit left after draining, from " << t;
      }
    }
    const std::vector<std::uint16_t> before(elev, elev + total_no_of_tiles);
    river_request req{rain_on_land_uniform, 65535, 0, 0, 0};
    erosion_cycle(&req, 1);
    release_flags(ADD_RIVERS_FLAGS, "test");
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      const unsigned expected = is_land_tile(t) ? drained[t] : 0;
      ASSERT_EQ(erosion[t], expected) << t;
      ASSERT_EQ(elev[t], static_cast<std::uint16_t>(before[t] - expected)) << t;
      ASSERT_EQ(quantity[t], 0) << t;
    }
  }
}

// ---- generate_elevation ----

TEST(GenerateElevation, DistancePullAndOneNoiseDrawPerLandTile) {
  river_grid(60, 70, GRASSLAND, 0, 9);
  const LocCode lake = at(10, 10), last = total_no_of_tiles - 1;
  world[lake] = OCEAN;
  // The last location code is water too, but never a member of the
  // distance group; it pulls like any water.
  world[last] = COAST;
  const std::uint32_t state = random_state_for_test();
  for (LocCode t = 0; t < total_no_of_tiles - 2; ++t) random_draw();
  const std::uint32_t after_land_draws = random_state_for_test();
  random_set_state_for_test(state);
  generate_elevation();
  EXPECT_EQ(random_state_for_test(), after_land_draws);

  EXPECT_EQ(elev[lake], 0);
  EXPECT_EQ(elev[last], 0);
  EXPECT_TRUE(world_flags[lake] & WORK_MARK);
  EXPECT_TRUE(world_flags[last] & WORK_MARK);
  EXPECT_FALSE(world_flags[lake + 1] & WORK_MARK);
  // Noise adds at most 3r by a tile's own draw, 2r from each neighbour and r
  // from each other city-area tile, r up to 10.
  const unsigned noise = 3 * 10 + 8 * 2 * 10 + 12 * 10;
  // Beside the lake: 50000 + 100 / 10, minus 30 of pull.
  const LocCode shore = neighbour(lake, NB_SE);
  EXPECT_GE(elev[shore], 50010 - 30);
  EXPECT_LE(elev[shore], 50010 - 30 + noise);
  // Beside the last tile: its distance is the one to the lake (4900), the
  // pull is the 30 of the adjacent last tile.
  const LocCode by_last = neighbour(last, NB_NW);
  ASSERT_EQ(dist_tile_to_tile(by_last, lake), 4900);
  EXPECT_GE(elev[by_last], 50490 - 30);
  EXPECT_LE(elev[by_last], 50490 - 30 + noise);
}

TEST(GenerateElevation, SameSeedSameElevations) {
  std::vector<std::uint16_t> first;
  for (int run = 0; run < 2; ++run) {
    fresh_grid(40, 52, 4242);
    random_lake_grid(40, 52, 5, 6, 300);
    take_river_arrays();
    generate_elevation();
    std::vector<std::uint16_t> now(elev, elev + total_no_of_tiles);
    if (run == 0)
      first = now;
    else
      EXPECT_TRUE(first == now);
  }
}

// ---- rain ----

TEST(Rain, ByTerrain) {
  struct rain_case {
    TileWord word;
    std::uint16_t uniform, by_terrain;
  };
  const rain_case cases[] = {
      {OCEAN, 0, 0},       {COAST | RIVER, 0, 0}, {DESERT, 1, 1},    {TUNDRA, 1, 2},
      {GLACIER, 1, 2},     {GRASSLAND, 1, 3},     {PRAIRIE, 1, 3},   {TERRAIN_7 | BONUS_RESOURCE_1, 1, 3},
      {FOREST, 1, 5},      {HILLS | RIVER, 1, 5}, {MOUNTAINS, 1, 20}, {UNASSIGNED, 0, 0xFFFF},
  };
  fresh_grid();
  for (const rain_case& c : cases) {
    SCOPED_TRACE(c.word);
    world[7] = c.word;
    EXPECT_EQ(rain_on_land_uniform(7), c.uniform);
    if (c.by_terrain != 0xFFFF) { EXPECT_EQ(rain_on_land_terrain_dependant(7), c.by_terrain); }
  }
}

TEST(RainDeathTest, IllegalTerrainEndsTheRun) {
  for (TileWord code : {8u, 12u, 14u, 15u}) {
    SCOPED_TRACE(code);
    const std::string dir = make_temp_dir();
    EXPECT_EXIT(run_in_dir(dir,
                                   [code] {
                                     fresh_grid();
                                     log_fp = std::fopen("landloom.log", "w");
                                     world[33] = code | RIVER;
                                     rain_on_land_terrain_dependant(33);
                                   }),
                testing::ExitedWithCode(19), "");
    EXPECT_EQ(read_file(dir + "/landloom.log"),
              "rain_on_land_terrain_dependant: illegal tile type (" + std::to_string(code) +
                  ") at location code 33\n");
    EXPECT_TRUE(file_exists(dir + "/debug.tavu map"));
  }
}

// ---- add_rivers ----

TEST(AddRivers, WithoutWaterChangesNothing) {
  river_grid(30, 46, FOREST, 0);
  const std::vector<TileWord> words(world, world + total_no_of_tiles);
  const std::uint32_t state = random_state_for_test();
  river_request req{nullptr, 0, 0, 0, 0};  // not even checked
  add_rivers(&req);
  EXPECT_TRUE(std::vector<TileWord>(world, world + total_no_of_tiles) == words);
  EXPECT_EQ(random_state_for_test(), state);
  EXPECT_EQ(flags_in_use, 0);
  const std::string log = log_text();
  EXPECT_NE(log.find(": Entry add_rivers\nadd_rivers: no water tiles on the map => no rivers\n"), std::string::npos);
  EXPECT_EQ(log.find("Exit add_rivers"), std::string::npos);
}

TEST(AddRivers, WaterWithoutLandRunsBothCyclesAndFindsNoMouth) {
  river_grid(30, 46, OCEAN, 0);
  river_request req{rain_on_land_uniform, 5, TRUE_BYTE, 0, 0};
  const std::uint32_t state = random_state_for_test();
  add_rivers(&req);
  EXPECT_EQ(random_state_for_test(), state);
  const std::string log = log_text();
  const char* lines[] = {": Entry add_rivers\n", ": Entry generate_elevation\n", ": Hight profile done\n",
                         ": Exit generate_elevation\n", "\nadd_rivers: erosion cycle = 0\nadd_rivers: erosion cycle = 1\n"
                         "draw_rivers: no_of_start_points = 0\n", ": Exit add_rivers\n"};
  size_t from = 0;
  for (const char* line : lines) {
    size_t found = log.find(line, from);
    ASSERT_NE(found, std::string::npos) << line;
    from = found;
  }
  for (LocCode t = 0; t < total_no_of_tiles; ++t) ASSERT_EQ(world[t], OCEAN);
  EXPECT_EQ(flags_in_use, 0);
}

TEST(AddRivers, LeavesTheClosingBitsAndReleasesItsClaim) {
  fresh_grid(40, 52, 17);
  random_lake_grid(40, 52, 99, 4, 300);
  river_request req{rain_on_land_uniform, 8, TRUE_BYTE, 0, 0};
  add_rivers(&req);
  EXPECT_EQ(flags_in_use, 0);
  unsigned rivers = 0, closed = 0;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (world[t] & RIVER) {
      ++rivers;
      EXPECT_GE(erosion[t], 8) << t;
      EXPECT_TRUE(is_land_tile(t));
    }
    if (world_flags[t] & 0x80) {
      ++closed;
      EXPECT_TRUE(world_flags[t] & 0x40);
    }
  }
  EXPECT_GT(rivers, 0u);
  EXPECT_GT(closed, 0u);
}

TEST(AddRiversDeathTest, MissingRainOrZeroVisibilityEndTheRun) {
  struct bad_case {
    const char* name;
    river_request request;
    const char* line;
  };
  const bad_case cases[] = {
      {"no rain function", {nullptr, 10, 0, 0, 0}, "add_rivers: rain_func == NULL\n"},
      {"visibility 0", {rain_on_land_uniform, 0, 0, 0, 0}, "add_rivers: visibility == 0\n"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir();
    EXPECT_EXIT(run_in_dir(dir,
                                   [&c] {
                                     river_grid(30, 46, GRASSLAND);
                                     world[100] = OCEAN;
                                     log_fp = std::fopen("landloom.log", "w");
                                     add_rivers(&c.request);
                                   }),
                testing::ExitedWithCode(19), "");
    const std::string log = read_file(dir + "/landloom.log");
    EXPECT_EQ(log.substr(log.find('\n') + 1), c.line);
    EXPECT_NE(read_file(dir + "/stdout.txt").find("Map generation aborted."), std::string::npos);
  }
}

TEST(AddRiversDeathTest, ClaimedBitsEndTheRun) {
  const std::string dir = make_temp_dir();
  EXPECT_EXIT(run_in_dir(dir,
                                 [] {
                                   river_grid(30, 46, GRASSLAND);
                                   world[100] = OCEAN;
                                   log_fp = std::fopen("landloom.log", "w");
                                   claim_flags(0x40, "caller");
                                   river_request req{rain_on_land_uniform, 10, 0, 0, 0};
                                   add_rivers(&req);
                                 }),
              testing::ExitedWithCode(19), "");
  const std::string log = read_file(dir + "/landloom.log");
  EXPECT_NE(log.find("add_rivers: flags already in use: 0x40\n"), std::string::npos);
}

}  // namespace
}  // namespace landloom::test
