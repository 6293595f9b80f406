// Start positions: first best on ties, spacing and marking in
// add_starting_positions, the lone-land exclusion of best_starting_pos and
// the threshold of best_starting_pos_simple.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/sandbox.h"
#include "common/test_support.h"
#include "config/keys.h"
#include "positions/rating.h"
#include "positions/rating_reference.h"
#include "positions/start_positions.h"
#include "support/random.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {
namespace {

// Land repeating every 10 columns (the grid is 30 wide), so every rating
// occurs at least three times in a row and every search meets ties.
void periodic_land() {
  test::fresh_grid();
  static const TileWord kinds[] = {GRASSLAND, GRASSLAND | BONUS_RESOURCE_1, PRAIRIE, HILLS, FOREST, GRASSLAND,
                                   PRAIRIE | BONUS_RESOURCE_1, MOUNTAINS, TUNDRA, GRASSLAND | RIVER};
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    std::uint32_t x = i % LX, y = i / LX;
    world[i] = kinds[(x * 7 + y * 3 + (x % 10) * (y % 4)) % 10];
  }
}

std::vector<std::uint16_t> all_ratings() {
  std::vector<std::uint16_t> r(total_no_of_tiles);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) r[i] = rate_1st_pos(i);
  clear_flags(0xFF);
  return r;
}

// First tile of the highest rating among the open ones.
LocCode first_best(const std::vector<std::uint16_t>& r, const std::vector<bool>& open) {
  LocCode best = 0;
  std::uint16_t rating = 0;
  for (LocCode i = 0; i < r.size(); ++i)
    if (open[i] && r[i] > rating) rating = r[best = i];
  return best;
}

TEST(AddStartingPositions, FirstBestSpacedMarkedAndHumanLast) {
  periodic_land();
  const std::vector<std::uint16_t> r = all_ratings();
  // Rows 0 to 9 are closed before the call.
  for (LocCode i = 0; i < 10 * LX; ++i) world_flags[i] = 0x80;
  std::vector<bool> open(total_no_of_tiles);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) open[i] = i >= 10 * LX;

  start_pos_params p{.min_rating = 1,
                     .no_of_pos = 3,
                     .city_flag = 0x40,
                     .city_dist = 1000,
                     .dist_flag = 0x80,
                     .human_last = 0xFF};
  start_pos_idx.fill(0);
  add_starting_positions(&p);

  EXPECT_EQ(p.no_added, 3);
  std::string log = test::log_text();
  for (unsigned i = 1; i <= 3; ++i) {
    const LocCode want = first_best(r, open);
    ASSERT_EQ(start_pos_idx[i], want) << "position " << i;
    unsigned ties = 0;
    for (LocCode t = 0; t < total_no_of_tiles; ++t) ties += open[t] && r[t] == r[want];
    if (i == 1) {
      EXPECT_GT(ties, 1u) << "the fixture should hold ties";
    }
    EXPECT_NE(log.find("add_starting_positions: best_index = " + std::to_string(want) + "\n"), std::string::npos);
    EXPECT_EQ(world[want] & (HUMAN_START | COMPUTER_START), i == 3 ? HUMAN_START : COMPUTER_START);
    city_record city;
    set_city_tiles(want, &city);
    EXPECT_TRUE(world_flags[want] & 0x40);
    for (LocCode loc : city.loc)
      if (on_grid(loc)) {
        EXPECT_TRUE(world_flags[loc] & 0x40);
      }
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      if (dist_tile_to_tile(t, want) <= 950) open[t] = false;
  }
  for (unsigned i = 1; i <= 3; ++i)
    for (unsigned j = i + 1; j <= 3; ++j) EXPECT_GT(dist_tile_to_tile(start_pos_idx[i], start_pos_idx[j]), 950);
  EXPECT_EQ(start_pos_idx[0], 0u);
  EXPECT_EQ(start_pos_idx[4], 0u);
}

TEST(AddStartingPositions, NothingToPlaceStillLogs) {
  periodic_land();
  start_pos_params p{.min_rating = 41, .city_dist = 1000, .dist_flag = 0x80};
  add_starting_positions(&p);
  EXPECT_EQ(p.no_added, 0);
  const std::string log = test::log_text();
  const char* lines[] = {": Entry add_starting_positions\n", "add_starting_positions: params->city_dist = 1000\n",
                         "add_starting_positions: params->min_rating = 41\n", ": all ratings done\n",
                         ": Exit add_starting_positions\n"};
  size_t at = 0;
  for (const char* line : lines) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
  EXPECT_EQ(log.find("best_rating"), std::string::npos);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) ASSERT_EQ(world[i] & (HUMAN_START | COMPUTER_START), 0u);
}

