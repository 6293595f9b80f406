// Why a run ended without a map: its last diagnostic line, as the generator
// wrote it, and a hint in plain words of which keys move it.  Runs group by
// the line with its numbers masked, so that "could place only 2 starting
// positions" and "... only 3 ..." count together; the text shown keeps the
// numbers (a number that differs between the runs of a group shows as the
// range it took).
//
// A hint is built for the map type of the search: a lead in plain words, then
// the advice items whose keys the map type reads, each naming those keys.
// "too few good start sites" on Mountains thus suggests lake_percentage and
// never island_percentage, which Mountains does not read.  The table holds
// one row per stop message the generator has; a row may be limited to one
// map type, and the first row that matches the message and the type wins.
#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "pick/pick.h"

namespace landloom::pick {

namespace {

// Rows with this lead carry no advice items, so failure_hint shows exactly this sentence with
// nothing appended.
constexpr const char* INTERNAL =
    "an internal check of the generator failed: please report it with the configuration and the seed";

// The advice of the common stops.  "{}" in a phrase stands for the keys,
// otherwise they follow it in brackets.
constexpr advice START_SITES[] = {
    {"fewer computer players", "comp_opponents"},
    {"a smaller spacing of the starts", "starting_pos_dist"},
    {"a lower minimum site rating", "startpos_min_rating"},
    {"more land", "land_percentage"},
    {"more islands", "island_percentage"},
    {"more lakes, whose shores turn fertile", "lake_percentage"},
    {"larger islands", "human_island_min_size comp_island_min_size"},
    {"a larger map", "map_size"},
};
// Keys of different map types may share a table. failure_hint drops an item when the map type
// reads none of its keys, so one table can serve rows that apply to every type.
constexpr advice SPECIALS[] = {
    {"fewer computer players", "comp_opponents"},
    {"a smaller spacing of the starts", "starting_pos_dist"},
    {"more land", "land_percentage"},
    {"more islands", "island_percentage"},
    {"larger islands", "comp_island_min_size small_island_max_size"},
    {"a larger map", "map_size"},
};
// An item with several blank-separated keys stays as long as the map type reads one of them, and
// it then names just the keys that are read. The order of the items is the order in which the hint
// lists them.
constexpr advice ISLANDS[] = {
    {"smaller islands", "human_island_max_size comp_island_max_size small_island_max_size"},
    {"less water around them", "big_island_dist small_island_dist water_width"},
    {"fewer islands", "max_no_of_comp_islands max_no_of_small_islands land_percentage"},
    {"a larger map", "map_size"},
};
constexpr advice PATCHES[] = {
    {"smaller shares", "grassland_percentage prairie_percentage forest_percentage"},
    {"smaller patches", "grassland_max_size prairie_max_size forest_max_size"},
    {"a larger map", "map_size"},
};
constexpr advice SMALLEST_SIZES[] = {
    {"smallest sizes of 1 or more",
     "grassland_min_size prairie_min_size forest_min_size min_lake_size island_min_size big_island_min_size"},
};
// The key list is one string built from adjacent literals, so the blank at the end of each piece
// matters: without it the last key of one line and the first of the next would fuse into a single
// name.
constexpr advice SIZE_PAIRS[] = {
    {"each smallest value at most its largest",
     "human_island_min_size human_island_max_size comp_island_min_size comp_island_max_size small_island_min_size "
     "small_island_max_size min_no_of_comp_islands max_no_of_comp_islands min_no_of_small_islands "
     "max_no_of_small_islands min_lake_size max_lake_size grassland_min_size grassland_max_size prairie_min_size "
     "prairie_max_size forest_min_size forest_max_size island_min_size island_max_size big_island_min_size "
     "big_island_max_size max_no_of_glaciers"},
};
constexpr advice VOLCANOS[] = {
    {"fewer volcanic islands", "island_percentage"},
    {"smaller ones", "island_max_size island_min_size"},
    {"less water between them", "island_dist"},
    {"a larger map", "map_size"},
};
// The fourth item uses the "{}" form, so its key lands inside the phrase: "lakes near the poles
// too (allow_lakes_near_poles = 1)". The others get their keys appended in brackets.
constexpr advice LAKES[] = {
    {"fewer lakes", "lake_percentage"},
    {"smaller lakes", "max_lake_size min_lake_size"},
    {"less room between them", "lake_dist"},
    {"lakes near the poles too ({} = 1)", "allow_lakes_near_poles"},
    {"a larger map", "map_size"},
};
constexpr advice GRASS[] = {
    {"less grassland", "grassland_percentage"}, {"smaller patches", "grassland_max_size grassland_min_size"},
    {"a larger map", "map_size"}};
constexpr advice PRAIRIE[] = {
    {"less prairie", "prairie_percentage"}, {"smaller patches", "prairie_max_size prairie_min_size"},
    {"a larger map", "map_size"}};
constexpr advice FOREST[] = {
    {"less forest", "forest_percentage"}, {"smaller patches", "forest_max_size forest_min_size"},
    {"a larger map", "map_size"}};
constexpr advice LARGER_MAP[] = {{"a larger map", "map_size"}};
constexpr advice MHT[] = {
    {"fewer mountain, hill and tundra patches", "MHT_percentage"},
    {"a larger frozen north", "northern_percentage"},
    {"a larger map", "map_size"}};
constexpr advice SOUTHERN_LAND[] = {
    {"less southern land", "land_percentage"},
    {"smaller land clusters", "big_island_max_size big_island_min_size"},
    {"a larger southern region", "southern_percentage"},
    {"a larger map", "map_size"}};
constexpr advice ISLAND_START[] = {
    {"larger islands", "human_island_min_size comp_island_min_size"},
    {"a lower minimum site rating", "startpos_min_rating"},
    {"a larger map", "map_size"}};
constexpr advice HUMAN_VALLEY[] = {
    {"your start chosen like the computers' ({} = 0)", "human_start_pos"},
    {"fewer lakes", "lake_percentage"},
    {"fewer computer players", "comp_opponents"},
    {"a smaller spacing of the starts", "starting_pos_dist"},
    {"a larger map", "map_size"}};
constexpr advice MOUNTAIN_SPECIALS[] = {
    {"fewer lakes", "lake_percentage"},
    {"smaller lakes", "max_lake_size"},
    {"a larger map", "map_size"}};
constexpr advice NORTH_SIDE[] = {
    {"fewer computer players in the north", "comp_opponents_area1"},
    {"a smaller spacing of the starts", "starting_pos_dist"},
    {"a lower minimum site rating", "startpos_min_rating"},
    {"a narrower river", "water_width"},
    {"a larger map", "map_size"}};
// Differs from NORTH_SIDE in its first item alone: comp_opponents_area1 counts for the north,
// comp_opponents_area2 for the south. A change to the shared items belongs in both tables.
constexpr advice SOUTH_SIDE[] = {
    {"fewer computer players in the south", "comp_opponents_area2"},
    {"a smaller spacing of the starts", "starting_pos_dist"},
    {"a lower minimum site rating", "startpos_min_rating"},
    {"a narrower river", "water_width"},
    {"a larger map", "map_size"}};
constexpr advice HUMAN_SIDE[] = {
    {"fewer computer players", "comp_opponents_area1 comp_opponents_area2"},
    {"a smaller spacing of the starts", "starting_pos_dist"},
    {"your start on the other side or on either ({} = 3)", "human_start_pos"},
    {"a larger map", "map_size"}};
constexpr advice RIVER_SPECIALS[] = {
    {"a narrower river, leaving more land", "water_width"},
    {"fewer computer players", "comp_opponents_area1 comp_opponents_area2"},
    {"a larger map", "map_size"}};
constexpr advice HARBOURS[] = {
    {"fewer harbours", "northern_harbors"},
    {"a smaller spacing, which the harbours keep between them ({})", "starting_pos_dist"},
    {"a larger map", "map_size"}};
constexpr advice NORTHERN_SPECIALS[] = {
    {"a larger frozen north", "northern_percentage"},
    {"southern land ({} = 0: one such resource instead of three)", "no_southern_land"},
    {"a smaller spacing of the harbours", "starting_pos_dist"},
    {"a larger map", "map_size"}};
constexpr advice SEED_POINTS[] = {
    {"less water between the continents", "water_width"},
    {"narrower mountain belts", "mountain_stripe"},
    {"a larger map", "map_size"}};

// The stop this answers demands min_no_of_comp_islands >= comp_opponents, so the two items move
// the two sides of that comparison.
constexpr advice COMP_ISLANDS[] = {
    {"more computer islands", "min_no_of_comp_islands max_no_of_comp_islands"},
    {"fewer computer players", "comp_opponents"}};
constexpr advice NARROWER_RIVER[] = {{"a narrower river", "water_width"}, {"a larger map", "map_size"}};

// Which map types may show a row: one name, or nullptr for all.
constexpr const char* ANY = nullptr;

// Trailing blanks and line ends off.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  // Line feeds need no test here because std::getline in lines_of has already taken them off.
  // Leading blanks stay, and they count when the line is matched, since patterns are anchored at
  // the start.
  return s;
}

// Lines that are empty after trimming are dropped, so the last element is the last line with text
// in it. failure_reason relies on that when it walks backwards or takes back().
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line = trimmed(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A time-stamped log line "YYYY-MM-DD hh:mm:ss: message" without its stamp.
std::string without_stamp(const std::string& line) {
  // 'd' stands for any digit; the other characters must match exactly. The array also holds the
  // terminating NUL, so the stamp is sizeof shape - 1 = 21 characters long.
  static const char shape[] = "dddd-dd-dd dd:dd:dd: ";
  // Keeps line[i] in range below. A stamp with no message after it has lost its final blank in
  // lines_of, is 20 characters long and so comes back whole instead of as an empty string.
  if (line.size() < sizeof shape - 1) return line;
  for (std::size_t i = 0; i + 1 < sizeof shape; ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    // Only the shape is compared, not the ranges of month or hour. The first mismatch returns the
    // line unchanged, so lines without a stamp pass through.
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return line;
  }
  return line.substr(sizeof shape - 1);
}

// Expects a line that mask_numbers has already treated. The map type of a row is not looked at: a
// message listed for Hard_fight alone is recognised on every type, though hint_row_of may then
// find no row for it.
bool known(const std::string& masked) {
  for (int i = 0; i < HINT_COUNT; ++i)
    if (matches_pattern(HINTS[i].message, masked)) return true;
  return false;
}

// Lines of the abort notice and of the licence notice are no diagnostics.
bool is_notice(const std::string& line) {
  // rfind with position 0 can match nowhere but at the start, which makes it a prefix test that
  // does not search the rest of the line.
  return line.rfind("Map generation aborted.", 0) == 0 || line.rfind("CAUTION: The map", 0) == 0;
}

// Matches the whole text, not a part of it: the pattern's end must meet the text's end. '*' stands
// for any run of characters, the empty one included, and may occur anywhere in the pattern.
bool glob(const char* p, const char* t) {
  if (*p == '\0') return *t == '\0';
  if (*p == '*') {
    // Tries the rest of the pattern at each possible end of the '*', beginning with the empty run.
    // The text's terminator is tried too before giving up, so that a '*' at the end of a pattern
    // matches everything left, even nothing.
    for (;; ++t) {
      if (glob(p + 1, t)) return true;
      if (*t == '\0') return false;
    }
  }
  // At the end of the text *t is NUL and differs from *p, so && stops the recursion before t + 1
  // could pass the terminator.
  return *p == *t && glob(p + 1, t + 1);
}

}  // namespace

// The order of the rows is part of their meaning, because the first match wins. Narrow rows stand
// before broad ones: "add lakes: *" before "*: can add only N start points", and the Mountains row
// for "not enough places for special resources" before the one for any type. Messages must be
// written as mask_numbers leaves them, with N for each number. A new row also makes its message
// known to failure_reason, so a broad pattern can change which line is picked as the reason.
const hint_row HINTS[] = {
    // Starting positions.
    {"add_starting_positions: could place only N starting positions", ANY, "too few good start sites", START_SITES},
    {"best_starting_pos: best_rating = N", ANY, "an island or region has no start site", START_SITES},
    {"best_starting_pos: unexp. tile type N", ANY, INTERNAL, {}},
    {"Could not find a suitable start position on one island", ANY, "an island has no start site good enough",
     ISLAND_START},
    {"no suitable place for human starting position", ANY,
     "no solid rock left for the valley of your start, away from the computers' starts", HUMAN_VALLEY},
    {"cannot find a suitable start position (north)", ANY, "too few start sites on the northern land", NORTH_SIDE},
    {"cannot find a suitable start position (south)", ANY, "too few start sites on the southern land", SOUTH_SIDE},
    {"cannot find a suitable start position (human)", ANY, "no start site left for you", HUMAN_SIDE},
    {"could place only N northern harbors", ANY, "the northern coast holds too few harbour cities", HARBOURS},
    // Special resources.
    {"not enough places for special resources", "Mountains",
     "too little solid rock for the special resources (they need a spot whose whole city area is rock or ice)",
     MOUNTAIN_SPECIALS},
    {"cannot place enough special resources (north)", ANY, "no room for the special resources on the northern land",
     RIVER_SPECIALS},
    {"cannot place enough special resources (south)", ANY, "no room for the special resources on the southern land",
     RIVER_SPECIALS},
    {"Can place only N special resources", ANY, "no room for the special resources", SPECIALS},
    {"not enough places for special resources", ANY, "no room for the special resources", SPECIALS},
    {"cannot place northern special resource(s)", ANY,
     "no spot deep enough in the glacier for the northern special resources", NORTHERN_SPECIALS},
    {"cannot place special resource -- no land tile available (N)", ANY, "no room for the special resources",
     SPECIALS},
    {"set_special_resource: all land tiles already used", ANY, "no room for the special resources", SPECIALS},
    // Islands, lakes, patches, seeds.
    {"could not find a suitable start point for an island", ANY, "the islands do not fit", ISLANDS},
    {"cannot find tile to add to island", ANY, "the islands do not fit", ISLANDS},
    {"Parameter 'min_no_of_comp_islands' must be greater or equal to parameter 'comp_opponents'", ANY,
     "each computer player needs an island of their own",
     COMP_ISLANDS},
    {"add_lake: no start tile outside the lake zones", ANY, "no room for another lake", LAKES},
    {"add volcanos: *", ANY, "the volcanic islands do not fit", VOLCANOS},
    {"add lakes: *", ANY, "the lakes do not fit", LAKES},
    {"add grass: *", ANY, "the grassland patches do not fit", GRASS},
    {"add prairie: *", ANY, "the prairie patches do not fit", PRAIRIE},
    {"add forest: *", ANY, "the forest patches do not fit", FOREST},
    {"add mountain ridges: *", ANY, "the desert is too small for its mountain ridges", LARGER_MAP},
    {"add hills: *", ANY, "the desert is too small for the hills at the foot of its ridges", LARGER_MAP},
    {"add MHT tiles: *", ANY, "the patches of mountains, hills and tundra do not fit in the north", MHT},
    {"add southern land: *", ANY, "the southern land does not fit", SOUTHERN_LAND},
    {"*: can add only N start points", ANY, "the terrain patches do not fit", PATCHES},
    {"*: cannot find a tile to add", ANY, "the terrain patches do not fit", PATCHES},
    {"add_clusters: size = N", ANY, "a patch of size 0 was drawn", SMALLEST_SIZES},
    {"add_clusters: min_size = N", ANY, "a patch may shrink to no tile", SMALLEST_SIZES},
    {"can find only N seed points", ANY, "too little room for the continents' seed points", SEED_POINTS},
    // Parameter checks of the map types.
    {"Parameter missing: \"big_island_dist\"", "Hard_fight",
     "Hard_fight needs big_island_dist in its section (at least 2 * water_width + 200)", {}},
    {"Parameter missing: \"water_width\"", "Hard_fight", "Hard_fight needs water_width in its section (200 or more)",
     {}},
    {"Wrong parameter value: \"water_width\" = N  (min. N)", "Hard_fight", "raise water_width", {}},
    {"Minimum value for 'big_island_dist' is (N * water_width) + N", "Hard_fight",
     "raise big_island_dist to at least 2 * water_width + 200, or lower water_width", {}},
    {"scenario_hard_fight: comp_opponents must be at least N", "Hard_fight",
     "Hard_fight puts two computer players on islands of their own: set comp_opponents to 2 or more", {}},
    {"human_start_pos=N.  In this scenario, only N is allowed.", "Mountains",
     "Mountains accepts only human_start_pos = 0 (your start chosen like the computers'), or leave the key out (a "
     "valley of your own)",
     {}},
    {"scenario 'big river': \"water_width\" too high", "The_big_river", "the river is too broad for the map",
     NARROWER_RIVER},
    {"scenario 'big river': \"water_width\" must be >= N", "The_big_river", "raise water_width", {}},
    {"northern/southern percentage >=N, sum <N, ok?", "Arctic",
     "northern_percentage + southern_percentage must be 99 or less", {}},
    {"Minimum N comp_opponents, to get two special resources", "Arctic",
     "Arctic gives two special resources to computer starts: set comp_opponents to 2 or more", {}},
    {"northern_harbors must be greater than comp_opponents", "Arctic",
     "without southern land every player starts in a northern harbour: raise northern_harbors above comp_opponents",
     {}},
    // Internal checks.
    {"scenario_micronesia: assert failed (changing startpos)", ANY, INTERNAL, {}},
    {"*: flags already in use: N", ANY, INTERNAL, {}},
    {"*: flags already free??: N", ANY, INTERNAL, {}},
    {"add_clusters: invalid method", ANY, INTERNAL, {}},
    {"add_tile_to_cluster: invalid method", ANY, INTERNAL, {}},
    {"draw_island_tile: illegal tile type (N)", ANY, INTERNAL, {}},
    {"draw island tile: unexp. OCEAN tile", ANY, INTERNAL, {}},
    {"draw_on_flag_pattern_match: unexp. error", ANY, INTERNAL, {}},
    {"cannot add river to mountain/arctic/water tile", ANY, INTERNAL, {}},
    {"tab_put: table full", ANY, INTERNAL, {}},
    {"add_rivers: rain_func == NULL", ANY, INTERNAL, {}},
    {"add_rivers: visibility == N", ANY, INTERNAL, {}},
    {"rain_on_land_terrain_dependant: illegal tile type (N) at location code N", ANY, INTERNAL, {}},
    {"tile_resources: unexpected tile N (switch_tile=N)", ANY, INTERNAL, {}},
    {"fill_idx_table: government N not yet implemented", ANY, INTERNAL, {}},
    {"N-tile-food is N", ANY, INTERNAL, {}},
    {"tile2TTL: unexpected tile: N", ANY, INTERNAL, {}},
    {"*: using NULL", ANY, INTERNAL, {}},
    // The support library.
    {"random_draw_range: max < min", ANY, "a smallest value is set above its largest", SIZE_PAIRS},
    {"falloc: out of memory", ANY, "the machine ran out of memory: fewer --jobs", {}},
    {"cannot close: disk full?", ANY, "the scratch directory's disk is full: free space under $TMPDIR", {}},
};
// Taken from the array itself, so added rows are counted without further edits. It has to follow
// the definition, as the declaration in the header gives no size.
const int HINT_COUNT = static_cast<int>(sizeof HINTS / sizeof HINTS[0]);

// The text should be masked first: a pattern's "N" is an ordinary letter to glob and does not
// match digits.
bool matches_pattern(const char* pattern, const std::string& text) { return glob(pattern, text.c_str()); }

namespace {

// A number of a line: where its "N" stands in the masked line, and its text.
struct masked_number {
  // An offset into the masked line, not the original. "size 12 of 5" becomes "size N of N" with
  // offsets 5 and 10, while the 5 stood at 11 before. group_text cuts the masked line at these
  // places.
  std::size_t at;
  std::string text;
};

// Runs of alphanumerics that are numbers (decimal, or hexadecimal holding a
// digit, with or without 0x) become "N"; `numbers` receives each with its
// place in the masked line.
std::string mask_keeping(const std::string& line, std::vector<masked_number>* numbers) {
  // Works through the line in alternating pieces: characters that are not alphanumeric are copied
  // one by one, and each longest alphanumeric run is judged as one word. '_', '.' and '-'
  // therefore separate words: "-3" becomes "-N" and "1.5" becomes "N.N".
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    // The cast is needed because the <cctype> functions are undefined for negative values, which a
    // plain char can hold for bytes above 127.
    if (!std::isalnum(static_cast<unsigned char>(line[i]))) {
      out += line[i++];
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && std::isalnum(static_cast<unsigned char>(line[j]))) ++j;
    std::string word = line.substr(i, j - i);
    // The prefix is removed for the test alone; the recorded text keeps it, so 0x1f is shown again
    // as 0x1f.
    std::string digits = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') ? word.substr(2) : word;
    bool hex = !digits.empty(), has_digit = false;
    for (char c : digits) {
      hex = hex && std::isxdigit(static_cast<unsigned char>(c));
      has_digit = has_digit || std::isdigit(static_cast<unsigned char>(c));
    }
    // Asking for a digit as well keeps ordinary words made of hexadecimal letters, such as "add",
    // from being masked. "1f" and "250" pass both tests and become "N".
    if (hex && has_digit) {
      // Recorded before the "N" is appended, so out.size() is exactly the index the "N" is about
      // to take.
      if (numbers) numbers->push_back({out.size(), word});
      out += "N";
    } else {
      // A number glued to a word ("4-tile" is split by '-' already; "12abc").
      std::size_t k = 0;
      while (k < word.size() && std::isdigit(static_cast<unsigned char>(word[k]))) ++k;
      // Only leading digits count as a number here: "16th" becomes "Nth" with "16" recorded,
      // whereas "tile2TTL" has k = 0 and stays as it is. The pattern for that message relies on
      // this.
      if (k > 0) {
        if (numbers) numbers->push_back({out.size(), word.substr(0, k)});
        out += 'N';
      }
      out.append(word, k, std::string::npos);
    }
    i = j;
  }
  return out;
}

}  // namespace

