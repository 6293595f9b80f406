// The ten map types in plain words, the keys each one reads, the presets, and
// the nearest-word search behind the "did you mean" suggestions.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "pick/pick.h"

namespace landloom::pick {

namespace {

// The keys the driver reads for every map type.
constexpr const char* DRIVER_KEYS = "mapfile map_size";

// Whether `list` (blank-separated) holds `word`.
bool list_holds(const char* list, const std::string& word) {
  // Extraction skips runs of blanks and never yields an empty item, so an empty word is never
  // found. Whole items are compared with letter case kept: "lake" does not match "lake_dist". The
  // lists are built from adjacent string literals, so a piece that is followed by another must end
  // in a blank, or the two keys at the seam fuse into one that matches neither.
  std::istringstream in(list);
  for (std::string item; in >> item;)
    if (item == word) return true;
  return false;
}

// Levenshtein distance, letter case ignored.
unsigned edit_distance(const std::string& a, const std::string& b) {
  // One row stands in for the full table: after round i, row[j] is the number of edits between the
  // first i letters of a and the first j letters of b. For "ab" and "b" the row goes from 0 1 to 1
  // 1 to 2 1, and the last cell gives the distance, 1.
  std::vector<unsigned> row(b.size() + 1);
  // Before any letter of a is used, reaching the first j letters of b takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<unsigned>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The value up and to the left is saved here because the next line overwrites it; the
    // substitution case still needs it.
    unsigned diagonal = row[0];
    row[0] = static_cast<unsigned>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      unsigned above = row[j];
      // The casts matter: std::tolower is undefined for a negative value other than EOF, which a
      // plain char can hold for a non-ASCII byte.
      bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      // The three choices are dropping a letter of a, inserting a letter of b, and keeping or
      // replacing the current one. Here row[j] still belongs to the previous round while row[j -
      // 1] already belongs to this one.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0u : 1u)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// stat follows symbolic links, so a link to a directory counts as one. A path that is missing or
// cannot be examined gives false, with no separate error.
bool is_directory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Directories, devices and pipes give false, as does a path that stat cannot examine; a link to a
// regular file gives true.
bool is_plain_file(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Asks the kernel for the running executable through /proc, so the answer depends neither on
// argv[0] nor on the PATH. Where that fails it falls back to ".", which makes the paths built from
// it relative to the working directory.
std::string program_directory() {
  char buffer[4096];
  // readlink does not terminate what it writes, so one byte is held back for the zero stored
  // below.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  buffer[n] = '\0';
  char* slash = std::strrchr(buffer, '/');
  if (slash == nullptr) return ".";
  *slash = '\0';
  // A program directly under the root has its only slash at index 0, and cutting there leaves an
  // empty string; "/" is returned instead.
  return buffer[0] ? buffer : "/";
}

// Micronesia, Desert, Great_Plains and Volcano_Islands place every start
// with one search that takes the best site left each time, and yours last.
constexpr const char* LAST_PLACED =
    "yours is the last start placed and the starts are placed best first, so it is never rated above a computer's; "
    "no key changes that (the default ranking keeps the maps whose ratings are closest)";

// The keys of each map type are those its section of the shipped sample
// configuration lists; the test of this table compares the two.
const map_type_info MAP_TYPES[MAP_TYPE_COUNT] = {
    {"Navigation_required", "an ocean world: every player starts on an island of their own, no one meets without ships",
     "you and comp_opponents (default 3) computer players, each on an island", true,
     "comp_opponents startpos_min_rating human_island_min_size human_island_max_size min_no_of_comp_islands "
     "max_no_of_comp_islands comp_island_min_size comp_island_max_size big_island_dist min_no_of_small_islands "
     "max_no_of_small_islands small_island_min_size small_island_max_size small_island_dist basic_probability_desert "
     "basic_probability_prairie basic_probability_tundra basic_probability_mountains basic_probability_grassland"},
    {"Hard_fight", "three big islands for you and two opponents, one mountain-walled continent for the rest",
     "you and comp_opponents (default 3, at least 2) computer players", true,
     "comp_opponents startpos_min_rating starting_pos_dist water_width human_island_min_size human_island_max_size "
     "comp_island_min_size comp_island_max_size big_island_dist basic_probability_desert basic_probability_prairie "
     "basic_probability_tundra basic_probability_mountains basic_probability_grassland",
     nullptr, nullptr, nullptr,
     "you and two computer players start on islands of their own and the rest on the continent, so Hard_fight needs "
     "comp_opponents of 2 or more: at least three players"},
    {"Micronesia", "an ocean strewn with many small islands and nothing else",
     "you and comp_opponents (default 3) computer players", true,
     "comp_opponents startpos_min_rating starting_pos_dist land_percentage big_island_dist small_island_min_size "
     "small_island_max_size small_island_dist basic_probability_desert basic_probability_prairie "
     "basic_probability_tundra basic_probability_mountains basic_probability_grassland",
     LAST_PLACED},
    {"Mountains", "mountains from edge to edge with lakes, fertile lake shores and glaciers (a river is rare)",
     "you and comp_opponents (default 3) computer players", true,
     "comp_opponents startpos_min_rating starting_pos_dist human_start_pos lake_percentage min_lake_size "
     "max_lake_size lake_dist glacier_percentage max_no_of_glaciers river_visibility",
     "a small valley carved into solid rock far from the computers' starts (one grassland and two forest tiles "
     "beside it), rated about 30 points below the best of theirs",
     "human_start_pos = 0",
     "chooses yours as the computers' are chosen (the preset Mountains-even, or --set human_start_pos=0)"},
    {"Desert", "one desert against one ocean, with a mountain ridge, rivers and grassland shores",
     "you and comp_opponents (default 1) computer players", true,
     "comp_opponents startpos_min_rating starting_pos_dist grassland_percentage grassland_min_size "
     "grassland_max_size prairie_percentage prairie_min_size prairie_max_size",
     LAST_PLACED},
    {"Arctic", "a polar world: glacier in the north, pack ice, open ocean and an optional southern land",
     "you and comp_opponents (default 3, at least 2) computer players", true,
     "comp_opponents startpos_min_rating starting_pos_dist northern_harbors land_percentage northern_percentage "
     "southern_percentage MHT_percentage no_southern_land big_island_min_size big_island_max_size",
     "always the first harbour city on the northern ice coast, while the computers start on the southern land, "
     "whose sites rate about 25 points higher",
     "no_southern_land = 1",
     "puts every player in a northern harbour (the preset Arctic-even, or --set no_southern_land=1; "
     "northern_harbors must stay above comp_opponents)",
     "Arctic gives two special resources to computer starts, so it needs comp_opponents of 2 or more: at least "
     "three players"},
    {"The_big_river", "a northern and a southern land mass split by one broad winding river",
     "you and comp_opponents_area1 + comp_opponents_area2 (default 3 + 3) computer players", true,
     "comp_opponents_area1 comp_opponents_area2 startpos_min_rating starting_pos_dist human_start_pos water_width "
     "basic_probability_desert basic_probability_prairie basic_probability_tundra basic_probability_mountains "
     "basic_probability_grassland"},
    {"Great_Plains", "prairie continents with lakes, forests, mountain belts near the poles and rivers (few on small maps)",
     "you and comp_opponents (default 1) computer players", true,
     "comp_opponents startpos_min_rating starting_pos_dist mountain_stripe mountain_stripe_uncond "
     "allow_lakes_near_poles water_width lake_percentage min_lake_size max_lake_size lake_dist grassland_percentage "
     "grassland_min_size grassland_max_size forest_percentage forest_min_size forest_max_size",
     LAST_PLACED},
    {"Volcano_Islands", "an ocean studded with compact volcanic islands with fertile shores",
     "you and comp_opponents (default 1) computer players", true,
     "comp_opponents startpos_min_rating starting_pos_dist island_percentage island_min_size island_max_size "
     "island_dist",
     LAST_PLACED},
    {"Fjords", "mountains in the north cut by fjords", "no players: it never finishes", false,
     "comp_opponents startpos_min_rating starting_pos_dist mountain_stripe mountain_stripe_uncond "
     "grassland_percentage grassland_min_size grassland_max_size forest_percentage forest_min_size forest_max_size"},
};

// The match is exact, letter case included, so "desert" does not find Desert. The pointer refers
// to the static table: it stays valid for the whole run and must not be freed. Callers have to
// test for nullptr.
const map_type_info* find_map_type(const std::string& name) {
  for (const map_type_info& type : MAP_TYPES)
    if (name == type.name) return &type;
  return nullptr;
}

// The driver's keys count for every type, the others only where the type's own list has them:
// map_size is read for Desert, while lake_dist is read for Great_Plains but not for Desert.
bool map_type_reads(const map_type_info& type, const std::string& key) {
  return list_holds(DRIVER_KEYS, key) || list_holds(type.keys, key);
}

std::string map_type_names() {
  std::string names;
  for (const map_type_info& type : MAP_TYPES) names += std::string(names.empty() ? "" : ", ") + type.name;
  return names;
}

// Close enough to be a typo: at most a third of the word's letters (and at
// least one, at most three) changed.
std::string nearest_word(const std::string& word, const std::vector<std::string>& candidates) {
  // Both starting values cover an empty candidate list: the distance stays at UINT_MAX, above any
  // allowance, and the result is an empty string.
  std::string best;
  unsigned best_distance = UINT_MAX;
  for (const std::string& candidate : candidates) {
    unsigned d = edit_distance(word, candidate);
    // The strict comparison lets the earliest of equally near candidates win, so the order of the
    // list decides ties.
    if (d < best_distance) {
      best_distance = d;
      best = candidate;
    }
  }
  // The allowance follows the length of the typed word, not the candidate's. Seven letters as in
  // "Dessert" give 7 / 3 = 2, and Desert at distance 1 is suggested; a two-letter word would get 0
  // without the lower bound. Since case costs nothing, "desert" is at distance 0 from Desert
  // although find_map_type rejects it.
  unsigned allowed = std::clamp(static_cast<unsigned>(word.size() / 3), 1u, 3u);
  return best_distance <= allowed ? best : std::string();
}

// Looks for a data file, or a directory when the flag is set, first relative to the executable and
// then, if the build defined a source directory, in that tree. An empty result means neither place
// has it, and callers must check for that.
std::string shared_data(const std::string& name, bool directory) {
  auto exists = [directory](const std::string& path) { return directory ? is_directory(path) : is_plain_file(path); };
  // Going through the program's own directory lets an installed tree be moved as a whole: a
  // program in PREFIX/bin finds PREFIX/share/landloom.
  std::string installed = program_directory() + "/../share/landloom/" + name;
  if (exists(installed)) return installed;
#ifdef LANDLOOM_SOURCE_DIR
  // The path is fixed at compile time and tried second, so an installed copy takes precedence over
  // the source tree's.
  std::string source = std::string(LANDLOOM_SOURCE_DIR) + "/" + name;
  if (exists(source)) return source;
#endif
  return "";
}

std::string preset_directory() {
  const char* env = std::getenv("LANDLOOM_PRESETS");
  // A variable that is unset, empty or names no directory is passed over without a message, and
  // the search goes on with the shared data.
  if (env && *env && is_directory(env)) return env;
  return shared_data("presets", true);
}

// This text is written by hand and is shown when a class name is not in PRESET_CLASSES, so a
// change to that list or to the presets' map sizes has to be made here too.
std::string preset_class_summary() {
  return "duel (two players, map size 35), small (70), medium (100), large (230), even (100, your start chosen as the "
         "computers' are, on the map types that place it apart)";
}

// Lists the classes that have a preset file for this type, blank-separated and in the order of
// PRESET_CLASSES. The file name is put together just as choose_configuration does it, as in
// Desert-duel.ini, so the two must change together. An empty result tells that caller there is no
// preset for the type at all.
std::string preset_classes_of(const std::string& dir, const std::string& type) {
  std::string classes;
  // Without this exit an empty directory name would turn the paths below into "/Desert-duel.ini"
  // and search the root of the file system.
  if (dir.empty()) return classes;
  for (const char* c : PRESET_CLASSES)
    if (is_plain_file(dir + "/" + type + "-" + c + ".ini")) classes += std::string(classes.empty() ? "" : " ") + c;
  return classes;
}

}  // namespace landloom::pick
