// The tables of landloom-pick against the generator they describe: a hint
// for every stop message in the generator's sources, the keys of each map
// type as the sample configuration lists them, and the masking of numbers.
#include <gtest/gtest.h>
#include <dirent.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "config/keys.h"
#include "pick/pick.h"

namespace landloom::pick {
namespace {

const std::string SOURCE = LANDLOOM_SOURCE_DIR;

bool has_hint(const std::string& masked) {
  for (int i = 0; i < HINT_COUNT; ++i)
    if (matches_pattern(HINTS[i].message, masked)) return true;
  return false;
}

// A message format as a masked line: every conversion becomes "N", and a
// text conversion "*".
std::string format_as_masked(std::string format) {
  format = std::regex_replace(format, std::regex("0x%[-0-9.]*l*[xX]"), "N");
  format = std::regex_replace(format, std::regex("%s"), "*");
  format = std::regex_replace(format, std::regex("%[-0-9.]*l*[udxX]"), "N");
  format = std::regex_replace(format, std::regex("\\\\\""), "\"");
  return format;
}

// Lines printed near a stop that are none: the other lines of a message
// whose first line is in the table, details of the position that failed,
// the two parts of one stderr line, and progress lines of runs that go on.
const std::set<std::string> DETAIL_LINES = {
    "*: ", "using NULL", "Entry add_rivers", "add_rivers: no water tiles on the map => no rivers",
    "set_special_resource: replacing tile type N at loc. code N", "could place N only special resources",
    "best_rating = N", "best_index = N", "add_starting_positions: best_rating = N",
    "Your value for 'min_no_of_comp_islands': N", "Your value for 'comp_opponents': N",
    "Location code=N already holds a start position", "Location code=N, rating=N (N or more needed)",
    "City center tile for special resource: N", "add_starting_positions: best_index = N", "north_anchor = N",
    "south_anchor = N", "water_width = N", "seed point N: tile N", "*", "changing index N (slot N) to human starting position",
};

TEST(PickTables, EveryStopMessageOfTheGeneratorHasAHint) {
  unsigned messages = 0;
  for (const char* sub : {"world", "shapes", "rivers", "positions", "maptypes"}) {
    std::string dir = SOURCE + "/src/" + sub;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The map writer and the abort notice end every failed run alike: they are no reason.
      if (name.size() < 4 || name.substr(name.size() - 4) != ".cpp" || name == "grid_load.cpp" || name == "map_file.cpp" ||
          name == "abort.cpp")
        continue;
      std::istringstream in(test::read_file(dir + "/" + name));
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        bool stops = lines[i].find("landloom_exit();") != std::string::npos ||
                     (lines[i].find("process_exit(") != std::string::npos && lines[i].find("//") == std::string::npos);
        bool failure_text = lines[i].find("place_starts(") != std::string::npos ||
                            lines[i].find("place_side_resources(") != std::string::npos;
        if (!stops && !failure_text) continue;
        // The message literals printed in the lines before the stop.
        std::size_t from = stops ? (i >= 8 ? i - 8 : 0) : i;
        for (std::size_t k = from; k <= i; ++k) {
          if (stops && k < i && (lines[k].find("landloom_exit();") != std::string::npos || lines[k].find('}') == 0)) from = k;
        }
        for (std::size_t k = from; k <= i; ++k) {
          const std::string& line = lines[k];
          bool prints = line.find("printf(") != std::string::npos || line.find("report(") != std::string::npos ||
                        line.find("log_with_timestamp(") != std::string::npos || failure_text;
          if (!prints) continue;
          std::smatch m;
          std::string rest = line;
          while (std::regex_search(rest, m, std::regex("\"((?:[^\"\\\\]|\\\\.)*)\""))) {
            std::string literal = m[1];
            rest = m.suffix();
            std::string first = literal.substr(0, literal.find("\\n"));
            if (first.empty() || first == "%s") continue;
            std::string masked = mask_numbers(format_as_masked(first));
            if (DETAIL_LINES.count(masked)) continue;
            ++messages;
            EXPECT_TRUE(has_hint(masked)) << name << ":" << k + 1 << ": no hint row for \"" << masked << "\"";
          }
        }
      }
    }
    closedir(d);
  }
  EXPECT_GT(messages, 40u);
}

TEST(PickTables, MapTypeKeysAreThoseTheSampleConfigurationLists) {
  std::istringstream in(test::read_file(SOURCE + "/landloom.ini"));
  std::string section;
  std::map<std::string, std::set<std::string>> listed;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[", 0) == 0) {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    std::smatch m;
    if (section != "map_type" && std::regex_search(line, m, std::regex("^#?([A-Za-z_0-9]+) *=")))
      listed[section].insert(m[1]);
  }
  for (const map_type_info& type : MAP_TYPES) {
    SCOPED_TRACE(type.name);
    std::set<std::string> keys;
    for (int i = 0; i < ri_entries; ++i)
      if (map_type_reads(type, name_tab[i])) keys.insert(name_tab[i]);
    EXPECT_EQ(keys, listed[type.name]);
  }
}

TEST(PickTables, NumbersAreMaskedAndReasonsFound) {
  const std::pair<const char*, const char*> masks[] = {
      {"add_starting_positions: could place only 2 starting positions",
       "add_starting_positions: could place only N starting positions"},
      {"4-tile-food is 13", "N-tile-food is N"},
      {"tile_resources: unexpected tile 0x7800000b (switch_tile=0x0000000c)", "tile_resources: unexpected tile N (switch_tile=N)"},
      {"best_starting_pos: unexp. tile type 7800000b", "best_starting_pos: unexp. tile type N"},
      {"comp_opponents_area1 tile2TTL add", "comp_opponents_area1 tile2TTL add"},
  };
  for (const auto& [line, masked] : masks) EXPECT_EQ(mask_numbers(line), masked);

  struct reason_case {
    const char *log, *out, *err, *reason;
  };
  const reason_case reasons[] = {
      // The last known message of the log, though detail lines follow it.
      {"map_size = 35\nCould not find a suitable start position on one island\nLocation code=17 already holds a start position\n",
       "Could not find a suitable start position on one island\nMap generation aborted.  See \"landloom.log\" for details.\n",
       "", "Could not find a suitable start position on one island"},
      // Time-stamped log lines.
      {"2026-12-24 10:00:00: could not find a suitable start point for an island\n\n", "", "",
       "could not find a suitable start point for an island"},
      // A message only on the standard streams.
      {"map_size = 35\nadding islands\n", "cannot find tile to add to island\nMap generation aborted.  See x\n",
       "cannot find tile to add to island\n", "cannot find tile to add to island"},
      // Unknown messages: the last line of the output but the notices.
      {"progress 12\n", "something new 12\nMap generation aborted.  See \"landloom.log\" for details.\nCAUTION: The map\n",
       "", "something new N"},
  };
  for (const reason_case& c : reasons) EXPECT_EQ(failure_reason(c.log, c.out, c.err), c.reason);
  EXPECT_EQ(failure_hint("something new N"), "no hint for this message: reproduce the run and read its landloom.log");
}

TEST(PickTables, NearestWordSuggestsOnlyLikelyTypos) {
  std::vector<std::string> keys(name_tab, name_tab + ri_entries);
  EXPECT_EQ(nearest_word("comp_oponents", keys), "comp_opponents");
  EXPECT_EQ(nearest_word("MAP_SIZE", keys), "map_size");
  EXPECT_EQ(nearest_word("lake_dsit", keys), "lake_dist");
  EXPECT_EQ(nearest_word("colour", keys), "");
}

}  // namespace
}  // namespace landloom::pick