std::string mask_numbers(const std::string& line) { return mask_keeping(line, nullptr); }

// Looks in stages, from the surest source to the weakest: a known stop message in the log, then
// one in standard error or standard output, then the last line of those streams that is no notice,
// and finally the last log line. The line is returned unmasked, because group_failures needs its
// numbers.
std::string failure_reason(const std::string& log, const std::string& out, const std::string& err) {
  std::vector<std::string> log_lines = lines_of(log);
  // Goes backwards so that the latest known message wins and unrelated lines logged after it are
  // skipped.
  for (auto it = log_lines.rbegin(); it != log_lines.rend(); ++it) {
    // The stamp must come off before masking: patterns cover the whole line, and the stamp's own
    // digits would turn into further "N"s in front of the message.
    std::string line = without_stamp(*it);
    if (known(mask_numbers(line))) return line;
  }
  // Standard error comes before standard output, and within a stream the first known line is
  // taken, unlike in the log. No stamp is removed here.
  for (const std::string* stream : {&err, &out})
    for (const std::string& line : lines_of(*stream))
      if (known(mask_numbers(line))) return line;
  // Nothing was recognised, so the last line that is no notice serves as the reason, again with
  // standard error first.
  for (const std::string* stream : {&err, &out}) {
    std::vector<std::string> lines = lines_of(*stream);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (!is_notice(*it)) return *it;
  }
  // Reached when both streams hold nothing but notices or blank lines.
  if (!log_lines.empty()) return without_stamp(log_lines.back());
  // Keeps the reason from being empty, so silent runs still form a group with a readable text.
  return "(no message)";
}

