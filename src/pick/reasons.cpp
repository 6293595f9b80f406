// Why a run ended without a map: its last diagnostic line, numbers masked so
// that runs failing for the same reason group together, and a hint in plain
// words of which keys move it.  The table holds one row per stop message the
// generator has.
#include <cctype>
#include <sstream>

#include "pick/pick.h"

namespace landloom::pick {

namespace {

// Each of these hint texts serves more than one row of HINTS, so messages with the same remedy
// give the user the same words.
constexpr const char* FEWER_STARTS =
    "too few good start sites: fewer comp_opponents, a smaller starting_pos_dist, a lower startpos_min_rating, "
    "more land or a larger map_size";
constexpr const char* SPECIALS =
    "no room for the special resources near the starts: a larger map_size, more land, fewer comp_opponents or a "
    "smaller starting_pos_dist";
constexpr const char* ISLANDS =
    "the islands do not fit: smaller islands (the *_island_max_size keys), less room around them (big_island_dist, "
    "small_island_dist, island_dist, water_width), fewer islands, or a larger map_size";
constexpr const char* PATCHES =
    "the terrain patches do not fit: lower grassland_percentage, prairie_percentage or forest_percentage, smaller "
    "*_max_size keys, or a larger map_size";
// Unlike the texts above, this one names no key, because the rows that use it report a broken
// state inside the generator.
constexpr const char* INTERNAL =
    "an internal check of the generator failed: please report it with the configuration and the seed";

// Trailing blanks and line ends off.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  // A line of blanks alone comes back empty, which lines_of relies on to drop it. Leading blanks
  // stay.
  return s;
}

// Splits a text into its non-blank lines in their order; an empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline takes off only the newline. A carriage return or blank left at the end would make
    // the line miss its pattern, since glob must match up to the last character.
    line = trimmed(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A time-stamped log line "YYYY-MM-DD hh:mm:ss: message" without its stamp.
std::string without_stamp(const std::string& line) {
  // In the shape a 'd' stands for any digit and every other character for itself. It is 21
  // characters long, and sizeof counts the closing null too, hence the "- 1" here and the "i + 1"
  // in the loop.
  static const char shape[] = "dddd-dd-dd dd:dd:dd: ";
  // This also keeps line[i] in range below. A stamp without a message has lost its last blank in
  // trimmed, so it is 20 characters long and comes back whole.
  if (line.size() < sizeof shape - 1) return line;
  for (std::size_t i = 0; i + 1 < sizeof shape; ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    // The first character that does not fit the shape proves there is no stamp, and the line is
    // returned unchanged.
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return line;
  }
  return line.substr(sizeof shape - 1);
}

// Expects text that has been through mask_numbers: the patterns hold "N" where the message had a
// number, so a raw line with numbers would not match them.
bool known(const std::string& masked) {
  for (int i = 0; i < HINT_COUNT; ++i)
    if (matches_pattern(HINTS[i].message, masked)) return true;
  return false;
}

// Lines of the abort notice and of the licence notice are no diagnostics.
bool is_notice(const std::string& line) {
  // rfind with position 0 tries only the start of the line, so this is a prefix test and a notice
  // quoted further on does not count.
  return line.rfind("Map generation aborted.", 0) == 0 || line.rfind("CAUTION: The map", 0) == 0;
}

// Matches the whole text, not a part of it: '*' takes any run of characters, even none, and all
// others, the masked "N" included, stand for themselves. So "*: using NULL" accepts "abc: using
// NULL" but not "abc: using NULL here".
bool glob(const char* p, const char* t) {
  if (*p == '\0') return *t == '\0';
  if (*p == '*') {
    // Tries the rest of the pattern at each tail of the text. The end is tested after the attempt,
    // so that the empty tail is tried too and a closing '*' can match nothing.
    for (;; ++t) {
      if (glob(p + 1, t)) return true;
      if (*t == '\0') return false;
    }
  }
  // At the end of the text *t is null while *p is not, so the comparison fails and the recursion
  // never steps past the terminator.
  return *p == *t && glob(p + 1, t + 1);
}

}  // namespace

// A row does two jobs: it gives the hint, and it makes its message known to failure_reason, which
// prefers known lines to others. Write messages exactly as mask_numbers leaves them, without time
// stamp. The first matching row wins, so a row with '*' must stand below a more exact one that it
// would also match.
const hint_row HINTS[] = {
    // Starting positions.
    {"add_starting_positions: could place only N starting positions", FEWER_STARTS},
    {"best_starting_pos: best_rating = N", FEWER_STARTS},
    {"best_starting_pos: unexp. tile type N", INTERNAL},
    {"Could not find a suitable start position on one island",
     "an island has no start site good enough: larger human_island_min_size / comp_island_min_size, a lower "
     "startpos_min_rating, or a larger map_size"},
    {"no suitable place for human starting position",
     "no valley site for your start: a lower startpos_min_rating, fewer lakes or glaciers (lake_percentage, "
     "glacier_percentage), or a larger map_size"},
    {"cannot find a suitable start position (north)",
     "too few start sites on the northern land: fewer comp_opponents_area1, a smaller starting_pos_dist, a lower "
     "startpos_min_rating or a smaller water_width"},
    {"cannot find a suitable start position (south)",
     "too few start sites on the southern land: fewer comp_opponents_area2, a smaller starting_pos_dist, a lower "
     "startpos_min_rating or a smaller water_width"},
    {"cannot find a suitable start position (human)",
     "no start site left for you: fewer computer opponents, a smaller starting_pos_dist or another human_start_pos"},
    {"could place only N northern harbors",
     "the northern coast holds too few harbour cities: fewer northern_harbors, a smaller starting_pos_dist (the "
     "harbours keep it between them), or a larger map_size"},
    // Special resources.
    {"Can place only N special resources", SPECIALS},
    {"not enough places for special resources", SPECIALS},
    {"cannot place northern special resource(s)",
     "no spot deep enough in the glacier for the northern special resources: a higher northern_percentage, "
     "no_southern_land = 0 (one such resource instead of three), or a larger map_size"},
    {"cannot place enough special resources (north)", SPECIALS},
    {"cannot place enough special resources (south)", SPECIALS},
    {"cannot place special resource -- no land tile available (N)", SPECIALS},
    {"set_special_resource: all land tiles already used", SPECIALS},
    // Islands, lakes, patches, seeds.
    {"could not find a suitable start point for an island", ISLANDS},
    {"cannot find tile to add to island", ISLANDS},
    {"Parameter 'min_no_of_comp_islands' must be greater or equal to parameter 'comp_opponents'",
     "each computer player needs an island: raise min_no_of_comp_islands (and max_no_of_comp_islands) or lower "
     "comp_opponents"},
    {"add_lake: no start tile outside the lake zones",
     "no room for a lake: a smaller lake_dist or lake_percentage, smaller lakes (max_lake_size), or a larger map_size"},
    {"*: can add only N start points", PATCHES},
    {"*: cannot find a tile to add", PATCHES},
    {"add_clusters: size = N", "a patch share rounds to no tile: raise the *_percentage key or set it to 0"},
    {"add_clusters: min_size = N", "a patch's *_min_size is 0: set it to 1 or more"},
    {"can find only N seed points",
     "too little room for the continents' seed points: a smaller water_width, a narrower mountain_stripe, or a "
     "larger map_size"},
    // Parameter checks of the map types.
    {"Parameter missing: \"big_island_dist\"",
     "Hard_fight needs big_island_dist in its section (at least 2 * water_width + 200)"},
    {"Parameter missing: \"water_width\"", "Hard_fight needs water_width in its section (200 or more)"},
    {"Wrong parameter value: \"water_width\" = N  (min. N)", "water_width must be at least 200 here"},
    {"Minimum value for 'big_island_dist' is (N * water_width) + N",
     "raise big_island_dist to at least 2 * water_width + 200, or lower water_width"},
    {"scenario_hard_fight: comp_opponents must be at least N", "Hard_fight needs comp_opponents of 2 or more"},
    {"human_start_pos=N.  In this scenario, only N is allowed.",
     "Mountains accepts only human_start_pos = 0, or leave the key out"},
    {"scenario 'big river': \"water_width\" too high", "a smaller water_width (or a larger map_size)"},
    {"scenario 'big river': \"water_width\" must be >= N", "water_width must be at least 150 here"},
    {"northern/southern percentage >=N, sum <N, ok?",
     "northern_percentage + southern_percentage must stay below 99"},
    {"Minimum N comp_opponents, to get two special resources", "Arctic needs comp_opponents of 2 or more"},
    {"northern_harbors must be greater than comp_opponents", "raise northern_harbors above comp_opponents"},
    // Internal checks.
    {"scenario_micronesia: assert failed (changing startpos)", INTERNAL},
    {"*: flags already in use: N", INTERNAL},
    {"*: flags already free??: N", INTERNAL},
    {"add_clusters: invalid method", INTERNAL},
    {"add_tile_to_cluster: invalid method", INTERNAL},
    {"draw_island_tile: illegal tile type (N)", INTERNAL},
    {"draw island tile: unexp. OCEAN tile", INTERNAL},
    {"draw_on_flag_pattern_match: unexp. error", INTERNAL},
    {"cannot add river to mountain/arctic/water tile", INTERNAL},
    {"tab_put: table full", INTERNAL},
    {"add_rivers: rain_func == NULL", INTERNAL},
    {"add_rivers: visibility == N", INTERNAL},
    {"rain_on_land_terrain_dependant: illegal tile type (N) at location code N", INTERNAL},
    {"tile_resources: unexpected tile N (switch_tile=N)", INTERNAL},
    {"fill_idx_table: government N not yet implemented", INTERNAL},
    {"N-tile-food is N", INTERNAL},
    {"tile2TTL: unexpected tile: N", INTERNAL},
    {"*: using NULL", INTERNAL},
    // The support library.
    {"random_draw_range: max < min",
     "a smallest value is set above its largest: check the *_min_size / *_max_size and min_no_of_* / max_no_of_* "
     "pairs"},
    {"falloc: out of memory", "the machine ran out of memory: fewer --jobs"},
    {"cannot close: disk full?", "the scratch directory's disk is full: free space under $TMPDIR"},
};
// Taken from the array itself, so a new row needs no change here.
const int HINT_COUNT = static_cast<int>(sizeof HINTS / sizeof HINTS[0]);

// The text is read as a C string, so anything after a null byte in it is ignored.
bool matches_pattern(const char* pattern, const std::string& text) { return glob(pattern, text.c_str()); }

// Runs of alphanumerics that are numbers (decimal, or hexadecimal holding a
// digit, with or without 0x) become "N".
std::string mask_numbers(const std::string& line) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    // Signs, dots, underscores and hyphens pass through and split words, so "-3.5" becomes "-N.N"
    // and "4-tile" becomes "N-tile".
    if (!std::isalnum(static_cast<unsigned char>(line[i]))) {
      out += line[i++];
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && std::isalnum(static_cast<unsigned char>(line[j]))) ++j;
    std::string word = line.substr(i, j - i);
    // The prefix has to go because 'x' is no hexadecimal digit: "0x1F" is tested as "1F". A bare
    // "0x" is left as it is by the size test.
    std::string digits = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') ? word.substr(2) : word;
    bool hex = !digits.empty(), has_digit = false;
    for (char c : digits) {
      hex = hex && std::isxdigit(static_cast<unsigned char>(c));
      has_digit = has_digit || std::isdigit(static_cast<unsigned char>(c));
    }
    // Both conditions count. "add" and "dead" consist of hexadecimal digits but hold no decimal
    // one, so they stay words, while "1a2f" becomes "N".
    if (hex && has_digit) {
      out += "N";
    } else {
      // A number glued to a word ("4-tile" is split by '-' already; "12abc").
      std::size_t k = 0;
      while (k < word.size() && std::isdigit(static_cast<unsigned char>(word[k]))) ++k;
      // Only leading digits are masked here: "12tiles" becomes "Ntiles", but "tile12" stays as it
      // is.
      if (k > 0) out += 'N';
      out.append(word, k, std::string::npos);
    }
    i = j;
  }
  return out;
}

