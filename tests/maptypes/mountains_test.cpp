// Mountains, end to end: with the default keys the lake builder runs out of
// start tiles at every map size; with closer lakes the map is finished with
// a carved human valley, fertile shores, glaciers and special resources.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "maptypes/island_map_checks.h"

namespace landloom::test {
namespace {

// The whole standard output of an aborted run, compared for equality, so one changed character
// fails the tests. When human_start_pos is rejected, the reason precedes it.
const char* const ABORT_NOTICE =
    "Map generation aborted.  See \"landloom.log\" for details.\n"
    "CAUTION: The map \"debug.tavu map\" is not playable!!\n";

// Position of `line` in the log at or after `from`; npos when missing.
size_t line_after(const std::string& log, const std::string& line, size_t from) { return log.find(line, from); }

// Each search starts where the previous match ended, so a line that occurs only earlier in the log
// counts as missing. The ASSERT leaves only this helper; the calling test carries on with its own
// checks.
void expect_in_order(const std::string& log, const std::vector<std::string>& lines) {
  size_t from = 0;
  for (const std::string& line : lines) {
    const size_t found = line_after(log, line, from);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
    from = found + line.size();
  }
}

// `tiles` is width times height of the grid for that map_size. It gives both the expected word
// count and the lake target, a tenth of it: 1380 tiles at size 35 make 138.
struct size_case {
  unsigned map_size;
  unsigned tiles;
};
const size_case SIZES[] = {{35, 30 * 46}, {100, 60 * 70}, {230, 100 * 96}};

TEST(MountainsMap, DefaultKeysEndWhenNoLakeCanStart) {
  for (const size_case& s : SIZES) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("map size " + std::to_string(s.map_size) + ", seed " + std::to_string(seed));
      program_run run = run_config(ini_for("Mountains", "map_size = " + std::to_string(s.map_size) + "\n"), seed);
      EXPECT_EQ(run.result.status, 19);
      EXPECT_EQ(run.result.out, ABORT_NOTICE);
      EXPECT_EQ(run.result.err, "");
      // The lake builder's message has to be the very last log line, and the missing river entry
      // below shows that the run went no further.
      EXPECT_EQ(last_line(run.log), "add_lake: no start tile outside the lake zones");
      EXPECT_NE(run.log.find("no_of_lake_tiles_target = " + std::to_string(s.tiles / 10) + "\n"), std::string::npos);
      EXPECT_EQ(run.log.find("Entry add_rivers"), std::string::npos);
      EXPECT_TRUE(run.map.empty());
      const std::vector<TileWord> words = map_file_words(run.debug);
      ASSERT_EQ(words.size(), s.tiles);
      unsigned water = 0;
      for (TileWord w : words) {
        // Whole words are compared, so a river, bonus or start bit on any tile fails here too: the
        // debug map holds bare rock and lake water only.
        ASSERT_TRUE(w == MOUNTAINS || w == OCEAN) << w;
        water += w == OCEAN;
      }
      EXPECT_GT(water, 0u);
      EXPECT_LT(water, s.tiles / 10);  // the drawn sizes count, not the flooded tiles
    }
  }
}

// Neighbours of a tile in a decoded map of the given width and height.
std::vector<std::uint32_t> neighbours_in(std::uint32_t code, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint32_t> out;
  // X counts half tiles, because odd rows sit half a tile to the right. With width 30, code 61 is
  // row 2, column 1, so X = 2; its offset {1, 1} gives row 3, X = 3, column (3 - 1) / 2 = 1, code
  // 91.
  const int y = static_cast<int>(code / width), X = 2 * static_cast<int>(code % width) + (y & 1);
  const int offsets[8][2] = {{0, -2}, {1, -1}, {2, 0}, {1, 1}, {0, 2}, {-1, 1}, {-2, 0}, {-1, -1}};
  for (const auto& o : offsets) {
    const int ny = y + o[1];
    // Rows do not wrap: a tile in row 0 has five neighbours, one in row 1 has seven.
    if (ny < 0 || ny >= static_cast<int>(height)) continue;
    // The sum is always even, since an offset changes row and X by the same parity, so the
    // division is exact even at -2.
    int nx = (X + o[0] - (ny & 1)) / 2;
    // Columns wrap around. nx lies between -1 and width, so adding width once is enough: -1
    // becomes 29 and 30 becomes 0 at width 30.
    nx = (nx + static_cast<int>(width)) % static_cast<int>(width);
    out.push_back(static_cast<std::uint32_t>(nx + ny * static_cast<int>(width)));
  }
  return out;
}

// Width and height must fit map_size: neighbours_in decodes tile codes with them, and the word
// count confirms only their product.
struct valley_case {
  unsigned map_size, seed;
  std::uint32_t width, height;
};