// The minimum rating itself is accepted; one above the best is refused with
// the number placed so far.
TEST(AddStartingPositionsDeathTest, MinimumRatingIsInclusive) {
  periodic_land();
  const std::vector<std::uint16_t> r = all_ratings();
  const std::uint16_t best = r[first_best(r, std::vector<bool>(total_no_of_tiles, true))];
  start_pos_params p{.min_rating = static_cast<std::uint8_t>(best), .no_of_pos = 1, .city_dist = 1000, .dist_flag = 0x80};
  add_starting_positions(&p);
  EXPECT_EQ(p.no_added, 1);

  periodic_land();
  p.min_rating = static_cast<std::uint8_t>(best + 1);
  EXPECT_EXIT(
      {
        test::abort_sandbox();
        add_starting_positions(&p);
      },
      testing::ExitedWithCode(19), "add_starting_positions: could place only 0 starting positions\n(.|\n)*"
                                   "add_starting_positions: could place only 0 starting positions\n");
}

TEST(BestStartingPosSimple, FirstBestThresholdAndTags) {
  periodic_land();
  const std::vector<std::uint16_t> r = all_ratings();
  // Candidates: scratch byte & 0x03 == 0x01, on rows 20 to 29.
  std::vector<bool> open(total_no_of_tiles, false);
  for (LocCode i = 20 * LX; i < 30 * LX; ++i) {
    world_flags[i] = 0x01;
    open[i] = true;
  }
  const LocCode want = first_best(r, open);
  startpos_min_rating = static_cast<std::uint8_t>(r[want] + 1);
  EXPECT_EQ(best_starting_pos_simple(0x03, 0x01, 0x40, 0x80, 300), 0xFFFFFFFFu);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) ASSERT_EQ(world_flags[i] & 0xC0, 0) << "nothing tagged";

  startpos_min_rating = static_cast<std::uint8_t>(r[want]);
  EXPECT_EQ(best_starting_pos_simple(0x03, 0x01, 0x40, 0x80, 300), want);
  const std::string log = test::log_text();
  EXPECT_NE(log.find("best_starting_pos_simple: best_rating = " + std::to_string(r[want]) + "\n"
                     "best_starting_pos_simple: best_index = " + std::to_string(want) + "\n"),
            std::string::npos);
  city_record city;
  set_city_tiles(want, &city);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    bool in_city = t == want;
    for (LocCode loc : city.loc) in_city = in_city || loc == t;
    EXPECT_EQ((world_flags[t] & 0x40) != 0, in_city) << t;
    EXPECT_EQ((world_flags[t] & 0x80) != 0, dist_tile_to_tile(t, want) <= 300) << t;
  }
  EXPECT_EQ(flags_in_use, 0);
  startpos_min_rating = 41;
}

// The two searches as first written: every step a scan over the whole grid
// and the ratings into a table, made by the literal rating.
namespace literal {

// The land kinds a coastal spot's lone land may be.
bool lone_kind(TileWord word) {
  constexpr TtlMask kinds =
      TTL_GRASSLAND | TTL_DESERT | TTL_PRAIRIE | TTL_TUNDRA | TTL_TERRAIN_7 | TTL_FOREST | TTL_HILLS;
  return (tile2TTL(word) & kinds) != 0;  // the off-grid sentinels read as off the map
}
unsigned count(LocCode t) { return world_flags[t] & 0x07; }
unsigned score(LocCode t) { return 5 * count(t) + ((world_flags[t] & 0x40) ? 8 : 0) + ((world_flags[t] & 0x80) ? 10 : 0); }
void clear_lone(LocCode t) { world_flags[t] &= static_cast<std::uint8_t>(~0xC7); }

// The best tile and its rating; 0 as rating where the search ends the run.
std::pair<LocCode, std::uint16_t> best_starting_pos() {
  clear_flags(0xE7);
  tag_whole_coast_water(0x10, 0x20);
  for (LocCode w = 0; w < total_no_of_tiles; ++w) {
    if (!(world_flags[w] & 0x20)) continue;
    city_record city;
    set_city_tiles(w, &city);
    int counted = 0;
    LocCode lone = 0;
    for (int i = 0; i < 20; ++i)
      if (lone_kind(city.tile[i])) ++counted, lone = city.loc[i];
    if (counted != 1) continue;
    if (count(lone) < 7) ++world_flags[lone];
    if (world[w] & BONUS_RESOURCE_1) world_flags[lone] |= 0x40;
    if (world[w] & BONUS_RESOURCE_2) world_flags[lone] |= 0x80;
  }
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (count(t) == 0) continue;
    const unsigned own = score(t);
    for_each_neighbour(t, [&](LocCode nb, TileWord) {
      if (count(nb) == 0) return;
      if (score(nb) > own) clear_lone(t);
      else clear_lone(nb);
    });
  }
  clear_flags(0xC0);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if (count(t) == 0) continue;
    tag_city_tiles(t, 0x40);
    for_each_neighbour(t, [](LocCode nb, TileWord) { world_flags[nb] |= 0x80; });
    world_flags[t] &= static_cast<std::uint8_t>(~0x80);
  }
  std::uint16_t best_rating = 0;
  LocCode best = 0;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    if ((world_flags[t] & 0x10) == 0 || (world_flags[t] & 0x80) != 0) continue;
    const std::uint16_t rating = test::reference_rate_1st_pos(t);
    if (rating > best_rating) best_rating = rating, best = t;
  }
  return {best, best_rating};
}