// Accepts the reason with its numbers and masks it itself. The pointer refers to the static table,
// so the caller does not own it. A message listed for other map types only gives nullptr.
const hint_row* hint_row_of(const std::string& type, const std::string& reason) {
  const std::string masked = mask_numbers(reason);
  // The nullptr test has to come first, since comparing a std::string with a null pointer is
  // undefined.
  for (const hint_row& row : HINTS)
    if ((row.map_type == nullptr || type == row.map_type) && matches_pattern(row.message, masked)) return &row;
  return nullptr;
}

std::string failure_hint(const std::string& type, const std::string& reason) {
  const hint_row* row = hint_row_of(type, reason);
  if (row == nullptr) return "no hint for this message: reproduce the run and read its landloom.log";
  // An unknown type name gives nullptr, which switches the filter below off: every key of the row
  // is then named.
  const map_type_info* info = find_map_type(type);
  std::vector<std::string> shown;
  for (const advice& a : row->items) {
    std::string keys;
    std::istringstream in(a.keys);
    for (std::string key; in >> key;)
      if (info == nullptr || map_type_reads(*info, key)) keys += (keys.empty() ? "" : ", ") + key;
    if (keys.empty()) continue;
    std::string phrase = a.phrase;
    // Replaces the first "{}" only, so a phrase can hold one placeholder. Several keys go in as
    // one list joined by ", ".
    if (std::string::size_type at = phrase.find("{}"); at != std::string::npos) phrase.replace(at, 2, keys);
    else phrase += " (" + keys + ")";
    shown.push_back(phrase);
  }
  std::string hint = row->lead;
  // With three items the hint reads "lead: a, b or c", with two "lead: a or b". The test for i ==
  // 0 comes first so that a single item gets ": " and not " or ". Without items the lead stands
  // alone.
  for (std::size_t i = 0; i < shown.size(); ++i)
    hint += (i == 0 ? ": " : i + 1 == shown.size() ? " or " : ", ") + shown[i];
  return hint;
}

