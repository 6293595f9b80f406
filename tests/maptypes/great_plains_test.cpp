// Great_Plains: prairie continents, lakes and rivers, polar mountain belts,
// grass and forest, special-resource spots in the polar mountains at least
// 450 apart, and the starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "maptypes/island_map_checks.h"
#include "maptypes/maptypes.h"
#include "world/flags.h"

namespace landloom::test {
namespace {

// Runs the program on a Great_Plains section and loads the map it wrote
// into a fresh grid of the map's size, so that the geometry helpers apply.
// The sample lake settings leave no room for the lake target; 2 % fits
// every map size, so the key lines start with it unless they set it.
program_run plains_run(unsigned map_size, const std::string& keys, unsigned seed) {
  std::string lines = "map_size = " + std::to_string(map_size) + "\n" + keys;
  if (keys.find("lake_percentage") == std::string::npos) lines += "lake_percentage = 2\n";
  program_run run = run_config(ini_for("Great_Plains", lines), seed);
  if (map_size == 35)
    fresh_grid(30, 46);
  else
    fresh_grid(60, 70);
  auto words = map_file_words(run.map);
  if (words.size() == total_no_of_tiles) std::copy(words.begin(), words.end(), world);
  return run;
}

bool in_city_area(LocCode centre, LocCode t) {
  city_record city;
  set_city_tiles(centre, &city);
  for (LocCode c : city.loc)
    if (c == t) return true;
  return false;
}

// Whether every special-resource tile can be given its own spot centre: a
// HILLS tile in the polar strips whose city area holds the resource, the
// centres pairwise more than 450 apart.
bool centres_fit(const std::vector<LocCode>& resources, std::uint32_t strip) {
  std::vector<std::vector<LocCode>> options(resources.size());
  for (size_t k = 0; k < resources.size(); ++k)
    for (LocCode c = 0; c < total_no_of_tiles; ++c) {
      bool in_strip = c < strip || c > total_no_of_tiles - strip;
      if (in_strip && terrain_of(world[c]) == HILLS && in_city_area(c, resources[k])) options[k].push_back(c);
    }
  std::vector<LocCode> chosen;
  std::function<bool(size_t)> assign = [&](size_t k) {
    if (k == resources.size()) return true;
    for (LocCode c : options[k]) {
      bool apart = true;
      for (LocCode o : chosen) apart = apart && dist_tile_to_tile(c, o) > 450;
      if (!apart) continue;
      chosen.push_back(c);
      if (assign(k + 1)) return true;
      chosen.pop_back();
    }
    return false;
  };
  return assign(0);
}

// MOUNTAINS lie only where the polar belts allow them: north of `north_end`
// and south of `south_start` (exclusive bounds).
void expect_mountains_only_in_belts(std::uint32_t north_end, std::uint32_t south_start) {
  for (LocCode t = north_end; t <= south_start; ++t)
    ASSERT_NE(terrain_of(world[t]), MOUNTAINS) << t;
}

// The solid belts: every tile that does not resist is MOUNTAINS, HILLS
// where a special-resource spot took it, or GRASSLAND where a grass cluster
// was seeded on a shore tile (seeds need not be PRAIRIE).
void expect_solid_belts(std::uint32_t n) {
  auto check = [](LocCode t) {
    TileWord terrain = terrain_of(world[t]);
    bool resists = terrain == OCEAN || terrain == COAST || (world[t] & RIVER);
    EXPECT_TRUE(resists || terrain == MOUNTAINS || terrain == HILLS || terrain == GRASSLAND) << t << " " << world[t];
  };
  for (LocCode t = 0; t <= n; ++t) check(t);
  for (LocCode t = total_no_of_tiles - n; t < total_no_of_tiles; ++t) check(t);
}

std::vector<size_t> positions_of(const std::string& log, const std::vector<std::string>& lines) {
  std::vector<size_t> at;
  for (const std::string& l : lines) at.push_back(log.find(l));
  return at;
}

struct plains_case {
  unsigned map_size;
  unsigned seed;
};

class GreatPlainsMap : public testing::TestWithParam<plains_case> {};

// With only the lake share given: four continents, the phases in order, the
// belts of the map type's defaults (12 rows, 2 solid), twelve special
// resources or as many as the log says, one computer and the human.
TEST_P(GreatPlainsMap, BeltsSpotsAndStartsAsPromised) {
  const plains_case& c = GetParam();
  program_run run = plains_run(c.map_size, "", c.seed);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.log;
  ASSERT_EQ(run.map.size(), file_size_for(c.map_size));

  const std::string& log = run.log;
  const unsigned table = c.map_size == 35 ? 1500 : 2200;
  EXPECT_NE(log.find("scenario_great_plains: water_width = 1000\n"
                     "scenario_great_plains: area_dist[map_size_idx] = " +
                     std::to_string(table) + "\nscenario_great_plains: effective_area_dist = " + std::to_string(table) +
                     "\nseed point 0: tile "),
            std::string::npos);
  EXPECT_NE(log.find("seed point 3: tile "), std::string::npos);
  EXPECT_NE(log.find("scenario_great_plains: riv.visibility = 26\n"), std::string::npos);
  auto at = positions_of(log, {": placing lakes\n", ": lakes placed\n", "adding rivers\n", "rivers added\n",
                               ": placing grass\n", ": grass placed\n", ": placing forest\n", ": forest placed\n",
                               "adding special resources\n", "special resources added\n", ": Map written\n"});
  for (size_t i = 0; i < at.size(); ++i) {
    ASSERT_NE(at[i], std::string::npos) << i;
    if (i > 0) {
      EXPECT_LT(at[i - 1], at[i]) << i;
    }
  }

  for (LocCode t = 0; t < total_no_of_tiles; ++t) ASSERT_NE(world[t], UNASSIGNED) << t;
  const std::uint32_t n = LX * 2, s = LX * 12;
  expect_solid_belts(n);
  expect_mountains_only_in_belts(s, total_no_of_tiles - s);

  auto resources = tiles_with(SPECIAL_RESOURCE_FIELD);
  unsigned placed = 12;
  const std::string fewer = "could place ";
  if (log.find(fewer) != std::string::npos) placed = std::stoul(log.substr(log.find(fewer) + fewer.size()));
  EXPECT_GE(placed, 3u);
  EXPECT_EQ(resources.size(), placed);
  EXPECT_TRUE(centres_fit(resources, n)) << "no set of spot centres 450 apart explains the resources";

  EXPECT_EQ(tiles_with(HUMAN_START).size(), 1u);
  EXPECT_EQ(tiles_with(COMPUTER_START).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GreatPlainsMap,
                         testing::Values(plains_case{35, 1}, plains_case{35, 2}, plains_case{35, 3},
                                         plains_case{100, 1}, plains_case{100, 2}, plains_case{100, 3}),
                         [](const testing::TestParamInfo<plains_case>& info) {
                           return "size" + std::to_string(info.param.map_size) + "_seed" +
                                  std::to_string(info.param.seed);
                         });

// Belt widths: equal widths (the graded belt is a single tile with chance
// 0), the graded belt narrower than the solid one (empty), and the default;
// MOUNTAINS never lie beyond the belts.
TEST(GreatPlainsProgram, BeltWidths) {
  struct belt_case {
    unsigned stripe, uncond;
  };
  for (belt_case b : {belt_case{3, 3}, belt_case{5, 5}, belt_case{3, 5}, belt_case{12, 2}}) {
    SCOPED_TRACE("mountain_stripe " + std::to_string(b.stripe) + " uncond " + std::to_string(b.uncond));
    program_run run = plains_run(100,
                                 "mountain_stripe = " + std::to_string(b.stripe) +
                                     "\nmountain_stripe_uncond = " + std::to_string(b.uncond) + "\n",
                                 7);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.log;
    const std::uint32_t n = LX * b.uncond;
    expect_solid_belts(n);
    if (b.stripe <= b.uncond)
      expect_mountains_only_in_belts(n + 1, total_no_of_tiles - n - 1);
    else
      expect_mountains_only_in_belts(LX * b.stripe, total_no_of_tiles - LX * b.stripe);
  }
}

// One prairie continent: no seed lines and full river visibility.  Without
// lakes: nothing between the two lake lines.
TEST(GreatPlainsProgram, OneContinentAndNoLakes) {
  program_run one = plains_run(35, "water_width = 0\n", 4);
  ASSERT_EQ(one.result.status, 0) << one.result.out << one.log;
  EXPECT_EQ(one.log.find("seed point"), std::string::npos);
  EXPECT_EQ(one.log.find("area_dist"), std::string::npos);
  EXPECT_NE(one.log.find("scenario_great_plains: riv.visibility = 80\n"), std::string::npos);

  program_run dry = plains_run(35, "lake_percentage = 0\n", 4);
  ASSERT_EQ(dry.result.status, 0) << dry.result.out << dry.log;
  size_t placing = dry.log.find(": placing lakes\n");
  size_t placed = dry.log.find(": lakes placed\n");
  ASSERT_NE(placed, std::string::npos);
  std::string between = dry.log.substr(placing, placed - placing);
  EXPECT_EQ(std::count(between.begin(), between.end(), '\n'), 1) << between;
}

TEST(GreatPlainsProgram, SameSeedSameMap) {
  program_run first = plains_run(35, "", 31);
  program_run second = plains_run(35, "", 31);
  ASSERT_EQ(first.result.status, 0) << first.log;
  EXPECT_EQ(first.map, second.map);
}

// The seed spacing is the larger of water_width + 100 and the size table.
TEST(GreatPlainsProgram, SeedSpacing) {
  struct spacing_case {
    unsigned width, expected;
  };
  for (spacing_case c : {spacing_case{500, 2200}, spacing_case{2100, 2200}, spacing_case{2500, 2600}}) {
    SCOPED_TRACE("water_width " + std::to_string(c.width));
    program_run run = run_config(
        ini_for("Great_Plains", "map_size = 100\nlake_percentage = 2\nwater_width = " + std::to_string(c.width) + "\n"),
        1);
    EXPECT_NE(run.log.find("scenario_great_plains: area_dist[map_size_idx] = 2200\n"
                           "scenario_great_plains: effective_area_dist = " +
                           std::to_string(c.expected) + "\n"),
              std::string::npos)
        << run.log;
  }
}

// Failures of the placement phases end through the abort path.
TEST(GreatPlainsProgram, PlacementFailuresAbort) {
  struct failure_case {
    const char* keys;
    const char* log_line;
    const char* out;
  };
  const failure_case cases[] = {
      // Solid belts of one or two rows without a graded belt leave no spot
      // with 18 mountain or off-map tiles in its city area.
      {"lake_percentage = 2\nmountain_stripe = 1\nmountain_stripe_uncond = 1\n", "not enough places for special resources\n",
       "not enough places for special resources\n"},
      {"lake_percentage = 2\nmountain_stripe = 2\nmountain_stripe_uncond = 2\n", "not enough places for special resources\n",
       "not enough places for special resources\n"},
      // One continent without lakes has no shore for the grass to start on.
      {"water_width = 0\nlake_percentage = 0\n", "add grass: can add only 0 start points\n", nullptr},
      // The sample lake settings: lakes 1000 apart cannot cover 10 % of the map.
      {"lake_percentage = 10\n", "add lakes: ", nullptr},
      // Seeds 10000 apart: only one fits.
      {"lake_percentage = 2\nwater_width = 9900\n", "can find only 1 seed points\n", "can find only 1 seed points\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.keys);
    program_run run =
        run_config(ini_for("Great_Plains", std::string("map_size = 100\n") + c.keys), 2);
    EXPECT_EQ(run.result.status, 19);
    EXPECT_NE(run.log.find(c.log_line), std::string::npos) << run.log;
    if (c.out) {
      EXPECT_EQ(run.result.out.find(c.out), 0u) << run.result.out;
    }
    EXPECT_EQ(run.debug.size(), file_size_for(100));
    EXPECT_TRUE(run.map.empty());
  }
}

}  // namespace
}  // namespace landloom::test
