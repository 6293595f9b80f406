// Coast finishing: lone land tiles removed, water near land turned to COAST.
#include "shapes/coast.h"

#include "shapes/shapes_fixture.h"

namespace landloom::test {
namespace {

class Coast : public ShapesTest {};

// Column 15 of row 20 on a map 30 tiles wide, well away from every edge. The number 30 is fixed
// here and in the offsets below such as CENTRE - 4 * 30, so a different map width would move these
// tiles.
const LocCode CENTRE = 15 + 20 * 30;

LocCode neighbour(LocCode code, int index) {
  neighborhood_record nb;
  set_neighborhood_tiles(code, &nb);
  return nb.loc[index];
}

TEST_F(Coast, LoneLandTilesBecomeBareOcean) {
  struct Case {
    const char* name;
    std::vector<std::pair<LocCode, TileWord>> paint;  // on open ocean
    // Painted tiles that must end as OCEAN. The size of this set is also the count expected in the
    // log, so an unassigned tile that is cleared has to be listed too.
    std::set<LocCode> removed;
  };
  // Worked out before the loop calls start(), as are the at() codes in the table, so they fit only
  // while every case uses the same map size.
  const LocCode east = neighbour(CENTRE, NB_E);
  const std::vector<Case> cases = {
      {"single grassland", {{CENTRE, GRASSLAND}}, {CENTRE}},
      {"two touching land tiles stay", {{CENTRE, GRASSLAND}, {east, HILLS}}, {}},
      {"coast counts as company", {{CENTRE, FOREST}, {east, COAST}}, {}},
      {"unassigned is no company", {{CENTRE, FOREST}, {east, UNASSIGNED}}, {CENTRE, east}},
      {"start, bonus and river bits go with the tile",
       {{CENTRE, PRAIRIE | RIVER | BONUS_RESOURCE_2 | HUMAN_START | SPECIAL_RESOURCE_2}},
       {CENTRE}},
      {"row 0: entries above the map are no company", {{at(4, 0), TUNDRA}}, {at(4, 0)}},
      {"last row", {{at(29, 45), MOUNTAINS}}, {at(29, 45)}},
      {"across the east-west wrap", {{at(0, 10), DESERT}, {at(29, 10), DESERT}}, {}},
      {"a bare glacier stays", {{CENTRE, GLACIER}}, {}},
      {"a glacier with any other bit goes", {{CENTRE, GLACIER | RIVER}}, {CENTRE}},
      {"a glacier keeps a lone neighbour company", {{CENTRE, GLACIER}, {east, HILLS}}, {}},
      {"three lone tiles",
       {{at(2, 2), HILLS}, {at(10, 30), TERRAIN_7}, {at(20, 40), GRASSLAND}},
       {at(2, 2), at(10, 30), at(20, 40)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(1);
    fill(OCEAN);
    for (auto [code, word] : c.paint) world[code] = word;
    eliminate_one_tile_islands();
    // Whole words are compared: a removed tile must lose its river, bonus and start bits along
    // with its terrain, and a kept tile must hold on to every bit it had.
    for (auto [code, word] : c.paint) EXPECT_EQ(world[code], c.removed.count(code) ? OCEAN : word) << code;
    // The line is expected even when nothing goes: the wrap case logs a count of 0, the last case
    // 3.
    EXPECT_EQ(log(), "Eliminated one-tile islands: " + std::to_string(c.removed.size()) + "\n");
  }
}

TEST_F(Coast, WaterWithinACityAreaOfLandBecomesCoast) {
  city_record city;
  set_city_tiles(CENTRE, &city);
  struct Case {
    const char* name;
    std::vector<std::pair<LocCode, TileWord>> paint;  // on open ocean
    TileWord centre_before;
    TileWord centre_after;
  };
  // The cases bracket the reach of land: 250 still makes coast, 300 does not. Three tiles east
  // measure 450, so a step along a row costs 150, while four rows straight north come to only 300.
  const std::vector<Case> cases = {
      {"open ocean", {}, OCEAN, OCEAN},
      {"hills at distance 250", {{city.loc[0], HILLS}}, OCEAN, COAST},
      {"land four rows straight north, distance 300", {{CENTRE - 4 * 30, GRASSLAND}}, OCEAN, OCEAN},
      {"land three tiles east, distance 450", {{CENTRE + 3, GRASSLAND}}, OCEAN, OCEAN},
      {"glacier next to it is no land for the coast", {{CENTRE + 1, GLACIER}}, OCEAN, OCEAN},
      {"unassigned next to it is no land for the coast", {{CENTRE + 1, UNASSIGNED}}, OCEAN, OCEAN},
      {"coast far from land turns back to ocean", {}, COAST, OCEAN},
      {"river and bonus bits on water are dropped", {{CENTRE + 1, FOREST}}, OCEAN | RIVER | BONUS_RESOURCE_1, COAST},
      {"river bit on open ocean is dropped", {}, OCEAN | RIVER, OCEAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(1);
    fill(OCEAN);
    world[CENTRE] = c.centre_before;
    for (auto [code, word] : c.paint) world[code] = word;
    set_ocean_and_coast();
    EXPECT_EQ(world[CENTRE], c.centre_after);
    for (auto [code, word] : c.paint) EXPECT_EQ(world[code], word);  // land is never touched
  }
}

TEST_F(Coast, CoastReachesAcrossTheWrapAndRunningTwiceChangesNothing) {
  fill(OCEAN);
  world[at(0, 10)] = HILLS | RIVER;
  set_ocean_and_coast();
  EXPECT_EQ(world[at(29, 10)], COAST);
  EXPECT_EQ(world[at(28, 10)], OCEAN);  // two tiles west across the edge: distance 300
  int coast = 0;
  for (LocCode c = 0; c < total_no_of_tiles; ++c) coast += world[c] == COAST ? 1 : 0;
  // Row 10 is far enough from the top and bottom that no part of the area is cut off.
  EXPECT_EQ(coast, 20);  // the whole city area of the lone hill
  const std::vector<TileWord> once(world, world + total_no_of_tiles);
  // The second run starts from a map that already holds COAST. If coast counted as land, the band
  // would spread outwards here.
  set_ocean_and_coast();
  EXPECT_TRUE(std::equal(once.begin(), once.end(), world));
  EXPECT_EQ(log(), "");
}

// The whole-map decision against the tile-by-tile one as first written, on
// random grids of sparse or dense land of every kind (glacier, unassigned
// words and stray bits included), narrow and wide.
TEST_F(Coast, OceanAndCoastMatchTheTileByTileCountOnRandomGrids) {
  // Order matters to the fill below: entries 0, 1 and 12 are the water words, and 2 to 11 are the
  // rest, with glacier and UNASSIGNED among them.
  constexpr TileWord KINDS[] = {OCEAN,  COAST,     GRASSLAND, DESERT, PRAIRIE,    TUNDRA, GLACIER,
                                TERRAIN_7, FOREST, HILLS,     MOUNTAINS, UNASSIGNED, OCEAN | RIVER | BONUS_RESOURCE_1};
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{30, 46}, {5, 7}, {6, 9}, {41, 33}, {100, 96}, {4, 9}, {5, 6}, {7, 7}, {5, 40}};
  std::uint32_t lcg = 4242;
  // A private generator with a fixed seed, so the grids are the same on every run. The shift drops
  // the low bits, which repeat after short periods in a generator of this kind.
  auto next = [&lcg](std::uint32_t bound) { return ((lcg = lcg * 1103515245u + 12345u) >> 8) % bound; };
  for (auto [w, h] : sizes) {
    for (int grid = 0; grid < 6; ++grid) {
      start(1, w, h);
      const std::uint32_t land_share = 1 + next(60);  // per cent
      // Two draws per tile: the first picks land or water by the share, the second the word within
      // that group.
      for (LocCode c = 0; c < total_no_of_tiles; ++c)
        world[c] = next(100) < land_share ? KINDS[2 + next(10)] : KINDS[std::array<int, 3>{0, 1, 12}[next(3)]];
      // Results go into this copy while the counts read the unchanged world, so no decision
      // affects a later one. Tiles that are not water keep their word, which makes any change to
      // land a mismatch.
      std::vector<TileWord> want(world, world + total_no_of_tiles);
      for (LocCode c = 0; c < total_no_of_tiles; ++c) {
        if (!is_in_TTL(c, TTL_WATER)) continue;
        want[c] = count_city_tiles(c, 0x0EBC) != 0 ? COAST : OCEAN;  // land other than glacier
      }
      set_ocean_and_coast();
      // Stops at the first bad grid. The generator runs on across sizes, so dropping or reordering
      // a size changes the grids that come after it.
      ASSERT_TRUE(std::equal(want.begin(), want.end(), world)) << w << "x" << h << " grid " << grid;
    }
  }
}

}  // namespace
}  // namespace landloom::test