namespace {

// The limit of nine digits keeps the value at or below 999999999, which fits a 32-bit unsigned
// long, so std::stoul in group_text cannot throw. Longer numbers count as not decimal.
bool is_decimal(const std::string& text) {
  return !text.empty() && text.size() < 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text of a group: the masked line with each "N" given back the number
// its runs had, or the range of the numbers where they differ ("N" when
// they are not all decimal).
std::string group_text(const std::string& masked, const std::vector<std::vector<masked_number>>& runs) {
  // The first run serves as the model below, so there has to be one.
  if (runs.empty()) return masked;
  std::string text;
  std::size_t from = 0;
  for (std::size_t n = 0; n < runs[0].size(); ++n) {
    const std::size_t at = runs[0][n].at;
    text.append(masked, from, at - from);
    bool same = true, decimal = true;
    // Starting values that any number replaces. They are shown only if every run's number was
    // decimal, and by then both have been set.
    unsigned long lo = ~0ul, hi = 0;
    for (const std::vector<masked_number>& run : runs) {
      // Runs with the same masked line can hold different counts of numbers, because a literal "N"
      // in a message looks like a masked one. A run with too few takes the first run's text, which
      // leaves the comparison unchanged.
      const std::string& v = n < run.size() ? run[n].text : runs[0][n].text;
      same = same && v == runs[0][n].text;
      if (!is_decimal(v)) {
        decimal = false;
        continue;
      }
      lo = std::min(lo, std::stoul(v));
      hi = std::max(hi, std::stoul(v));
    }
    // Runs with 2, 5 and 3 in "could place only N northern harbors" give "could place only 2-5
    // northern harbors". Equality is tested first, so a hexadecimal number shared by all runs is
    // shown as written and not as "N".
    text += same ? runs[0][n].text : decimal ? std::to_string(lo) + "-" + std::to_string(hi) : std::string("N");
    // Steps over the single character "N"; the next append, or the final substr, continues right
    // behind it.
    from = at + 1;
  }
  return text + masked.substr(from);
}

}  // namespace

// Works in two passes: the first collects counts, seeds and numbers under each masked reason, the
// second builds the shown texts. The texts have to wait, since a range is known only after the
// last run has been seen.
std::vector<failure_group> group_failures(const std::vector<seed_result>& results) {
  // The sorted keys matter: the list is filled in their order, which the stable sort at the end
  // then uses for ties.
  std::map<std::string, failure_group> groups;
  // Has the same keys as groups and holds one list of numbers per run, in the order of that
  // group's seeds.
  std::map<std::string, std::vector<std::vector<masked_number>>> numbers;
  for (const seed_result& r : results) {
    // Both aborted and failed runs are counted, without telling them apart.
    if (r.status == run_status::finished) continue;
    std::vector<masked_number> found;
    const std::string masked = mask_keeping(r.reason, &found);
    // Creates the group with a count of 0 when the masked reason is new. The reference stays valid
    // while other groups are added, as std::map does not move its elements.
    failure_group& g = groups[masked];
    g.masked = masked;
    ++g.count;
    g.seeds.push_back(r.seed);
    numbers[masked].push_back(std::move(found));
  }
  std::vector<failure_group> list;
  for (auto& [masked, g] : groups) {
    g.reason = group_text(masked, numbers[masked]);
    list.push_back(g);
  }
  // Must be a stable sort: groups with equal counts keep the map's alphabetical order, so the same
  // results give the same list each time.
  std::stable_sort(list.begin(), list.end(),
                   [](const failure_group& a, const failure_group& b) { return a.count > b.count; });
  return list;
}

}  // namespace landloom::pick
