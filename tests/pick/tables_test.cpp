// The tables of landloom-pick against the generator they describe: a hint
// for every stop message in the generator's sources, naming only keys the
// map type that stops with it reads; the keys of each map type as the sample
// configuration lists them; the masking of numbers.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cctype>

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

// The stop messages of one source file, masked, with the line they are on.
std::vector<std::pair<std::string, std::size_t>> stop_messages(const std::string& path) {
  std::vector<std::pair<std::string, std::size_t>> found;
  std::istringstream in(test::read_file(path));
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
        if (!DETAIL_LINES.count(masked)) found.emplace_back(masked, k + 1);
      }
    }
  }
  return found;
}

std::vector<std::string> cpp_files(const std::string& dir) {
  std::vector<std::string> files;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return files;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // The map writer and the abort notice end every failed run alike: they are no reason.
    if (name.size() >= 4 && name.substr(name.size() - 4) == ".cpp" && name != "grid_load.cpp" && name != "map_file.cpp" &&
        name != "abort.cpp")
      files.push_back(name);
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PickTables, EveryStopMessageOfTheGeneratorHasAHint) {
  unsigned messages = 0;
  for (const char* sub : {"world", "shapes", "rivers", "positions", "maptypes"}) {
    std::string dir = SOURCE + "/src/" + sub;
    ASSERT_FALSE(cpp_files(dir).empty()) << dir;
    for (const std::string& name : cpp_files(dir))
      for (const auto& [masked, line] : stop_messages(dir + "/" + name)) {
        ++messages;
        EXPECT_TRUE(has_hint(masked)) << name << ":" << line << ": no hint row for \"" << masked << "\"";
      }
  }
  EXPECT_GT(messages, 40u);
}

// The source file of a map type: "The_big_river" is big_river.cpp, the
// others their name in lower case.
std::string map_type_source(const std::string& type) {
  std::string file = type == "The_big_river" ? "big_river" : type;
  for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return SOURCE + "/src/maptypes/" + file + ".cpp";
}

bool is_key(const std::string& word) {
  for (int i = 0; i < ri_entries; ++i)
    if (word == name_tab[i]) return true;
  return false;
}

// Every reason a map type can stop with (the messages of the shared
// builders and of its own source file, "*" given each cluster name that file
// uses), with its hint for that map type: each word of the hint that looks
// like a key ("words_joined_by_underscores", map type names aside) is a key
// the map type reads.
TEST(PickTables, HintsNameOnlyKeysTheMapTypeReads) {
  std::vector<std::string> shared;
  for (const char* sub : {"world", "shapes", "rivers", "positions"})
    for (const std::string& name : cpp_files(SOURCE + "/src/" + sub))
      for (const auto& [masked, line] : stop_messages(SOURCE + "/src/" + sub + "/" + name)) shared.push_back(masked);
  const std::regex key_like("[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)+");
  for (const map_type_info& type : MAP_TYPES) {
    SCOPED_TRACE(type.name);
    const std::string source = test::read_file(map_type_source(type.name));
    ASSERT_FALSE(source.empty());
    std::vector<std::string> clusters;
    const std::regex cluster_name("\"(add [A-Za-z ]+)\"");
    for (std::sregex_iterator it(source.begin(), source.end(), cluster_name), end; it != end; ++it)
      clusters.push_back((*it)[1]);
    std::vector<std::string> reasons = shared;
    for (const auto& [masked, line] : stop_messages(map_type_source(type.name))) reasons.push_back(masked);
    unsigned checked = 0;
    for (const std::string& reason : reasons) {
      std::vector<std::string> instances;
      if (reason.rfind("*", 0) == 0)
        for (const std::string& c : clusters) instances.push_back(c + reason.substr(1));
      else
        instances.push_back(reason);
      for (const std::string& r : instances) {
        const std::string hint = failure_hint(type.name, r);
        for (std::sregex_iterator it(hint.begin(), hint.end(), key_like), end; it != end; ++it) {
          const std::string word = it->str();
          if (find_map_type(word)) continue;  // "Hard_fight needs ..."
          ++checked;
          EXPECT_TRUE(is_key(word)) << r << ": the hint names \"" << word << "\", which is no key: " << hint;
          EXPECT_TRUE(map_type_reads(type, word)) << r << ": the hint names " << word << ", which " << type.name
                                                  << " does not read: " << hint;
        }
      }
    }
    EXPECT_GT(checked, 5u);
  }
}