// The best tile and its rating (as a byte), before the threshold and tags.
std::pair<LocCode, std::uint8_t> best_of_pattern(std::uint8_t mask, std::uint8_t value) {
  std::vector<std::uint8_t> ratings(total_no_of_tiles);
  for (LocCode i = 0; i < total_no_of_tiles; ++i)
    ratings[i] = (world_flags[i] & mask) == value ? static_cast<std::uint8_t>(test::reference_rate_1st_pos(i)) : 0;
  std::uint8_t best_rating = 0;
  LocCode best = 0;
  for (LocCode i = 0; i < total_no_of_tiles; ++i)
    if (ratings[i] > best_rating) best_rating = ratings[i], best = i;
  return {best, best_rating};
}

}  // namespace literal

// Small islands of every land kind with bonus bits in COAST; the region bit 0x10
// on a band of rows, the scratch bits 0x01 and 0x02 at random.
void random_islands(std::uint16_t seed) {
  test::fresh_grid(30, 46, seed);
  static const TileWord land[] = {GRASSLAND, GRASSLAND, PRAIRIE, PRAIRIE, TUNDRA, HILLS, DESERT, FOREST, TERRAIN_7};
  const unsigned water_share = random_draw_range(70, 96);  // many lone tiles
  const std::uint32_t top = random_draw_range(0, 20), bottom = random_draw_range(top + 10, 45);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) {
    TileWord w = random_draw_range(0, 99) < water_share ? COAST : land[random_draw_range(0, 8)];
    if (random_draw_range(0, 6) == 0) w |= BONUS_RESOURCE_1;
    if (random_draw_range(0, 8) == 0) w |= BONUS_RESOURCE_2;
    if (random_draw_range(0, 7) == 0) w |= RIVER;
    world[i] = w;
    const std::uint32_t y = i / LX;
    world_flags[i] = static_cast<std::uint8_t>((y >= top && y <= bottom ? 0x10 : 0) | (random_draw() & 0x03));
  }
}

// Both searches against their literal forms on random grids: the same tile
// and the same scratch bytes after (the 0x80 exclusions, the 0x08 of the
// last rating); the lone-land steps look at the named tiles only, the
// pattern search finds its best as it rates.
TEST(StartSearches, SameAsTheLiteralSearchesOnRandomGrids) {
  int compared = 0;
  for (std::uint16_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    random_islands(seed);
    const std::size_t n = total_no_of_tiles;
    const std::vector<std::uint8_t> start(world_flags, world_flags + n);
    const auto [want, want_rating] = literal::best_starting_pos();
    const std::vector<std::uint8_t> want_flags(world_flags, world_flags + n);
    if (want_rating != 0) {
      std::memcpy(world_flags, start.data(), n);
      EXPECT_EQ(best_starting_pos(), want);
      EXPECT_EQ(std::memcmp(world_flags, want_flags.data(), n), 0);
      EXPECT_EQ(flags_in_use, 0);
      ++compared;
    }
    for (std::uint8_t value : {0x10, 0x11}) {
      std::memcpy(world_flags, start.data(), n);
      const auto [best, rating] = literal::best_of_pattern(0x11, value);
      const std::vector<std::uint8_t> literal_flags(world_flags, world_flags + n);
      std::memcpy(world_flags, start.data(), n);
      startpos_min_rating = 0;
      EXPECT_EQ(best_starting_pos_simple(0x11, value, 0, 0, 0), best);
      startpos_min_rating = 41;
      EXPECT_EQ(std::memcmp(world_flags, literal_flags.data(), n), 0);
      if (rating > 0) ++compared;
    }
  }
  EXPECT_GT(compared, 30);
}