// Works in falling order of certainty: a known message in the log, a known message in the output,
// the last output line that is no notice, the last log line, and finally a fixed text. The result
// is masked in each case, so equal failures compare equal and failure_hint can look them up.
std::string failure_reason(const std::string& log, const std::string& out, const std::string& err) {
  std::vector<std::string> log_lines = lines_of(log);
  // The log is searched from its end, so of several known messages the latest is reported.
  for (auto it = log_lines.rbegin(); it != log_lines.rend(); ++it) {
    // The stamp must come off before masking. Masked first, its digits would be "N" runs that no
    // longer fit the shape, and the stamp would stay in front of the message and spoil the match.
    std::string masked = mask_numbers(without_stamp(*it));
    if (known(masked)) return masked;
  }
  // Here the lines are read from the top, and standard error comes first: a known line there wins
  // over one in standard output.
  for (const std::string* stream : {&err, &out})
    for (const std::string& line : lines_of(*stream)) {
      std::string masked = mask_numbers(line);
      if (known(masked)) return masked;
    }
  // No line is known, so the last words of the program serve as the reason. Notices are skipped,
  // as they would hide the line before them.
  for (const std::string* stream : {&err, &out}) {
    // The vector needs a name because rbegin and rend must come from the same object; two calls of
    // lines_of would give two.
    std::vector<std::string> lines = lines_of(*stream);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (!is_notice(*it)) return mask_numbers(*it);
  }
  // Reached when both output streams hold nothing but blank lines and notices.
  if (!log_lines.empty()) return mask_numbers(without_stamp(log_lines.back()));
  return "(no message)";
}

// Looks the reason up in table order, with the same matching that failure_reason used to recognise
// it.
std::string failure_hint(const std::string& masked_reason) {
  for (int i = 0; i < HINT_COUNT; ++i)
    if (matches_pattern(HINTS[i].message, masked_reason)) return HINTS[i].hint;
  // Reasons taken from unknown lines end here, and so does "(no message)".
  return "no hint for this message: reproduce the run and read its landloom.log";
}

}  // namespace landloom::pick
