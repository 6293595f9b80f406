// The generator's checks before its first random draw, one row each, with the
// generator's message and the numbers that broke it.  A map type takes a few
// keys with defaults of its own when the file does not set them; the checks
// see those, as the generator does.
//
// The table must follow the map types: the picker's tests run the generator
// itself over many configurations and compare where it stops before drawing
// with what this table says.
#include "pick/limits.h"

#include <cstdio>
#include <cstring>

#include "config/keys.h"
#include "config/name_idx.h"
#include "support/exit_status.h"

namespace landloom::pick {

namespace {

// A message of several lines, each after the first indented under the first.
std::string indented(const std::string& message) {
  std::string text;
  for (char c : message) text += c == '\n' ? std::string("\n  ") : std::string(1, c);
  return text;
}

// A map type's own default for a key the file does not set.
struct type_default {
  const char* type;
  const char* key;
  unsigned value;
};

constexpr type_default TYPE_DEFAULTS[] = {
    {"Arctic", "big_island_min_size", 2},
    {"Arctic", "big_island_max_size", 20},
    {"The_big_river", "water_width", 1350},
    {"Desert", "comp_opponents", 1},
    {"Desert", "grassland_min_size", 1},
    {"Desert", "grassland_max_size", 6},
    {"Desert", "prairie_min_size", 1},
    {"Desert", "prairie_max_size", 6},
    {"Great_Plains", "comp_opponents", 1},
    {"Great_Plains", "grassland_min_size", 1},
    {"Great_Plains", "grassland_max_size", 6},
    {"Great_Plains", "forest_min_size", 2},
    {"Great_Plains", "forest_max_size", 8},
    {"Volcano_Islands", "comp_opponents", 1},
};

// The keys as the map type `type` sees them.
struct key_values {
  const char* type;