TEST(BestStartingPos, NoCoastWaterMeansTheBestRegionTileWins) {
  periodic_land();
  const std::vector<std::uint16_t> r = all_ratings();
  std::vector<bool> open(total_no_of_tiles, false);
  for (LocCode i = 12 * LX; i < 30 * LX; ++i) {
    world_flags[i] = 0x10;
    open[i] = true;
  }
  EXPECT_EQ(best_starting_pos(), first_best(r, open));
  EXPECT_EQ(flags_in_use, 0);
  for (LocCode i = 0; i < total_no_of_tiles; ++i) ASSERT_EQ(world_flags[i] & 0x80, 0);
}

// Two touching GRASSLAND tiles A and B (B east of A) in a sea of COAST.  The
// seven coast tiles on A's west side name A alone, the seven on B's east
// side B alone.  The two tiles between them carry BONUS_RESOURCE_1 for food;
// B carries it for material.  Equal scores keep A (met first) and exclude B;
// a BONUS_RESOURCE_2 on one of B's lone-land tiles tips it the other way.
class LoneLand : public testing::Test {
 protected:
  static constexpr LocCode A = 20 * 30 + 14, B = A + 1;
  void SetUp() override {
    test::fresh_grid();
    for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = COAST;
    world[A] = GRASSLAND;
    world[B] = GRASSLAND | BONUS_RESOURCE_1;
    world[A - LX] = COAST | BONUS_RESOURCE_1;  // NE of A, NW of B (row 20 is even)
    world[A + LX] = COAST | BONUS_RESOURCE_1;  // SE of A, SW of B
    world_flags[A] = world_flags[B] = 0x10;
  }
  static bool excluded(LocCode t) { return (world_flags[t] & 0x80) != 0; }
};

TEST_F(LoneLand, EqualScoresKeepTheFirst) {
  EXPECT_EQ(best_starting_pos(), A);
  EXPECT_FALSE(excluded(A));
  EXPECT_TRUE(excluded(B));
  EXPECT_EQ(world_flags[A] & 0x07, 7);
  EXPECT_EQ(world_flags[B] & 0x07, 0);
  const std::string log = test::log_text();
  EXPECT_NE(log.find("city clusters removed\ncity vicinity tagged\n"), std::string::npos);
  EXPECT_NE(log.find("best_starting_pos: best_rating = 3\n"), std::string::npos);
}

TEST_F(LoneLand, HigherScoreWins) {
  world[B + 1 + LX] = COAST | BONUS_RESOURCE_2;  // (+3, +1) from B: B's alone
  EXPECT_EQ(best_starting_pos(), B);
  EXPECT_TRUE(excluded(A));
  EXPECT_FALSE(excluded(B));
}

// A one-tile island is the lone land of all twenty coast tiles around it: the
// three-bit count stops at 7 and does not carry into the region bit 0x10.
TEST_F(LoneLand, CountSaturatesAtSeven) {
  world[B] = COAST;
  world[A] = GRASSLAND | BONUS_RESOURCE_1;
  world_flags[B] = 0;
  EXPECT_EQ(best_starting_pos(), A);
  EXPECT_EQ(world_flags[A] & 0x17, 0x17);
}

TEST(BestStartingPosDeathTest, NoPositiveRatingEndsTheRun) {
  test::fresh_grid();
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = MOUNTAINS;
  world_flags[300] = 0x10;
  EXPECT_EXIT(
      {
        test::abort_sandbox();
        best_starting_pos();
      },
      testing::ExitedWithCode(19), "best_starting_pos: best_rating = 0\n(.|\n)*best_starting_pos: best_rating = 0\n");
}

TEST(BestStartingPosDeathTest, ReservedTerrainNearCoastWaterEndsTheRun) {
  test::fresh_grid();
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = COAST;
  world[301] = GRASSLAND;
  world[303] = 8 | RIVER;
  world_flags[301] = 0x10;
  EXPECT_EXIT(
      {
        test::abort_sandbox();
        best_starting_pos();
      },
      testing::ExitedWithCode(19), "best_starting_pos: unexp. tile type 00000088");
}

}  // namespace
}  // namespace landloom
