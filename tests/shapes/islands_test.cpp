// The island builder: start tile, growth by class, the exclusion zones, the
// random draws per island, and its failures.
#include "shapes/islands.h"

#include "shapes/shapes_fixture.h"

namespace landloom::test {
namespace {

constexpr std::uint8_t COMPACT = ISLAND_CLASS_COMPACT;  // 0x40
constexpr std::uint8_t RAGGED = ISLAND_CLASS_RAGGED;    // 0x80

class Islands : public ShapesTest {
 protected:
  static LocCode grow(std::uint16_t size, std::uint16_t min_size, std::uint8_t island_class,
                      Distance zone1 = 300, Distance zone2 = 600) {
    return add_island(size, min_size, island_class, zone1, zone2, 50, 100, 20);
  }
  static std::set<LocCode> island() { return tiles_with(0x10, 0x10); }
  static std::set<LocCode> neighbours_of(LocCode code) {
    std::set<LocCode> s;
    for_each_neighbour(code, [&](LocCode n, TileWord) { s.insert(n); });
    return s;
  }
  // Zones as the builder must leave them around `group` on a grid that had
  // no zone bits before.
  static void expect_zones(const std::set<LocCode>& group, Distance zone1, Distance zone2) {
    std::set<LocCode> z1 = group, z2 = group;  // island tiles carry both bits
    std::set<LocCode> measured = group;        // the last location code is never measured from
    measured.erase(total_no_of_tiles - 1);
    for (LocCode c = 0; c + 1 < total_no_of_tiles; ++c) {
      if (dist_to_set(c, measured) < zone1) z1.insert(c);
      if (dist_to_set(c, measured) < zone2) z2.insert(c);
    }
    EXPECT_EQ(tiles_with(0x40, 0x40), z1);
    EXPECT_EQ(tiles_with(0x80, 0x80), z2);
  }
};

TEST_F(Islands, SizeOneIslandIsItsStartTileWithZonesAround) {
  for (std::uint8_t island_class : {COMPACT, RAGGED}) {
    SCOPED_TRACE(static_cast<int>(island_class));
    start(7);
    fill(OCEAN);
    const std::uint32_t before = random_state_for_test();
    const LocCode start_tile = grow(1, 1, island_class);
    EXPECT_EQ(draws_since(before), 3);  // start tile, candidate, terrain
    EXPECT_EQ(island(), std::set<LocCode>{start_tile});
    EXPECT_GE(terrain_of(world[start_tile]), GRASSLAND);
    EXPECT_EQ(world[start_tile] & ~TERRAIN_MASK, 0u);
    EXPECT_EQ(world_flags[start_tile], 0xD0);
    expect_zones({start_tile}, 300, 600);
    EXPECT_EQ(flags_in_use, 0);
    EXPECT_EQ(log(), "");
  }
}

TEST_F(Islands, SizeZeroLeavesOnlyTheCandidateMark) {
  fill(OCEAN);
  const std::uint32_t before = random_state_for_test();
  const LocCode start_tile = grow(0, 0, COMPACT);
  EXPECT_EQ(draws_since(before), 1);
  EXPECT_EQ(tiles_with(0xFF, 0x00).size(), total_no_of_tiles - 1);
  EXPECT_EQ(world_flags[start_tile], 0x01);
  EXPECT_EQ(world[start_tile], OCEAN);
}

// Per island: one draw for the start tile, then one for the candidate and
// one for the terrain per tile; failed pattern searches draw nothing.
TEST_F(Islands, TwoDrawsPerAddedTile) {
  for (std::uint8_t island_class : {COMPACT, RAGGED}) {
    SCOPED_TRACE(static_cast<int>(island_class));
    start(11);
    fill(OCEAN);
    const std::uint32_t before = random_state_for_test();
    const LocCode start_tile = grow(25, 25, island_class);
    EXPECT_EQ(draws_since(before), 1 + 2 * 25);
    EXPECT_EQ(island().size(), 25u);
    EXPECT_TRUE(island().count(start_tile));
    expect_zones(island(), 300, 600);
  }
}

// Grows an island to n - 1 and to n tiles from the same seed: the draws
// agree up to the last tile, so the difference is the n-th tile, picked from
// the candidates the smaller run left marked.
struct island_step {
  std::vector<std::uint8_t> marks;
  std::set<LocCode> before;
  std::uint32_t state = 0;  // generator state before the n-th pick
  LocCode picked = NO_TILE;
};

class IslandPicks : public Islands {
 protected:
  island_step nth_pick(std::uint8_t island_class, std::uint16_t seed, std::uint16_t n) {
    island_step step;
    for (std::uint16_t size : {static_cast<std::uint16_t>(n - 1), n}) {
      start(seed);
      fill(OCEAN);
      grow(size, 1, island_class);
      if (size == n - 1) {
        step.before = island();
        step.marks.assign(world_flags, world_flags + total_no_of_tiles);
        step.state = random_state_for_test();
      } else {
        std::set<LocCode> added = island();
        for (LocCode c : step.before) added.erase(c);
        if (added.size() == 1) step.picked = *added.begin();
      }
    }
    return step;
  }
  static int touching(LocCode code, const std::set<LocCode>& group) {
    int k = 0;
    for (LocCode n : neighbours_of(code)) k += group.count(n) ? 1 : 0;
    return k;
  }
};

TEST_F(IslandPicks, CompactIslandTakesTheMostTouchedOceanTile) {
  for (std::uint16_t seed = 1; seed <= 30; ++seed) {
    for (std::uint16_t n : {3, 4, 9, 20}) {
      const island_step step = nth_pick(COMPACT, seed, n);
      ASSERT_NE(step.picked, NO_TILE);
      int best = 0;
      for (LocCode c = 0; c < total_no_of_tiles; ++c) {
        const int count = step.marks[c] & 0x07;
        if (count) {
          EXPECT_EQ(count, std::min(7, touching(c, step.before))) << c;
        }
        best = std::max(best, count);
      }
      EXPECT_EQ(step.marks[step.picked] & 0x07, best) << "seed " << seed << " n " << n;
    }
  }
}

// The n-th pick replayed from the generator state before it: compact
// islands search (7, 7), (6, 6) ... (1, 1), ragged ones (1, 1).
TEST_F(IslandPicks, PicksFollowTheClassRuleInDrawOrder) {
  for (std::uint8_t island_class : {COMPACT, RAGGED}) {
    for (std::uint16_t seed = 1; seed <= 25; ++seed) {
      for (std::uint16_t n : {2, 3, 8, 30, 90}) {
        const island_step step = nth_pick(island_class, seed, n);
        random_set_state_for_test(step.state);
        LocCode expected = NO_TILE;
        if (island_class == COMPACT) {
          for (std::uint8_t v = 7; v >= 1 && expected == NO_TILE; --v) expected = replay_pick(step.marks, v, v);
        } else {
          expected = replay_pick(step.marks, 0x01, 0x01);
        }
        EXPECT_EQ(step.picked, expected) << "class " << int(island_class) << " seed " << seed << " n " << n;
      }
    }
  }
}

TEST_F(IslandPicks, RaggedIslandTakesAnyNeighbouringOceanTile) {
  int not_most_touched = 0;
  for (std::uint16_t seed = 1; seed <= 30; ++seed) {
    const island_step step = nth_pick(RAGGED, seed, 6);
    ASSERT_NE(step.picked, NO_TILE);
    EXPECT_EQ(step.marks[step.picked] & 0x07, 0x01);
    int best = 0;
    for (LocCode c = 0; c < total_no_of_tiles; ++c)
      if (step.marks[c] & 0x01) best = std::max(best, touching(c, step.before));
    if (touching(step.picked, step.before) < best) ++not_most_touched;
  }
  EXPECT_GT(not_most_touched, 0);
}

// Only bare OCEAN words become island: water with a river bit or any land is
// never grown into.
TEST_F(Islands, GrowsOnlyIntoBareOcean) {
  for (std::uint8_t island_class : {COMPACT, RAGGED}) {
    start(5);
    fill(OCEAN);
    for (LocCode c = 0; c < total_no_of_tiles; ++c) {
      if (c % 3 == 0) world[c] = OCEAN | RIVER;
      if (c % 7 == 0) world[c] = HILLS;
    }
    const std::vector<TileWord> original(world, world + total_no_of_tiles);
    const LocCode start_tile = grow(40, 1, island_class);
    for (LocCode c : island()) {
      if (c != start_tile) {
        EXPECT_EQ(original[c], OCEAN) << c;
      }
    }
  }
}

// Zones of successive islands accumulate, and a compact island never grows
// onto a tile of an earlier island's first zone.
TEST_F(Islands, LaterCompactIslandsKeepTheFirstZoneDistance) {
  for (std::uint16_t seed = 1; seed <= 10; ++seed) {
    start(seed);
    fill(OCEAN);
    grow(30, 30, COMPACT, 450, 900);
    const std::set<LocCode> first = island();
    const std::set<LocCode> first_zone1 = tiles_with(0x40, 0x40), first_zone2 = tiles_with(0x80, 0x80);
    grow(30, 30, COMPACT, 450, 900);
    const std::set<LocCode> second = island();
    for (LocCode c : second) {
      EXPECT_FALSE(first.count(c));
      EXPECT_GE(dist_to_set(c, first), 450) << "seed " << seed;
    }
    const std::set<LocCode> zone1 = tiles_with(0x40, 0x40), zone2 = tiles_with(0x80, 0x80);
    EXPECT_TRUE(std::includes(zone1.begin(), zone1.end(), first_zone1.begin(), first_zone1.end()));
    EXPECT_TRUE(std::includes(zone2.begin(), zone2.end(), first_zone2.begin(), first_zone2.end()));
  }
}

TEST_F(Islands, RaggedIslandMayStartInsideTheFirstZoneOnly) {
  fill(OCEAN);
  fill_flags(RAGGED);
  world_flags[500] = COMPACT;
  EXPECT_EQ(grow(1, 1, RAGGED), 500u);
  EXPECT_EQ(island(), std::set<LocCode>{500});
}

// Walled in by its class zone, an island that has reached its minimum size
// is accepted smaller, with a log line.
TEST_F(Islands, IslandOutOfRoomAfterTheMinimumEndsEarly) {
  fill(OCEAN);
  fill_flags(COMPACT);
  neighborhood_record nb;
  set_neighborhood_tiles(at(15, 20), &nb);
  for (LocCode c : {at(15, 20), nb.loc[NB_E], nb.loc[NB_NE]}) world_flags[c] = 0;
  const LocCode start_tile = grow(10, 3, COMPACT);
  EXPECT_EQ(island(), (std::set<LocCode>{at(15, 20), nb.loc[NB_E], nb.loc[NB_NE]}));
  EXPECT_TRUE(island().count(start_tile));
  EXPECT_EQ(log(), "premature end of island generation\n");
  EXPECT_EQ(flags_in_use, 0);
}

TEST_F(Islands, FailuresStopTheRun) {
  auto walled_in = [] {
    fill(OCEAN);
    fill_flags(COMPACT);
    world_flags[at(15, 20)] = 0;
  };
  expect_aborts({
      {"no tile outside the class zone",
       [] {
         fill(OCEAN);
         fill_flags(RAGGED | 0x01);
       },
       [] { grow(5, 1, RAGGED); }, 19, "^could not find a suitable start point for an island\n$",
       STAMP + "could not find a suitable start point for an island\n\n", ABORT_NOTICE},
      {"out of room before the minimum size", walled_in, [] { grow(10, 3, COMPACT); }, 19,
       "^cannot find tile to add to island\n$", "", "cannot find tile to add to island\n" + ABORT_NOTICE},
      {"island tile bit held by the caller", [] { flags_in_use = 0x10; }, [] { grow(5, 1, COMPACT); }, 19, "",
       "add_island: flags already in use: 0x10\n", ABORT_NOTICE},
  });
}

}  // namespace
}  // namespace landloom::test