  int index(const char* key) const { return name_idx(key, name_tab, ri_entries); }
  bool found(const char* key) const { return *ri_table[index(key)].found != 0; }
  unsigned operator()(const char* key) const {
    const ri_record& record = ri_table[index(key)];
    if (!*record.found)
      for (const type_default& d : TYPE_DEFAULTS)
        if (std::strcmp(d.type, type) == 0 && std::strcmp(d.key, key) == 0) return d.value;
    switch (name_idx(record.type_name, type_table, NAME_IDX_TO_NULL_OR_EMPTY)) {
      case TYPE_IDX_U16: return *static_cast<const std::uint16_t*>(record.variable);
      case TYPE_IDX_TEXT: return 0;
      default: return *static_cast<const std::uint8_t*>(record.variable);
    }
  }
  // "key = value" for each key named.
  std::string show(std::initializer_list<const char*> keys) const {
    std::string text;
    for (const char* key : keys) text += (text.empty() ? "" : ", ") + std::string(key) + " = " + std::to_string((*this)(key));
    return text;
  }
};

std::string format_message(const char* format, unsigned a, unsigned b) {
  char text[512];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// One check: the map type it belongs to, the status, the keys, and the test;
// `check` returns false when the limit holds, else true with the message and
// the numbers filled in.
struct limit_row {
  const char* type;
  int status;
  const char* keys;
  bool (*check)(const key_values& v, std::string& message, std::string& numbers);
};

constexpr limit_row LIMITS[] = {
    // Navigation_required: a computer island for each computer player.
    {"Navigation_required", STATUS_ABORTED, "min_no_of_comp_islands comp_opponents",
     [](const key_values& v, std::string& m, std::string& n) {
       if (v("min_no_of_comp_islands") >= v("comp_opponents")) return false;
       m = format_message("Parameter 'min_no_of_comp_islands' must be greater or equal to parameter 'comp_opponents'\n"
                          "Your value for 'min_no_of_comp_islands': %u\nYour value for 'comp_opponents': %u",
                          v("min_no_of_comp_islands"), v("comp_opponents"));
       n = v.show({"min_no_of_comp_islands", "comp_opponents"});
       return true;
     }},
    // Hard_fight: the island spacing and the water belt must be given and
    // wide enough, and three island slots need two computer players.
    {"Hard_fight", STATUS_ABORTED, "big_island_dist",
     [](const key_values& v, std::string& m, std::string& n) {
       if (v.found("big_island_dist")) return false;
       m = "Parameter missing: \"big_island_dist\"";
       n = "big_island_dist is not set";
       return true;
     }},
    {"Hard_fight", STATUS_ABORTED, "water_width",
     [](const key_values& v, std::string& m, std::string& n) {
       if (v.found("water_width")) return false;
       m = "Parameter missing: \"water_width\"";
       n = "water_width is not set";
       return true;
     }},
    {"Hard_fight", STATUS_ABORTED, "water_width",
     [](const key_values& v, std::string& m, std::string& n) {
       if (v("water_width") > 199) return false;
       m = format_message("Wrong parameter value: \"water_width\" = %u  (min. 200)", v("water_width"), 0);
       n = v.show({"water_width"}) + ", at least 200";
       return true;
     }},
    {"Hard_fight", STATUS_ABORTED, "big_island_dist water_width",
     [](const key_values& v, std::string& m, std::string& n) {
       if (v("big_island_dist") >= 2 * v("water_width") + 200) return false;
       m = "Minimum value for 'big_island_dist' is (2 * water_width) + 200";
       n = v.show({"big_island_dist", "water_width"}) + ": big_island_dist at least " +
           std::to_string(2 * v("water_width") + 200);
       return true;
     }},
    {"Hard_fight", STATUS_ABORTED, "comp_opponents",
     [](const key_values& v, std::string& m, std::string& n) {
       if (v("comp_opponents") >= 2) return false;
       m = "scenario_hard_fight: comp_opponents must be at least 2";
       n = v.show({"comp_opponents"});
       return true;
     }},
    // Mountains: the human start is the carved valley or the last rated site.
    {"Mountains", STATUS_ABORTED, "human_start_pos",
     [](const key_values& v, std::string& m, std::string& n) {
       if (!v.found("human_start_pos") || v("human_start_pos") == 0) return false;
       m = format_message("human_start_pos=%u.  In this scenario, only 0 is allowed.", v("human_start_pos"), 0);
       n = v.show({"human_start_pos"}) + "; 0 or not set";
       return true;
     }},
    // Arctic: contradicting settings end the run before anything is built.
    {"Arctic", STATUS_INVALID_VALUE, "northern_percentage southern_percentage",
     [](const key_values& v, std::string& m, std::string& n) {
       if (v("northern_percentage") + v("southern_percentage") < 100) return false;
       m = "northern/southern percentage >=1, sum <99, ok?";
       n = v.show({"northern_percentage", "southern_percentage"}) + ": the sum must stay below 100";
       return true;
     }},
    {"Arctic", STATUS_INVALID_VALUE, "comp_opponents",
     [](const key_values& v, std::string& m, std::string& n) {
       if (v("comp_opponents") > 1) return false;
       m = "Minimum 2 comp_opponents, to get two special resources";
       n = v.show({"comp_opponents"});
       return true;
     }},
    {"Arctic", STATUS_INVALID_VALUE, "northern_harbors comp_opponents no_southern_land",
     [](const key_values& v, std::string& m, std::string& n) {
       if (!v("no_southern_land") || v("comp_opponents") < v("northern_harbors")) return false;
       m = "northern_harbors must be greater than comp_opponents";
       n = v.show({"northern_harbors", "comp_opponents", "no_southern_land"});
       return true;
     }},
    // Micronesia: no land share, no island, and no start can be placed.
    {"Micronesia", STATUS_ABORTED, "land_percentage",
     [](const key_values& v, std::string& m, std::string& n) {
       if (v("land_percentage") > 0) return false;
       m = "add_starting_positions: could place only 0 starting positions";
       n = v.show({"land_percentage"}) + ": no island is built";
       return true;
     }},
    // The_big_river: a river too narrow to hold its banks apart.
    {"The_big_river", STATUS_INVALID_VALUE, "water_width",
     [](const key_values& v, std::string& m, std::string& n) {
       if (v("water_width") >= 150) return false;
       m = "scenario 'big river': \"water_width\" must be >= 150";
       n = v.show({"water_width"});
       return true;
     }},
};

// Keys that give the two ends of one random draw: the generator stops with
// "random_draw_range: max < min" (43) when the lower end lies above the upper.
struct draw_pair {
  const char* type;
  const char* low;
  const char* high;
  const char* drawn_when;  // a key that must be above 0 for the draw to happen, or nullptr
};

// Only draws every run of the map type makes, before any draw another key
// could skip.
constexpr draw_pair DRAW_PAIRS[] = {
    {"Navigation_required", "min_no_of_comp_islands", "max_no_of_comp_islands", nullptr},
    {"Navigation_required", "min_no_of_small_islands", "max_no_of_small_islands", nullptr},
    {"Navigation_required", "human_island_min_size", "human_island_max_size", nullptr},
    {"Navigation_required", "comp_island_min_size", "comp_island_max_size", nullptr},
    {"Hard_fight", "human_island_min_size", "human_island_max_size", nullptr},
    {"Hard_fight", "comp_island_min_size", "comp_island_max_size", nullptr},
    {"Volcano_Islands", "island_min_size", "island_max_size", nullptr},
    {"Micronesia", "small_island_min_size", "small_island_max_size", nullptr},
    // The lakes are cut first, while the drawn sizes fall short of the share.
    {"Mountains", "min_lake_size", "max_lake_size", "lake_percentage"},
};

}  // namespace

std::vector<limit_breach> broken_limits(const map_type_info& type) {
  const key_values v{type.name};
  std::vector<limit_breach> broken;
  for (const limit_row& row : LIMITS) {
    if (std::strcmp(row.type, type.name) != 0) continue;
    std::string message, numbers;
    if (!row.check(v, message, numbers)) continue;
    broken.push_back({row.status, message, row.keys,
                      "landloom stops every " + std::string(type.name) + " run before its first random draw: \"" +
                          indented(message) + "\" (" + numbers + "; status " + std::to_string(row.status) + ")"});
    return broken;  // the generator ends at the first
  }
  for (const draw_pair& pair : DRAW_PAIRS) {
    if (std::strcmp(pair.type, type.name) != 0 || v(pair.low) <= v(pair.high)) continue;
    if (pair.drawn_when != nullptr && v(pair.drawn_when) == 0) continue;
    const std::string message = "random_draw_range: max < min";
    broken.push_back({STATUS_INVALID_VALUE, message, std::string(pair.low) + " " + pair.high,
                      "landloom stops every " + std::string(type.name) + " run with \"" + message + "\" (" +
                          v.show({pair.low, pair.high}) + ": the lower end of one draw lies above the upper; " +
                          "status 43)"});
    return broken;
  }
  return broken;
}

}  // namespace landloom::pick