TEST(MountainsMap, CloserLakesGiveAValleyForTheHumanPlayer) {
  const valley_case cases[] = {{35, 2, 30, 46}, {35, 3, 30, 46}, {100, 1, 60, 70}, {100, 4, 60, 70}};
  for (const valley_case& c : cases) {
    SCOPED_TRACE("map size " + std::to_string(c.map_size) + ", seed " + std::to_string(c.seed));
    program_run run =
        run_config(ini_for("Mountains", "map_size = " + std::to_string(c.map_size) +
                                            "\nlake_dist = 300\nriver_visibility = 15\n"),
                   c.seed);
    ASSERT_EQ(run.result.status, 0) << run.log;
    // The stages in the order they must be logged; glaciers follow the rivers and fertile tiles,
    // and computer starts come last before the map is written.
    expect_in_order(run.log, {"no_of_lake_tiles_target = ", ": Entry add_rivers\n", "add_rivers: erosion cycle = 1\n",
                              ": Exit add_rivers\nrivers added\n", "more fertile tiles added\n",
                              "no_of_glacier_tiles_target = ", "glaciers added\n", "special resources added\n",
                              "computer starting positions added\n", ": Map written\n"});
    const std::vector<TileWord> words = map_file_words(run.map);
    ASSERT_EQ(words.size(), c.width * c.height);

    std::vector<std::uint32_t> human, computer;
    unsigned specials = 0, rivers = 0;
    for (std::uint32_t t = 0; t < words.size(); ++t) {
      const TileWord w = words[t];
      if (w & HUMAN_START) human.push_back(t);
      if (w & COMPUTER_START) computer.push_back(t);
      if (w & SPECIAL_RESOURCE_FIELD) ++specials;
      EXPECT_NE(w, GLACIER | BONUS_RESOURCE_1) << t;
      if (w & RIVER) {
        ++rivers;
        const TileWord terrain = terrain_of(w);
        EXPECT_TRUE(terrain == GRASSLAND || terrain == FOREST || terrain == HILLS || terrain == TERRAIN_7) << t;
      }
    }
    EXPECT_GT(rivers, 0u);
    EXPECT_GE(specials, 3u);
    EXPECT_LE(specials, 12u);
    EXPECT_EQ(computer.size(), 3u);
    ASSERT_EQ(human.size(), 1u);
    // Equality of the whole word also rules out a river or bonus on the human start.
    EXPECT_EQ(words[human[0]], HUMAN_START | GRASSLAND);
    unsigned grass = 0, forest = 0;
    for (std::uint32_t n : neighbours_in(human[0], c.width, c.height)) {
      grass += words[n] == GRASSLAND;
      forest += words[n] == FOREST;
      const TileWord terrain = terrain_of(words[n]);
      // Grassland and forest must be bare words, while rock and ice are judged by terrain alone
      // and may carry other bits.
      EXPECT_TRUE(words[n] == GRASSLAND || words[n] == FOREST || terrain == MOUNTAINS || terrain == GLACIER) << n;
    }
    // The carved ring is exactly one grassland and two forest tiles; whatever else surrounds the
    // start is mountain or glacier.
    EXPECT_EQ(grass, 1u);
    EXPECT_EQ(forest, 2u);
  }
}

TEST(MountainsMap, HumanStartPosZeroTakesTheLastRatedPosition) {
  program_run run = run_config(ini_for("Mountains", "map_size = 100\nlake_dist = 300\nhuman_start_pos = 0\n"), 2);
  ASSERT_EQ(run.result.status, 0) << run.log;
  const std::vector<TileWord> words = map_file_words(run.map);
  unsigned human = 0, computer = 0;
  for (TileWord w : words) {
    human += (w & HUMAN_START) != 0;
    computer += (w & COMPUTER_START) != 0;
  }
  EXPECT_EQ(human, 1u);
  EXPECT_EQ(computer, 3u);
}

TEST(MountainsMap, SameSeedSameMap) {
  const std::string ini = ini_for("Mountains", "map_size = 35\nlake_dist = 300\n");
  program_run first = run_config(ini, 4), second = run_config(ini, 4);
  // Without this, two aborted runs would compare equal through their empty maps.
  ASSERT_EQ(first.result.status, 0);
  EXPECT_EQ(first.map, second.map);
}

TEST(MountainsMap, OnlyHumanStartPosZeroIsAllowed) {
  for (unsigned value : {1u, 3u}) {
    SCOPED_TRACE(value);
    program_run run =
        run_config(ini_for("Mountains", "map_size = 35\nhuman_start_pos = " + std::to_string(value) + "\n"), 1);
    const std::string line = "human_start_pos=" + std::to_string(value) + ".  In this scenario, only 0 is allowed.\n";
    EXPECT_EQ(run.result.status, 19);
    EXPECT_EQ(run.result.out, line + ABORT_NOTICE);
    EXPECT_EQ(run.log.substr(run.log.size() - line.size()), line);
    EXPECT_TRUE(run.map.empty());
    // map_file_words strips the file bits, so the constant loses them as well. Every tile still
    // unassigned means the value is rejected before any terrain is laid.
    for (TileWord w : map_file_words(run.debug)) ASSERT_EQ(w, UNASSIGNED & ~0x78000000u);
  }
}

TEST(MountainsMap, WithoutLakesThereIsNoWaterAndNoRiver) {
  program_run run = run_config(ini_for("Mountains", "map_size = 35\nlake_percentage = 0\n"), 1);
  EXPECT_NE(run.log.find("no_of_lake_tiles_target = 0\n"), std::string::npos);
  // One string across three lines, so nothing may be logged between entering add_rivers, its early
  // return and the caller's message.
  EXPECT_NE(run.log.find(": Entry add_rivers\nadd_rivers: no water tiles on the map => no rivers\nrivers added\n"),
            std::string::npos);
  // Rock alone rates too low for the computer starts: the run ends there.
  EXPECT_EQ(run.result.status, 19);
  for (TileWord w : map_file_words(run.debug)) {
    ASSERT_FALSE(w & RIVER);
    // Water terrains are those up to COAST in the numbering, so anything above it is land.
    ASSERT_GT(terrain_of(w), COAST);
  }
}

}  // namespace
}  // namespace landloom::test
