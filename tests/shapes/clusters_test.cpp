// Cluster growth: seeds, the candidates of the six methods and their picks,
// the area pattern, borders, zones, the terrain setters and the failures.
#include "shapes/clusters.h"

#include <map>

#include "shapes/shapes_fixture.h"
#include "shapes/terrain_draw.h"
#include "world/abort.h"

namespace landloom::test {
namespace {

constexpr std::uint8_t TAG = 0x08;
constexpr std::uint8_t OUTSIDE = 0x20;  // area bit: tiles carrying it are outside the area

class Clusters : public ShapesTest {
 protected:
  static cluster_params params(growth_method method, std::uint16_t size, std::uint16_t min_size = 1) {
    return {.method = method,
            .start_points = 1,
            .area_mask = OUTSIDE,
            .area_flags = 0,
            .size = size,
            .min_size = min_size,
            .set_tile = clus_grass,
            .tag_mask = TAG,
            .ttl = TTL_LAND,
            .name = "add test"};
  }
  // Only `seed` lies inside the area, so the one seed is placed there.
  static void area_is_only(LocCode seed) {
    fill_flags(OUTSIDE);
    world_flags[seed] = 0;
  }
  static std::set<LocCode> members() { return tiles_with(TAG, TAG); }
};

const LocCode CENTRE = 15 + 20 * 30;

std::set<LocCode> neighbours_of(LocCode code) {
  std::set<LocCode> s;
  for_each_neighbour(code, [&](LocCode n, TileWord) { s.insert(n); });
  return s;
}
std::set<LocCode> adjacent_of(LocCode code) {
  std::set<LocCode> s;
  for_each_adjacent(code, [&](LocCode n, TileWord) { s.insert(n); });
  return s;
}
std::set<LocCode> city_of(LocCode code) {
  std::set<LocCode> s;
  for_each_city_tile(code, [&](LocCode n, TileWord) { s.insert(n); });
  return s;
}

// Which tiles a placed seed makes candidates, by method, on open land.
TEST_F(Clusters, SeedMarksTheCandidatesOfItsMethod) {
  struct Case {
    growth_method method;
    std::set<LocCode> candidates;
  };
  const Case cases[] = {
      {GROW_BY_SIDES, adjacent_of(CENTRE)},      {GROW_BY_NEIGHBOURS, neighbours_of(CENTRE)},
      {GROW_BY_CITY_AREA, city_of(CENTRE)},      {GROW_TO_SEA, neighbours_of(CENTRE)},
      {GROW_TO_WATER, neighbours_of(CENTRE)},    {GROW_COMPACT, neighbours_of(CENTRE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    start(1);
    fill(PRAIRIE);
    area_is_only(CENTRE);
    cluster_params p = params(c.method, 1);
    p.grow_anywhere = 0xFF;  // candidates may lie outside the area; the seed may not
    EXPECT_EQ(add_clusters(&p), CENTRE);
    EXPECT_EQ(p.tiles_added, 1);
    EXPECT_EQ(members(), std::set<LocCode>{CENTRE});
    EXPECT_EQ(world[CENTRE], GRASSLAND);
    EXPECT_EQ(tiles_with(0x01, 0x01), c.candidates);
    EXPECT_EQ(flags_in_use, 0);
  }
}

// Methods 3 and 4 note, when a candidate is marked, whether its four sides
// are water (0x02) and whether more than four of its neighbours are (0x04).
TEST_F(Clusters, WaterSeekingMethodsMarkWateryCandidates) {
  neighborhood_record nb;
  set_neighborhood_tiles(CENTRE, &nb);
  const LocCode east = nb.loc[NB_E], north = nb.loc[NB_N], west = nb.loc[NB_W];
  neighborhood_record wnb;
  set_neighborhood_tiles(west, &wnb);
  for (growth_method method : {GROW_TO_SEA, GROW_TO_WATER}) {
    SCOPED_TRACE(method);
    start(1);
    fill(OCEAN);
    for (LocCode land : {CENTRE, east, north, west, wnb.loc[NB_NW], wnb.loc[NB_W], wnb.loc[NB_N]})
      world[land] = HILLS;
    area_is_only(CENTRE);
    cluster_params p = params(method, 1);
    p.grow_anywhere = 0xFF;
    add_clusters(&p);
    // east and north: all four sides and seven neighbours water; west: one
    // water-side short and only four water neighbours.
    const std::map<LocCode, std::uint8_t> expected = {{east, 0x07}, {north, 0x07}, {west, 0x01}};
    std::map<LocCode, std::uint8_t> got;
    for (LocCode c = 0; c < total_no_of_tiles; ++c)
      if (world_flags[c] & 0x07) got[c] = world_flags[c] & 0x07;
    EXPECT_EQ(got, expected);
  }
}

// GROW_COMPACT counts the placed tiles touching each candidate, up to 7, and
// leaves the caller's bits alone.
TEST_F(Clusters, TouchCountOfMethodFiveSaturatesAtSeven) {
  fill(PRAIRIE);
  area_is_only(CENTRE);
  neighborhood_record nb;
  set_neighborhood_tiles(CENTRE, &nb);
  cluster_params p = params(GROW_COMPACT, 1);
  p.grow_anywhere = 0xFF;
  add_clusters(&p);
  world_flags[nb.loc[NB_SE]] = static_cast<std::uint8_t>(OUTSIDE | 0x07);
  add_tile_to_cluster(nb.loc[NB_E], &p);
  // NE and SE of the centre touch both placed tiles; SE was already full.
  EXPECT_EQ(world_flags[nb.loc[NB_NE]] & 0x07, 2);
  EXPECT_EQ(world_flags[nb.loc[NB_SE]], OUTSIDE | 0x07);
  EXPECT_EQ(world_flags[nb.loc[NB_N]] & 0x07, 1);
  EXPECT_EQ(world_flags[nb.loc[NB_E]] & 0x07, 0);  // placed: no longer a candidate
}

// Grows a cluster on a random mix of land and water twice with the same seed,
// to sizes n - 1 and n: the draws agree up to the last tile, so the difference
// is the n-th tile picked, and the marks left by the smaller run are the
// candidates it was picked from.
struct pick_step {
  std::vector<std::uint8_t> marks;  // scratch bytes before the n-th pick
  std::uint32_t state;              // generator state before the n-th pick
  LocCode picked;
};

class ClusterPicks : public Clusters {
 protected:
  pick_step nth_pick(growth_method method, std::uint16_t seed, std::uint16_t n) {
    pick_step step{};
    std::set<LocCode> before;
    for (std::uint16_t size : {static_cast<std::uint16_t>(n - 1), n}) {
      start(seed);
      std::uint32_t lcg = seed;
      for (LocCode c = 0; c < total_no_of_tiles; ++c) {
        lcg = lcg * 69069u + 1u;
        world[c] = (lcg >> 28) < 7 ? OCEAN : FOREST;
      }
      fill_flags(0);
      cluster_params p = params(method, size, 1);
      p.start_points = 1;
      p.set_tile = clus_ocean;
      add_clusters(&p);
      if (size == n - 1) {
        before = members();
        step.marks.assign(world_flags, world_flags + total_no_of_tiles);
        step.state = random_state_for_test();
      } else {
        std::set<LocCode> after = members();
        for (LocCode c : before) after.erase(c);
        step.picked = after.size() == 1 ? *after.begin() : NO_TILE;
      }
    }
    return step;
  }
};

// The n-th pick, replayed from the generator state before it, by each
// method's rule: the draws come in the stated order and select the k-th
// matching tile.
TEST_F(ClusterPicks, EveryMethodPicksByItsRuleInDrawOrder) {
  for (growth_method method : {GROW_BY_SIDES, GROW_BY_NEIGHBOURS, GROW_BY_CITY_AREA, GROW_TO_SEA, GROW_TO_WATER,
                               GROW_COMPACT}) {
    int checked = 0;
    for (std::uint16_t seed = 1; seed <= 25; ++seed) {
      for (std::uint16_t n : {2, 3, 6, 15}) {
        const pick_step step = nth_pick(method, seed, n);
        random_set_state_for_test(step.state);
        LocCode expected = NO_TILE;
        if (method == GROW_TO_SEA || method == GROW_TO_WATER) {
          expected = replay_water_pick(step.marks, method == GROW_TO_SEA);
        } else if (method == GROW_COMPACT) {
          for (std::uint8_t v = 7; v >= 1 && expected == NO_TILE; --v) expected = replay_pick(step.marks, 0x07, v);
        } else {
          expected = replay_pick(step.marks, 0x01, 0x01);
        }
        EXPECT_EQ(step.picked, expected) << "method " << method << " seed " << seed << " n " << n;
        checked += expected != NO_TILE ? 1 : 0;
      }
    }
    EXPECT_GT(checked, 50) << "method " << method;
  }
}

TEST_F(ClusterPicks, MethodThreeTakesMostlyWaterCandidatesFirst) {
  int preferred = 0;
  for (std::uint16_t seed = 1; seed <= 40; ++seed) {
    for (std::uint16_t n : {2, 4, 7}) {
      const pick_step step = nth_pick(GROW_TO_SEA, seed, n);
      if (step.picked == NO_TILE) continue;  // the cluster ran out of candidates
      const bool any_mostly_water =
          std::any_of(step.marks.begin(), step.marks.end(), [](std::uint8_t b) { return (b & 0x04) != 0; });
      ASSERT_TRUE(step.marks[step.picked] & 0x01) << "seed " << seed << " n " << n;
      if (any_mostly_water) {
        EXPECT_TRUE(step.marks[step.picked] & 0x04) << "seed " << seed << " n " << n;
        ++preferred;
      }
    }
  }
  EXPECT_GT(preferred, 20);
}

TEST_F(ClusterPicks, MethodFourGivesMostlyWaterCandidatesNoPriority) {
  int passed_over = 0;
  for (std::uint16_t seed = 1; seed <= 40; ++seed) {
    const pick_step step = nth_pick(GROW_TO_WATER, seed, 4);
    if (step.picked == NO_TILE) continue;
    ASSERT_TRUE(step.marks[step.picked] & 0x01);
    const bool any_mostly_water =
        std::any_of(step.marks.begin(), step.marks.end(), [](std::uint8_t b) { return (b & 0x04) != 0; });
    if (any_mostly_water && !(step.marks[step.picked] & 0x04)) ++passed_over;
  }
  EXPECT_GT(passed_over, 0);
}

TEST_F(ClusterPicks, MethodFiveTakesTheMostTouchedCandidate) {
  for (std::uint16_t seed = 1; seed <= 40; ++seed) {
    for (std::uint16_t n : {3, 5, 8}) {
      const pick_step step = nth_pick(GROW_COMPACT, seed, n);
      if (step.picked == NO_TILE) continue;
      std::uint8_t best = 0;
      for (std::uint8_t b : step.marks) best = std::max<std::uint8_t>(best, b & 0x07);
      EXPECT_EQ(step.marks[step.picked] & 0x07, best) << "seed " << seed << " n " << n;
    }
  }
}

// The four-water-sides candidate is taken when the even-chance draw is at
// most 50, including 50 itself; above 50 the plain candidates get their turn.
TEST_F(Clusters, EvenChanceDrawOfFiftyTakesTheFourSidedCandidate) {
  struct Case {
    std::uint16_t chance;
    int draws;
  };
  for (const Case& c : {Case{50, 3}, Case{51, 4}}) {
    SCOPED_TRACE(c.chance);
    // seed among U, S, T; T alone among four-sided candidates; chance
    const std::uint16_t seed = seed_for_draws({{3, 2}, {1, 1}, {100, c.chance}});
    start(seed);
    const auto [u, s, t] = paint_even_chance_stage();
    fill_flags(OUTSIDE);
    for (LocCode inside : {u, s, t}) world_flags[inside] = 0;
    cluster_params p = params(GROW_TO_WATER, 2);
    p.set_tile = clus_forest;
    const std::uint32_t before = random_state_for_test();
    EXPECT_EQ(add_clusters(&p), s);
    EXPECT_EQ(draws_since(before), c.draws);
    if (c.chance == 50) {
      EXPECT_EQ(members(), (std::set<LocCode>{s, t}));
    }
  }
}

// One pattern draw per placed tile, plus what the setter draws.
TEST_F(Clusters, RandomDrawsPerPlacedTile) {
  struct Case {
    const char* name;
    terrain_setter setter;
    int draws_per_tile;
  };
  const Case cases[] = {{"plain setter", clus_forest, 1}, {"drawn land", draw_land_tile, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(3);
    fill(PRAIRIE);
    cluster_params p = params(GROW_BY_NEIGHBOURS, 12);
    p.start_points = 3;
    p.set_tile = c.setter;
    const std::uint32_t before = random_state_for_test();
    add_clusters(&p);
    EXPECT_EQ(p.tiles_added, 12);
    EXPECT_EQ(members().size(), 12u);
    EXPECT_EQ(draws_since(before), 12 * c.draws_per_tile);
  }
}

TEST_F(Clusters, AllSeedsArePlacedEvenBeyondTheSize) {
  fill(PRAIRIE);
  cluster_params p = params(GROW_BY_NEIGHBOURS, 2);
  p.start_points = 5;
  const LocCode first = add_clusters(&p);
  EXPECT_EQ(p.tiles_added, 5);
  EXPECT_EQ(members().size(), 5u);
  EXPECT_TRUE(members().count(first));
  EXPECT_EQ(p.member_mask, TAG);
  EXPECT_EQ(p.clear_mask, 0x07);
}

// Seeds may lie on any terrain; candidates only on terrain of the list.
TEST_F(Clusters, SeedMayLieOutsideTheTerrainListCandidatesNever) {
  fill(OCEAN);
  for (LocCode c = 0; c < total_no_of_tiles; ++c)
    if ((c / 30) % 3 == 0) world[c] = HILLS;
  world[CENTRE] = OCEAN;  // row 20 is water; rows 18 and 21 are land
  const std::vector<TileWord> original(world, world + total_no_of_tiles);
  area_is_only(CENTRE);
  cluster_params p = params(GROW_BY_NEIGHBOURS, 30);
  p.ttl = TTL_HILLS;
  p.grow_anywhere = 0xFF;
  EXPECT_EQ(add_clusters(&p), CENTRE);
  EXPECT_EQ(p.tiles_added, 30);
  for (LocCode c : members())
    if (c != CENTRE) {
      EXPECT_EQ(original[c], HILLS) << c;
    }
}

TEST_F(Clusters, AreaBindsCandidatesUnlessGrowthMayLeaveIt) {
  fill(PRAIRIE);
  fill_flags(OUTSIDE);
  const std::set<LocCode> area = city_of(CENTRE);
  for (LocCode c : area) world_flags[c] = 0;
  world_flags[CENTRE] = 0;
  for (Truth anywhere : {FALSE_BYTE, TRUE_BYTE}) {
    SCOPED_TRACE(static_cast<int>(anywhere));
    for (LocCode c = 0; c < total_no_of_tiles; ++c) world_flags[c] &= static_cast<std::uint8_t>(~TAG);
    cluster_params p = params(GROW_BY_NEIGHBOURS, 40);
    p.grow_anywhere = anywhere;
    add_clusters(&p);
    std::size_t outside = 0;
    for (LocCode c : members()) outside += (world_flags[c] & OUTSIDE) ? 1 : 0;
    if (anywhere) {
      EXPECT_EQ(p.tiles_added, 40);
      EXPECT_GE(outside, 40u - 21u);
    } else {
      EXPECT_EQ(p.tiles_added, 21);  // the whole area, then growth stops quietly
      EXPECT_EQ(outside, 0u);
    }
  }
}

// Method 0 grows only across shared edges: a seed whose four sides are water
// stays alone, which is fine when one tile is enough.
TEST_F(Clusters, WalledInSeedIsAcceptedAtTheMinimumSize) {
  fill(OCEAN);
  for (LocCode n : neighbours_of(CENTRE)) world[n] = HILLS;
  for (LocCode n : adjacent_of(CENTRE)) world[n] = OCEAN;
  area_is_only(CENTRE);
  cluster_params p = params(GROW_BY_SIDES, 5, 1);
  p.grow_anywhere = 0xFF;
  add_clusters(&p);
  EXPECT_EQ(p.tiles_added, 1);
  EXPECT_EQ(log(), "");
}

TEST_F(Clusters, BorderGoesAroundPlacedTilesNotOnThem) {
  fill(PRAIRIE);
  cluster_params p = params(GROW_BY_NEIGHBOURS, 15);
  p.border_mask = 0x40;
  add_clusters(&p);
  std::set<LocCode> border;
  for (LocCode m : members())
    for (LocCode n : neighbours_of(m))
      if (!members().count(n)) border.insert(n);
  EXPECT_EQ(tiles_with(0x40, 0x40), border);
  EXPECT_EQ(p.clear_mask, 0x47);
}

// A tile carrying an exclude bit is no cluster tile even with the tag; a
// placed tile loses its exclude bits.
TEST_F(Clusters, ExcludedTaggedTilesMayBeGrownInto) {
  fill(PRAIRIE);
  area_is_only(CENTRE);
  for (LocCode n : neighbours_of(CENTRE)) world_flags[n] = TAG | 0x40;
  cluster_params p = params(GROW_BY_NEIGHBOURS, 9);
  p.exclude_mask = 0x40;
  add_clusters(&p);
  EXPECT_EQ(p.member_mask, TAG | 0x40);
  EXPECT_EQ(tiles_with(TAG | 0x40, TAG).size(), 9u);
  for (LocCode n : neighbours_of(CENTRE)) EXPECT_EQ(world_flags[n] & (TAG | 0x40), TAG) << n;
}

// Zones are marked on tiles closer than the zone distance to any tile with
// the tag, clusters of earlier calls included; the last location code is
// neither measured nor marked.
TEST_F(Clusters, ZonesSurroundAllClustersOfTheTag) {
  fill(PRAIRIE);
  const LocCode last = total_no_of_tiles - 1;
  world_flags[at(3, 3)] = TAG;  // an earlier cluster
  world_flags[last] = TAG;      // never a member of the group
  cluster_params p = params(GROW_BY_NEIGHBOURS, 6);
  p.area_mask = 0;
  p.zone1_mask = 0x40;
  p.zone1_dist = 250;
  p.zone2_mask = 0x80;
  p.zone2_dist = 600;
  add_clusters(&p);
  std::set<LocCode> group = members();
  group.erase(last);
  std::set<LocCode> zone1, zone2;
  for (LocCode c = 0; c + 1 < total_no_of_tiles; ++c) {
    if (dist_to_set(c, group) < 250) zone1.insert(c);
    if (dist_to_set(c, group) < 600) zone2.insert(c);
  }
  EXPECT_TRUE(zone1.count(at(3, 3)) && zone1.count(at(4, 3)));
  EXPECT_EQ(tiles_with(0x40, 0x40), zone1);
  EXPECT_EQ(tiles_with(0x80, 0x80), zone2);
}

TEST_F(Clusters, ZeroZoneDistancesMarkNothing) {
  fill(PRAIRIE);
  cluster_params p = params(GROW_BY_NEIGHBOURS, 6);
  p.zone1_mask = 0x40;
  p.zone2_mask = 0x80;
  add_clusters(&p);
  EXPECT_EQ(tiles_with(0xC0, 0).size(), total_no_of_tiles);
}

TEST_F(Clusters, SettersReplaceTheTerrainOrTheWholeWord) {
  struct Case {
    const char* name;
    terrain_setter setter;
    TileWord expected;
  };
  const TileWord before = HILLS | RIVER | BONUS_RESOURCE_2 | COMPUTER_START | SPECIAL_RESOURCE_1;
  const TileWord bits = before & ~TERRAIN_MASK;
  const Case cases[] = {
      {"clus_ocean", clus_ocean, OCEAN},         {"clus_mountains", clus_mountains, MOUNTAINS},
      {"clus_hills", clus_hills, bits | HILLS},  {"clus_grass", clus_grass, bits | GRASSLAND},
      {"clus_prairie", clus_prairie, bits | PRAIRIE}, {"clus_forest", clus_forest, bits | FOREST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world[CENTRE] = before;
    EXPECT_EQ(c.setter(CENTRE), c.expected);
    EXPECT_EQ(world[CENTRE], before);  // the setter only computes the word
  }
}

TEST_F(Clusters, DrawnLandUsesTheConfiguredWeights) {
  fill(OCEAN);
  basic_probability_desert = 10000;
  basic_probability_prairie = 0;
  basic_probability_tundra = 0;
  int deserts = 0;
  for (int i = 0; i < 50; ++i) deserts += draw_land_tile(CENTRE) == DESERT ? 1 : 0;
  EXPECT_GT(deserts, 40);
}

TEST_F(Clusters, FailuresStopTheRun) {
  std::vector<abort_case> cases = {
      {"size 0", [] {}, [] {
         cluster_params p = params(GROW_BY_NEIGHBOURS, 0);
         add_clusters(&p);
       },
       19, "", "add_clusters: size = 0\n", ABORT_NOTICE},
      {"min_size 0", [] {}, [] {
         cluster_params p = params(GROW_BY_NEIGHBOURS, 3, 0);
         add_clusters(&p);
       },
       19, "", "add_clusters: min_size = 0\n", ABORT_NOTICE},
      {"bits 0x07 already claimed", [] { flags_in_use = 0x82; }, [] {
         cluster_params p = params(GROW_BY_NEIGHBOURS, 3);
         add_clusters(&p);
       },
       19, "", "add_clusters: flags already in use: 0x82\n", ABORT_NOTICE},
      {"too few seed tiles in the area",
       [] {
         fill(PRAIRIE);
         fill_flags(OUTSIDE);
         world_flags[100] = 0;
         world_flags[200] = 0;
       },
       [] {
         cluster_params p = params(GROW_BY_NEIGHBOURS, 3);
         p.start_points = 4;
         add_clusters(&p);
       },
       19, "^add test: can add only 2 start points\n$", "add test: can add only 2 start points\n", ABORT_NOTICE},
      {"candidates exhausted before the minimum size",
       [] {
         fill(OCEAN);
         area_is_only(CENTRE);
       },
       [] {
         cluster_params p = params(GROW_BY_SIDES, 5, 2);
         add_clusters(&p);
       },
       19, "", "add test: cannot find a tile to add\n", ABORT_NOTICE},
      {"invalid method without seeds", [] { fill(PRAIRIE); }, [] {
         cluster_params p = params(static_cast<growth_method>(9), 3);
         p.start_points = 0;
         add_clusters(&p);
       },
       19, "", "add_clusters: invalid method\n", ABORT_NOTICE},
  };
  expect_aborts(cases);
}

// An invalid method is a programming error: it ends the process at the first
// placed tile with its own status and without a debug map.
TEST_F(Clusters, InvalidMethodExitsAtOnceWithoutDebugMap) {
  std::remove(DEBUG_MAP_NAME);
  expect_aborts({{"method 6", [] { fill(PRAIRIE); },
                  [] {
                    cluster_params p = params(static_cast<growth_method>(6), 3);
                    add_clusters(&p);
                  },
                  43, "^add_tile_to_cluster: invalid method\n$", "", ""}});
  EXPECT_FALSE(file_exists(DEBUG_MAP_NAME));
}

// The zone sweep gives what the tile-by-tile scan gives, on random groups of
// every density and at every grid size the program uses.
TEST_F(Clusters, ZoneSweepMatchesTheLiteralScan) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{30, 46}, {40, 52}, {50, 60}, {60, 70}, {75, 82}, {100, 96}};
  std::uint32_t lcg = 12345;
  auto next = [&] { return (lcg = lcg * 1103515245u + 12345u) >> 16; };
  int grids = 0;
  for (auto [w, h] : sizes) {
    for (int trial = 0; trial < (w * h > 4000 ? 8 : 25); ++trial) {
      start(1, w, h);
      const std::uint32_t density = 1 + next() % 400;  // per 10000 tiles
      for (LocCode c = 0; c < total_no_of_tiles; ++c) {
        std::uint8_t b = static_cast<std::uint8_t>(next() & 0x2F);  // caller bits, never the zones
        if (next() % 10000 < density) b |= 0x10;
        world_flags[c] = b;
      }
      if (trial == 0) world_flags[total_no_of_tiles - 1] |= 0x10;
      if (trial == 1) world_flags[0] |= 0x10;
      Distance d1 = static_cast<Distance>(next() % 1200), d2 = static_cast<Distance>(next() % 3000);
      if (trial == 2 || trial == 3) {  // beyond every distance on the grid: all but the last tile, or none
        if (trial == 2)
          for (LocCode c = 0; c < total_no_of_tiles; ++c) world_flags[c] &= static_cast<std::uint8_t>(~0x10);
        d1 = 0x8000;
        d2 = 0xFFFF;
      }
      const std::vector<std::uint8_t> painted(world_flags, world_flags + total_no_of_tiles);
      mark_zones_literal(0x10, 0x10, 0x40, d1, 0x80, d2);
      const std::vector<std::uint8_t> literal(world_flags, world_flags + total_no_of_tiles);
      std::copy(painted.begin(), painted.end(), world_flags);
      mark_zones(0x10, 0x10, 0x40, d1, 0x80, d2);
      ASSERT_TRUE(std::equal(literal.begin(), literal.end(), world_flags))
          << w << "x" << h << " trial " << trial << " d1 " << d1 << " d2 " << d2;
      ++grids;
    }
  }
  EXPECT_EQ(grids, 3 * 25 + 3 * 8);
}

// Groups that grow from call to call (as the volcanoes do), now and then
// losing members or meeting a grid of another size, with the same zones each
// time: every call gives what the tile-by-tile scan gives.
TEST_F(Clusters, ZoneSweepOfAGrowingGroupMatchesTheLiteralScan) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{30, 46}, {60, 70}, {100, 96}, {100, 96}};
  std::uint32_t lcg = 777;
  auto next = [&] { return (lcg = lcg * 1103515245u + 12345u) >> 16; };
  for (auto [w, h] : sizes) {
    start(1, w, h);
    const Distance d1 = static_cast<Distance>(300 + next() % 900), d2 = static_cast<Distance>(next() % 2000);
    for (LocCode c = 0; c < total_no_of_tiles; ++c) world_flags[c] = static_cast<std::uint8_t>(next() & 0x2F);
    for (int call = 0; call < 30; ++call) {
      // A few new members in a patch, the zone bits of earlier calls cleared.
      const LocCode centre = next() % total_no_of_tiles;
      for (int k = 0; k < 6; ++k) {
        const LocCode c = (centre + next() % 5 + (next() % 3) * LX) % total_no_of_tiles;
        world_flags[c] |= 0x10;
      }
      if (call % 9 == 8)  // the members of ten rows leave
        for (LocCode c = (centre / LX) * LX; c < std::min(total_no_of_tiles, (centre / LX + 10) * LX); ++c)
          world_flags[c] &= static_cast<std::uint8_t>(~0x10);
      if (call == 20) world_flags[total_no_of_tiles - 1] |= 0x10;
      for (LocCode c = 0; c < total_no_of_tiles; ++c) world_flags[c] &= static_cast<std::uint8_t>(~0xC0);
      const std::vector<std::uint8_t> painted(world_flags, world_flags + total_no_of_tiles);
      mark_zones_literal(0x10, 0x10, 0x40, d1, 0x80, d2);
      const std::vector<std::uint8_t> literal(world_flags, world_flags + total_no_of_tiles);
      std::copy(painted.begin(), painted.end(), world_flags);
      mark_zones(0x10, 0x10, 0x40, d1, 0x80, d2);
      ASSERT_TRUE(std::equal(literal.begin(), literal.end(), world_flags)) << w << "x" << h << " call " << call;
    }
  }
}

}  // namespace
}  // namespace landloom::test