// The keys that matter for a reason are named.
TEST(PickTables, HintsNameTheKeysThatMoveTheReason) {
  struct hint_case {
    const char* type;
    const char* reason;
    std::vector<const char*> named, not_named;
  };
  const hint_case cases[] = {
      {"Great_Plains", "add lakes: cannot find a tile to add",
       {"lake_percentage", "lake_dist", "max_lake_size", "min_lake_size"}, {"grassland_percentage"}},
      {"Volcano_Islands", "add volcanos: cannot find a tile to add",
       {"island_percentage", "island_max_size", "island_dist"}, {"grassland_percentage", "forest_percentage"}},
      {"Mountains", "add_lake: no start tile outside the lake zones",
       {"lake_percentage", "lake_dist", "max_lake_size"}, {"allow_lakes_near_poles"}},
      {"Mountains", "add_starting_positions: could place only 2 starting positions",
       {"comp_opponents", "starting_pos_dist", "startpos_min_rating", "lake_percentage", "map_size"},
       {"land_percentage", "island_percentage"}},
      {"Micronesia", "add_starting_positions: could place only 2 starting positions",
       {"land_percentage", "comp_opponents"}, {"lake_percentage"}},
      {"Mountains", "no suitable place for human starting position", {"human_start_pos = 0"}, {}},
      {"Arctic", "cannot place northern special resource(s)", {"northern_percentage", "no_southern_land = 0"}, {}},
      {"The_big_river", "cannot find a suitable start position (north)", {"comp_opponents_area1", "water_width"},
       {"comp_opponents_area2", "comp_opponents,"}},
  };
  for (const hint_case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + ": " + c.reason);
    const std::string hint = failure_hint(c.type, c.reason);
    for (const char* key : c.named) EXPECT_NE(hint.find(key), std::string::npos) << key << " missing: " << hint;
    for (const char* key : c.not_named) EXPECT_EQ(hint.find(key), std::string::npos) << key << " named: " << hint;
  }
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
  // The reason keeps the numbers as written.
  const reason_case reasons[] = {
      {"add_starting_positions: could place only 2 starting positions\n", "", "",
       "add_starting_positions: could place only 2 starting positions"},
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
       "", "something new 12"},
  };
  for (const reason_case& c : reasons) EXPECT_EQ(failure_reason(c.log, c.out, c.err), c.reason);
  EXPECT_EQ(failure_hint("Desert", "something new 12"),
            "no hint for this message: reproduce the run and read its landloom.log");
}

// Runs group by their reason with the numbers masked; the text shown keeps a
// number all runs share and gives the range of one that differs.
TEST(PickTables, GroupedReasonsShowTheirNumbers) {
  auto aborted = [](std::uint16_t seed, const char* reason) {
    seed_result r;
    r.seed = seed;
    r.status = run_status::aborted;
    r.reason = reason;
    return r;
  };
  const std::vector<seed_result> results = {
      aborted(1, "add_starting_positions: could place only 3 starting positions"),
      aborted(2, "scenario_hard_fight: comp_opponents must be at least 2"),
      aborted(3, "add_starting_positions: could place only 1 starting positions"),
      aborted(4, "best_starting_pos: unexp. tile type 7800000b"),
      aborted(5, "add_starting_positions: could place only 2 starting positions"),
      aborted(6, "best_starting_pos: unexp. tile type 7800000c"),
      aborted(7, "*: using NULL"),
  };
  const std::vector<failure_group> groups = group_failures(results);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].reason, "add_starting_positions: could place only 1-3 starting positions");
  EXPECT_EQ(groups[0].masked, "add_starting_positions: could place only N starting positions");
  EXPECT_EQ(groups[0].seeds, (std::vector<std::uint16_t>{1, 3, 5}));
  EXPECT_EQ(groups[1].reason, "best_starting_pos: unexp. tile type N");
  EXPECT_EQ(groups[2].reason, "*: using NULL");
  EXPECT_EQ(groups[3].reason, "scenario_hard_fight: comp_opponents must be at least 2");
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
