// The lake builder: start tile, the preference for watery candidates, the
// shore marks, the lake zone, and the failures.
#include "shapes/lakes.h"

#include "shapes/shapes_fixture.h"
#include "support/process_exit.h"

namespace landloom::test {
namespace {

constexpr std::uint8_t ZONE = 0x40;
constexpr std::uint8_t SHORE = 0x20;

class Lakes : public ShapesTest {
 protected:
  static std::set<LocCode> lake() { return tiles_with(0x10, 0x10); }
  static std::set<LocCode> neighbours_of(LocCode code) {
    std::set<LocCode> s;
    for_each_neighbour(code, [&](LocCode n, TileWord) { s.insert(n); });
    return s;
  }
  // A random mix of land and bare ocean, the same for the same `seed`.
  static void paint_mix(std::uint32_t seed, unsigned ocean_in_16) {
    std::uint32_t lcg = seed;
    for (LocCode c = 0; c < total_no_of_tiles; ++c) {
      lcg = lcg * 69069u + 1u;
      world[c] = (lcg >> 28) < ocean_in_16 ? OCEAN : PRAIRIE | BONUS_RESOURCE_1;
    }
  }
};

TEST_F(Lakes, SizeOneLakeIsItsStartTileWithShoreAndZone) {
  fill(GRASSLAND);
  const std::uint32_t before = random_state_for_test();
  const LocCode start_tile = add_lake(1, 400, SHORE, 1);
  EXPECT_EQ(draws_since(before), 2);  // start tile and the plain candidate search
  EXPECT_EQ(lake(), std::set<LocCode>{start_tile});
  EXPECT_EQ(world[start_tile], OCEAN);
  EXPECT_EQ(tiles_with(SHORE, SHORE), neighbours_of(start_tile));
  std::set<LocCode> zone = {start_tile};
  for (LocCode c = 0; c + 1 < total_no_of_tiles; ++c)
    if (dist_tile_to_tile(c, start_tile) < 400) zone.insert(c);
  EXPECT_EQ(tiles_with(ZONE, ZONE), zone);
  EXPECT_EQ(flags_in_use, 0);
  EXPECT_EQ(log(), "");
}

// Lake tiles become the bare OCEAN word; every tile that is not bare ocean
// and touches the lake carries the shore mask, water never does.
TEST_F(Lakes, ShoreIsTheLandAroundTheLake) {
  for (std::uint16_t seed = 1; seed <= 10; ++seed) {
    start(seed);
    paint_mix(seed, 5);
    const std::vector<TileWord> original(world, world + total_no_of_tiles);
    const LocCode start_tile = add_lake(40, 300, SHORE, 1);
    std::set<LocCode> shore;
    for (LocCode t : lake()) {
      EXPECT_EQ(world[t], OCEAN);
      if (t != start_tile) {
        EXPECT_NE(original[t], OCEAN) << t;
      }
      for (LocCode n : neighbours_of(t))
        if (world[n] != 0) shore.insert(n);
    }
    EXPECT_EQ(tiles_with(SHORE, SHORE), shore) << "seed " << seed;
  }
}

// Grows a lake to n - 1 and n tiles from the same seed; the difference is the
// n-th tile, picked from the marks the smaller run left.
struct lake_step {
  std::vector<std::uint8_t> marks;
  std::uint32_t state = 0;  // generator state before the n-th pick
  LocCode picked = NO_TILE;
};

class LakePicks : public Lakes {
 protected:
  lake_step nth_pick(std::uint8_t mode, std::uint16_t seed, std::uint16_t n) {
    lake_step step;
    std::set<LocCode> before;
    for (std::uint16_t size : {static_cast<std::uint16_t>(n - 1), n}) {
      start(seed);
      paint_mix(seed, 6);
      add_lake(size, 300, SHORE, mode);
      if (size == n - 1) {
        before = lake();
        step.marks.assign(world_flags, world_flags + total_no_of_tiles);
        step.state = random_state_for_test();
      } else {
        std::set<LocCode> added = lake();
        for (LocCode c : before) added.erase(c);
        if (added.size() == 1) step.picked = *added.begin();
      }
    }
    return step;
  }
  static bool any_marked(const lake_step& step, std::uint8_t bit) {
    return std::any_of(step.marks.begin(), step.marks.end(), [bit](std::uint8_t b) { return (b & bit) != 0; });
  }
};

// The n-th pick replayed from the generator state before it.
TEST_F(LakePicks, PicksFollowTheModeRuleInDrawOrder) {
  for (std::uint8_t mode : {0, 1, 2}) {
    int checked = 0;
    for (std::uint16_t seed = 1; seed <= 25; ++seed) {
      for (std::uint16_t n : {2, 3, 7, 20}) {
        const lake_step step = nth_pick(mode, seed, n);
        random_set_state_for_test(step.state);
        const LocCode expected = replay_water_pick(step.marks, mode == 1);
        EXPECT_EQ(step.picked, expected) << "mode " << int(mode) << " seed " << seed << " n " << n;
        checked += expected != NO_TILE ? 1 : 0;
      }
    }
    EXPECT_GT(checked, 50);
  }
}

TEST_F(LakePicks, ModeOneTakesMostlyWaterTilesFirst) {
  int preferred = 0;
  for (std::uint16_t seed = 1; seed <= 30; ++seed) {
    for (std::uint16_t n : {2, 5, 12}) {
      const lake_step step = nth_pick(1, seed, n);
      if (step.picked == NO_TILE) continue;
      ASSERT_TRUE(step.marks[step.picked] & 0x01);
      if (any_marked(step, 0x04)) {
        EXPECT_TRUE(step.marks[step.picked] & 0x04) << "seed " << seed << " n " << n;
        ++preferred;
      }
    }
  }
  EXPECT_GT(preferred, 10);
}

TEST_F(LakePicks, OtherModesGiveMostlyWaterTilesNoPriority) {
  int passed_over = 0;
  for (std::uint16_t seed = 1; seed <= 30; ++seed) {
    const lake_step step = nth_pick(0, seed, 5);
    if (step.picked == NO_TILE) continue;
    ASSERT_TRUE(step.marks[step.picked] & 0x01);
    if (any_marked(step, 0x04) && !(step.marks[step.picked] & 0x04)) ++passed_over;
  }
  EXPECT_GT(passed_over, 0);
}

// The four-water-sides tile is taken when the even-chance draw is at most
// 50, including 50 itself; above 50 the plain candidates get their turn.
TEST_F(Lakes, EvenChanceDrawOfFiftyTakesTheFourSidedTile) {
  struct Case {
    std::uint16_t chance;
    int draws;
  };
  for (const Case& c : {Case{50, 4}, Case{51, 5}}) {
    SCOPED_TRACE(c.chance);
    // start among U, S, T; S alone; T alone among four-sided tiles; chance
    const std::uint16_t seed = seed_for_draws({{3, 2}, {1, 1}, {1, 1}, {100, c.chance}});
    start(seed);
    const auto [u, s, t] = paint_even_chance_stage();
    fill_flags(ZONE);
    for (LocCode free : {u, s, t}) world_flags[free] = 0;
    const std::uint32_t before = random_state_for_test();
    EXPECT_EQ(add_lake(2, 100, SHORE, 0), s);
    EXPECT_EQ(draws_since(before), c.draws);
    if (c.chance == 50) {
      EXPECT_EQ(lake(), (std::set<LocCode>{s, t}));
    }
  }
}

TEST_F(Lakes, LaterLakesKeepTheZoneDistance) {
  for (std::uint16_t seed = 1; seed <= 10; ++seed) {
    start(seed);
    fill(HILLS);
    add_lake(15, 500, SHORE, 1);
    const std::set<LocCode> first = lake();
    add_lake(15, 500, SHORE, 1);
    for (LocCode c : lake()) EXPECT_GE(dist_to_set(c, first), 500) << "seed " << seed;
  }
}

// Walled in by the zones of earlier lakes, a lake ends small without an
// abort; its shore is marked inside the zone as well.
TEST_F(Lakes, WalledInLakeEndsEarlyAndStillMarksItsShore) {
  fill(FOREST);
  fill_flags(ZONE);
  world_flags[at(15, 20)] = 0;
  EXPECT_EQ(add_lake(10, 300, SHORE, 1), at(15, 20));
  EXPECT_EQ(lake(), std::set<LocCode>{at(15, 20)});
  EXPECT_EQ(tiles_with(SHORE, SHORE), neighbours_of(at(15, 20)));
  EXPECT_TRUE(std::regex_match(log(), std::regex(STAMP + "premature end of lake generation\n\n")));
  EXPECT_EQ(flags_in_use, 0);
}

// Set in the child before the failing call: the generator state the exit
// handler compares with, to show that no number was drawn.
std::uint32_t state_before_call = 0;
void report_draws_on_exit(int) {
  if (random_state_for_test() != state_before_call) std::fprintf(stderr, "a random number was drawn\n");
}

TEST_F(Lakes, FailuresStopTheRun) {
  expect_aborts({
      {"every tile in a lake zone",
       [] {
         fill(GRASSLAND);
         fill_flags(ZONE);
       },
       [] {
         state_before_call = random_state_for_test();
         set_exit_handler(report_draws_on_exit);
         add_lake(5, 300, SHORE, 1);
       },
       19, "^$", "add_lake: no start tile outside the lake zones\n", ABORT_NOTICE},
      {"candidate bits held by the caller", [] { flags_in_use = 0x44; }, [] { add_lake(5, 300, SHORE, 1); }, 19,
       "", "add_lake: flags already in use: 0x44\n", ABORT_NOTICE},
  });
}

}  // namespace
}  // namespace landloom::test
