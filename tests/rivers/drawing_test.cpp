// River drawing: the sorted queue and its limit, the terrain of river tiles
// by flow, the downstream side, the closing of the tiles beside a river and
// the mouths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rivers/river_fixture.h"
#include "support/random.h"

namespace landloom::test {
namespace {

// ---- queue ----

TEST(RiverQueue, YieldsLargestErosionFirstAndTheLaterOfEqualOnes) {
  river_grid(30, 46, GRASSLAND);
  // Tiles 100 to 106 take these flows in turn. The table is kept in ascending order and an equal
  // flow goes in behind the earlier ones, so 100, 102 and 106 (flow 5) stand in that order. Since
  // tab_get takes from the end, they come out as 106, 102, 100.
  const std::uint16_t flows[] = {5, 3, 5, 1, 9, 3, 5};
  for (LocCode t = 0; t < 7; ++t) erosion[100 + t] = flows[t];
  no_of_start_points = 0;
  for (LocCode t = 0; t < 7; ++t) tab_put(100 + t);
  EXPECT_EQ(no_of_start_points, 7);
  const std::vector<LocCode> sorted(start_point.begin(), start_point.begin() + 7);
  EXPECT_EQ(sorted, (std::vector<LocCode>{103, 101, 105, 100, 102, 106, 104}));
  std::vector<LocCode> order;
  while (no_of_start_points) order.push_back(tab_get());
  EXPECT_EQ(order, (std::vector<LocCode>{104, 106, 102, 100, 105, 101, 103}));
}

TEST(RiverQueueDeathTest, The200thPendingEntryEndsTheRun) {
  // Made in the parent, which still needs the path to read the log and find the debug map after
  // the child has ended.
  const std::string dir = make_temp_dir();
  EXPECT_EXIT(run_in_dir(dir,
                                 [] {
                                   river_grid(30, 46, GRASSLAND);
                                   log_fp = std::fopen("landloom.log", "w");
                                   no_of_start_points = 0;
                                   for (LocCode t = 0; t < 199; ++t) tab_put(t);
                                   // This marker proves that the first 199 entries went in: the
                                   // log must hold it before the table full message, so the call
                                   // with tile 500 is the one that fails.
                                   std::fprintf(log_fp, "199 pending\n");
                                   tab_put(500);
                                 }),
              testing::ExitedWithCode(19), "");
  EXPECT_EQ(read_file(dir + "/landloom.log"), "199 pending\ntab_put: table full\n");
  EXPECT_TRUE(file_exists(dir + "/debug.tavu map"));
}

// ---- terrain by flow ----

// A generator state whose next range draw 1..100 gives r.
std::uint32_t state_drawing(std::uint16_t r) {
  // Tries the states upwards from 1. The draw that tests a state also moves the generator on, so
  // the caller has to set the returned state again. There is no upper bound: an r outside 1 to 100
  // would loop without end.
  for (std::uint32_t s = 1;; ++s) {
    random_set_state_for_test(s);
    if (random_draw_range(1, 100) == r) return s;
  }
}

TEST(ChangeTile, TerrainByFlowBand) {
  struct band_case {
    std::uint16_t flow;  // with visibility 10
    std::uint16_t r;     // 0: no draw expected
    TileWord terrain;
  };
  // With visibility 10 the bands end at flows 70, 50 and 20, and the rows sit on both sides of
  // these limits and of the draw limits. At flow 20 a draw of 40 gives GRASSLAND, 41 to 50 HILLS
  // and 51 FOREST; at flow 21 the same 41 still gives GRASSLAND.
  const band_case cases[] = {
      {71, 0, GRASSLAND}, {65535, 0, GRASSLAND},                          // above 7v
      {70, 70, GRASSLAND}, {70, 71, FOREST},  {51, 1, GRASSLAND}, {51, 100, FOREST},  // 5v < e <= 7v
      {50, 50, GRASSLAND}, {50, 51, FOREST},  {21, 41, GRASSLAND}, {21, 51, FOREST},                 // 2v < e <= 5v
      {20, 40, GRASSLAND}, {20, 41, HILLS},   {20, 50, HILLS},  {20, 51, FOREST},  // e <= 2v
      {0, 45, HILLS},      {0, 100, FOREST},
  };
  for (const band_case& c : cases) {
    SCOPED_TRACE("flow " + std::to_string(c.flow) + ", r " + std::to_string(c.r));
    river_grid(30, 46, MOUNTAINS);
    // The river, bonus and start bits are there to be kept: change_tile may replace the terrain
    // code only.
    world[40] = MOUNTAINS | RIVER | BONUS_RESOURCE_2 | COMPUTER_START;
    erosion[40] = c.flow;
    // Without an expected draw the start state does not matter, so a fixed one serves.
    const std::uint32_t state = c.r ? state_drawing(c.r) : 12345;
    random_set_state_for_test(state);
    change_tile(40, 10);
    EXPECT_EQ(world[40], c.terrain | RIVER | BONUS_RESOURCE_2 | COMPUTER_START);
    if (c.r) {
      random_set_state_for_test(state);
      // One raw draw gives the state that a single range draw must leave behind.
      random_draw();
    } else {
      random_set_state_for_test(state);
    }
    const std::uint32_t expected_state = random_state_for_test();
    // The second run starts from the same state and checks what the generator is left with. The
    // tile no longer holds MOUNTAINS by now, yet the number of draws must be the same, as it
    // depends on the flow.
    random_set_state_for_test(state);
    change_tile(40, 10);
    EXPECT_EQ(random_state_for_test(), expected_state) << "one draw when drawn, none above 7v";
  }
}

TEST(ChangeTile, HillsOneTimeInTenOnLowFlow) {
  river_grid(30, 46, MOUNTAINS, 1000, 3);
  unsigned hills = 0;
  // Each draw value occurs exactly once, so the count is exact and not a matter of chance: flow 7
  // is in the lowest band, where the ten values 41 to 50 give HILLS.
  for (std::uint16_t r = 1; r <= 100; ++r) {
    random_set_state_for_test(state_drawing(r));
    erosion[40] = 7;
    change_tile(40, 10);
    if (terrain_of(world[40]) == HILLS) ++hills;
  }
  EXPECT_EQ(hills, 10u);
}

// ---- one river tile: downstream side, upstream tiles, closing ----

// Tile names around a river tile by their offset from the downstream side.
struct around {
  LocCode A, B, C, E, F;
};

around around_of(LocCode t, int d) {
  // C lies opposite the downstream side, A and F at right angles to it, B between A and C, and E
  // between C and F. The two tiles flanking the downstream side, offsets 1 and 7, have no name.
  // The remainder wraps the index, so side 6 has A at 0.
  return {neighbour(t, (d + 2) % 8), neighbour(t, (d + 3) % 8), neighbour(t, (d + 4) % 8), neighbour(t, (d + 5) % 8),
          neighbour(t, (d + 6) % 8)};
}

// Land at 1000 with the river tile t lower (500) and water on its
// downstream side d; the upstream tiles named in `continuing` carry enough
// flow, lie higher and so run into t.
LocCode one_river_tile(int d, const std::string& continuing, std::uint16_t visibility) {
  river_grid(30, 46, GRASSLAND, 1000);
  const LocCode t = at(12, 20);
  elev[t] = 500;
  erosion[t] = 400;
  world[neighbour(t, d)] = OCEAN;
  const around a = around_of(t, d);
  for (char name : continuing) {
    // Only A, C and F can be asked for; any other letter would land on F.
    const LocCode up = name == 'A' ? a.A : name == 'C' ? a.C : a.F;
    // Exactly the visibility, the smallest flow that still continues a river.
    erosion[up] = visibility;
    elev[up] = 2000;
  }
  no_of_start_points = 0;
  return t;
}

std::string closed_names(LocCode t, int d) {
  const around a = around_of(t, d);
  std::string names;
  const std::pair<char, LocCode> all[] = {{'A', a.A}, {'B', a.B}, {'C', a.C}, {'E', a.E}, {'F', a.F}};
  for (const auto& [name, code] : all)
    if (world_flags[code] & 0x80) {
      names += name;
      // A closed tile carries 0x40 along with 0x80, so both bits are checked.
      EXPECT_EQ(world_flags[code] & 0xC0, 0xC0) << name;
    }
  return names;
}

TEST(DrawRiverTile, ClosesTheNeighboursThatDoNotContinueTheRiver) {
  // upstream flags (1 A, 2 C, 4 F) -> the closed neighbours
  struct closing_row {
    const char* continuing;
    const char* closed;
  };
  // A, C and F close when they do not continue the river. B closes when A and C both continue or
  // neither does, and E follows C and F in the same way. For "A" that leaves B open and closes E;
  // for "ACF" both B and E close.
  const closing_row table[] = {
      {"", "ABCEF"}, {"A", "CEF"}, {"C", "AF"}, {"AC", "BF"}, {"F", "ABC"}, {"AF", "C"}, {"CF", "AE"}, {"ACF", "BE"},
  };
  const river_request req{rain_on_land_uniform, 10, TRUE_BYTE, 0, 0};
  for (int d : ADJACENT_ENTRIES) {
    for (const closing_row& row : table) {
      SCOPED_TRACE("downstream " + std::to_string(d) + ", continuing '" + row.continuing + "'");
      const LocCode t = one_river_tile(d, row.continuing, req.visibility);
      const std::vector<TileWord> words(world, world + total_no_of_tiles);
      draw_river_tile(&req, t);
      EXPECT_EQ(closed_names(t, d), row.closed);
      // The continuing tiles are queued in the order A, C, F.
      const around a = around_of(t, d);
      // The continuing tiles all have flow 10, and the queue keeps equal flows in the order they
      // were put in, so its content shows the order of the calls.
      std::vector<LocCode> queued(start_point.begin(), start_point.begin() + no_of_start_points);
      std::vector<LocCode> expected;
      for (char name : std::string(row.continuing)) expected.push_back(name == 'A' ? a.A : name == 'C' ? a.C : a.F);
      EXPECT_EQ(queued, expected);
      EXPECT_TRUE(world[t] & RIVER);
      EXPECT_FALSE(world_flags[t] & 0x80);
      // Only the river tile's word changes; closed tiles keep theirs.
      for (LocCode n = 0; n < total_no_of_tiles; ++n)
        if (n != t) { ASSERT_EQ(world[n], words[n]) << n; }
    }
  }
}

TEST(DrawRiverTile, UpstreamTilesMustBeOpenCarryEnoughFlowAndRunIntoIt) {
  const river_request req{rain_on_land_uniform, 10, TRUE_BYTE, 0, 0};
  const int d = NB_SE;
  struct spoil_case {
    const char* name;
    void (*spoil)(LocCode t, LocCode a);
  };
  // Each spoiler breaks one condition for A alone. In the last one the tile southwest of A drops
  // to 100, below the 500 of the river tile, so A runs there instead.
  const spoil_case cases[] = {
      {"closed", [](LocCode, LocCode a) { world_flags[a] = 0x80; }},
      {"flow one below visibility", [](LocCode, LocCode a) { erosion[a] = 9; }},
      {"runs elsewhere", [](LocCode, LocCode a) { elev[neighbour(a, NB_SW)] = 100; }},
  };
  for (const spoil_case& c : cases) {
    SCOPED_TRACE(c.name);
    const LocCode t = one_river_tile(d, "AC", req.visibility);
    const around a = around_of(t, d);
    c.spoil(t, a.A);
    draw_river_tile(&req, t);
    // Only C continues: A and F are closed.
    EXPECT_EQ(no_of_start_points, 1);
    EXPECT_EQ(start_point[0], a.C);
    // The same result as the "C" row of the closing table: a spoiled A counts as one that never
    // continued.
    EXPECT_EQ(closed_names(t, d), "AF");
  }
}

TEST(DrawRiverTile, DownstreamIsTheLastWaterOrRiverSide) {
  const river_request req{rain_on_land_uniform, 10, TRUE_BYTE, 0, 0};
  struct side_case {
    const char* name;
    std::uint32_t x, y;
    std::vector<int> water, river;
    int downstream;
  };
  // The results fit a pass over NE, SE, SW, NW in which a later match replaces an earlier one,
  // whether water or river. A side off the map counts as water, so in row 0 NW wins over the real
  // water at SE.
  const side_case cases[] = {
      {"water NE and SW", 12, 20, {NB_NE, NB_SW}, {}, NB_SW},
      {"water NE, river NW", 12, 20, {NB_NE}, {NB_NW}, NB_NW},
      {"river SE, water NE", 12, 20, {NB_NE}, {NB_SE}, NB_SE},
      {"row 0: NW off the map", 12, 0, {NB_SE}, {}, NB_NW},
      {"last row: SE and SW off the map", 12, 45, {NB_NE}, {}, NB_SW},
  };
  for (const side_case& c : cases) {
    SCOPED_TRACE(c.name);
    river_grid(30, 46, GRASSLAND, 1000);
    const LocCode t = at(c.x, c.y);
    for (int w : c.water) world[neighbour(t, w)] = COAST;
    for (int r : c.river) world[neighbour(t, r)] = GRASSLAND | RIVER;
    no_of_start_points = 0;
    draw_river_tile(&req, t);
    // Nothing continues: the five tiles away from the downstream side close.
    std::vector<LocCode> expected;
    const around a = around_of(t, c.downstream);
    // Neighbours off the map have codes from total_no_of_tiles upwards and no scratch byte to look
    // at, so both lists leave them out.
    for (LocCode n : {a.A, a.B, a.C, a.E, a.F})
      if (n < total_no_of_tiles) expected.push_back(n);
    std::vector<LocCode> closed;
    // All eight neighbours are searched, so a tile wrongly closed beside the downstream side would
    // show up too.
    for (int i = 0; i < 8; ++i) {
      const LocCode n = neighbour(t, i);
      if (n < total_no_of_tiles && (world_flags[n] & 0x80)) closed.push_back(n);
    }
    // The lists were gathered from different starting sides, so they only compare equal once
    // sorted.
    std::sort(expected.begin(), expected.end());
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, expected);
  }
}

TEST(DrawRiverTile, TerrainWithoutChange) {
  struct terrain_case {
    const char* name;
    TileWord word;
    std::uint8_t mountain_rivers;
    TileWord after;
  };
  const terrain_case cases[] = {
      {"desert stays", DESERT | BONUS_RESOURCE_1, 0, DESERT | BONUS_RESOURCE_1 | RIVER},
      {"mountains become the river terrain", MOUNTAINS | BONUS_RESOURCE_2, TRUE_BYTE,
       PRAIRIE | BONUS_RESOURCE_2 | RIVER},
      {"hills stay with mountain rivers on", HILLS, TRUE_BYTE, HILLS | RIVER},
  };
  for (const terrain_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last field is the terrain that replaces MOUNTAINS when mountain rivers are on; DESERT
    // and HILLS keep theirs.
    const river_request req{rain_on_land_uniform, 10, 0, c.mountain_rivers, PRAIRIE};
    const LocCode t = one_river_tile(NB_NE, "", 10);
    world[t] = c.word;
    const std::uint32_t state = random_state_for_test();
    draw_river_tile(&req, t);
    EXPECT_EQ(world[t], c.after);
    // An unchanged state shows that no random number was drawn for these tiles.
    EXPECT_EQ(random_state_for_test(), state);
  }
}

TEST(DrawRiverTileDeathTest, RiverOnMountainArcticOrWaterEndsTheRun) {
  for (TileWord word : {MOUNTAINS, GLACIER, OCEAN, COAST | RIVER}) {
    SCOPED_TRACE(word);
    const std::string dir = make_temp_dir();
    EXPECT_EXIT(run_in_dir(dir,
                                   [word] {
                                     const LocCode t = one_river_tile(NB_NE, "", 10);
                                     log_fp = std::fopen("landloom.log", "w");
                                     world[t] = word;
                                     // With mountain rivers off, MOUNTAINS is refused here,
                                     // whereas the test above turns it into PRAIRIE. COAST is
                                     // refused even though its river bit is already set.
                                     const river_request req{rain_on_land_uniform, 10, 0, 0, PRAIRIE};
                                     draw_river_tile(&req, t);
                                   }),
                testing::ExitedWithCode(19), "");
    EXPECT_EQ(read_file(dir + "/landloom.log"), "cannot add river to mountain/arctic/water tile\n");
  }
}

// ---- mouths ----

TEST(DrawRivers, MouthsNeedVisibleFlowWaterBesideThemAndNoClosing) {
  river_grid(30, 46, GRASSLAND, 1000);
  for (LocCode x = 0; x < LX; ++x) world[at(x, 0)] = OCEAN;
  // Row 1 touches the sea.  Flows: exactly the visibility, one below it, a
  // closed tile, and a tile away from the sea.
  const LocCode exact = at(3, 1), below = at(8, 1), closed = at(13, 1), inland = at(18, 5);
  erosion[exact] = 20;
  erosion[below] = 19;
  // The flow of 50 is well above 20, so only the closed bit keeps this tile from being a mouth;
  // for the inland tile with 500 it is only the distance from water.
  erosion[closed] = 50;
  world_flags[closed] = 0x80;
  erosion[inland] = 500;
  const river_request req{rain_on_land_uniform, 20, 0, 0, 0};
  draw_rivers(&req);
  EXPECT_NE(log_text().find("draw_rivers: no_of_start_points = 1\n"), std::string::npos);
  EXPECT_TRUE(world[exact] & RIVER);
  for (LocCode t : {below, closed, inland}) EXPECT_FALSE(world[t] & RIVER) << t;
}

TEST(DrawRivers, FollowsTheFlowUpstreamAndBranches) {
  // A pond with one tile by it into which three branches run.
  river_grid(30, 46, GRASSLAND, 3000);
  const LocCode pond = at(10, 10), mouth = neighbour(pond, NB_SE);
  world[pond] = OCEAN;
  elev[mouth] = 100;
  erosion[mouth] = 300;
  // The pond lies northwest of the mouth, so that is the downstream side from which the names are
  // counted.
  const around a = around_of(mouth, NB_NW);
  for (LocCode up : {a.A, a.C, a.F}) {
    elev[up] = 200;
    erosion[up] = 50;
  }
  const river_request req{rain_on_land_uniform, 50, 0, 0, 0};
  draw_rivers(&req);
  for (LocCode t : {mouth, a.A, a.C, a.F}) EXPECT_TRUE(world[t] & RIVER) << t;
  // All three branches continue, so B and E close, as in the "ACF" row of the closing table.
  EXPECT_TRUE(world_flags[a.B] & 0x80);
  EXPECT_TRUE(world_flags[a.E] & 0x80);
  unsigned rivers = 0;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) rivers += (world[t] & RIVER) ? 1 : 0;
  // The mouth and its three branches; counting over the whole grid shows that the river spreads no
  // further.
  EXPECT_EQ(rivers, 4u);
}

}  // namespace
}  // namespace landloom::test
