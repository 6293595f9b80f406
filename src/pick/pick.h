// landloom-pick: a finished, fair map in one command.  It checks the
// configuration with the generator's key table, runs the real landloom
// program for many seeds in parallel (each in a private scratch directory),
// scores every finished map with the generator's own routines, keeps the best
// and explains the failures.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace landloom::pick {

// Exit statuses.
inline constexpr int PICK_OK = 0;               // at least one map finished
inline constexpr int PICK_USAGE = 11;           // bad command line, usage shown
inline constexpr int PICK_NONE_FINISHED = 19;   // every seed tried ended without a map
inline constexpr int PICK_NOT_FOUND = 20;       // configuration file or landloom program missing
inline constexpr int PICK_CANNOT_WRITE = 29;    // an output file or directory cannot be written
inline constexpr int PICK_BAD_CONFIG = 44;      // the configuration was refused, nothing generated
inline constexpr int PICK_INTERRUPTED = 130;    // SIGINT or SIGTERM

// --- map types --------------------------------------------------------------

struct map_type_info {
  const char* name;
  const char* looks;     // what the map looks like, in plain words
  const char* players;   // how many players it holds
  bool finishes;         // false for Fjords
  const char* keys;      // the keys its section is read for, blank-separated
  // How the map type places your start where it does so apart from the
  // computers' by design, in plain words; nullptr where yours is chosen as theirs.
  const char* human_start = nullptr;
  // The setting that gives an even start there ("key = value"), nullptr
  // when no key does, and what it does, in plain words.
  const char* even_setting = nullptr;
  const char* even_start = nullptr;
  // Why the map type has no duel preset (two players), nullptr when it has one.
  const char* no_duel = nullptr;
};
inline constexpr int MAP_TYPE_COUNT = 10;
extern const map_type_info MAP_TYPES[MAP_TYPE_COUNT];

// The entry of the named map type (exact name), or nullptr.
const map_type_info* find_map_type(const std::string& name);
// Whether the map type reads `key` (the keys of the driver count for all).
bool map_type_reads(const map_type_info& type, const std::string& key);
// "Navigation_required, Hard_fight, ..." (the ten names).
std::string map_type_names();
// The nearest of `candidates` to `word` (edit distance, letter case ignored),
// or "" when none is close enough to be a likely typo.
std::string nearest_word(const std::string& word, const std::vector<std::string>& candidates);

// --- files ------------------------------------------------------------------

bool is_plain_file(const std::string& path);
// The bytes of a file (a map, a run log, a run's output), or "" when it cannot be read.
std::string read_whole_file(const std::string& path);
bool is_directory(const std::string& path);
// The directory of the running program.
std::string program_directory();
// `name` under the installed share/landloom beside the program, else in the
// source tree (for the build tree); "" when neither exists.
std::string shared_data(const std::string& name, bool directory);

// --- presets ----------------------------------------------------------------

// The classes: a duel is two players (you and one computer player) on a
// map of size 35; small, medium and large keep the map type's players on
// maps of size 70, 100 and 230; even is the medium map with the key that
// chooses your start as the computers' are chosen, where a map type places
// it apart by design.
inline constexpr int PRESET_CLASS_COUNT = 5;
inline constexpr const char* PRESET_CLASSES[PRESET_CLASS_COUNT] = {"duel", "small", "medium", "large", "even"};
inline constexpr unsigned PRESET_SIZES[PRESET_CLASS_COUNT] = {35, 70, 100, 230, 100};
// "duel (two players, map size 35), small (70), ..." for messages and --list.
std::string preset_class_summary();

// The preset directory (first existing of $LANDLOOM_PRESETS, the installed
// one beside the program, the source tree's), or "" when there is none.
std::string preset_directory();
// The size classes that have a preset of the map type ("duel small ...").
std::string preset_classes_of(const std::string& dir, const std::string& type);

// --- configuration ------------------------------------------------------------

// The reader's verdict on a configuration, in landloom's own words: what
// landloom prints and the status it ends with when it reads the file.
struct reader_verdict {
  bool ok = true;
  int status = 0;         // landloom's exit status, 0 when ok
  std::string message;    // landloom's message, exactly (no trailing line feed removed)
  std::string file;       // the file the message names
  unsigned line = 0;      // the line at fault (from 1), 0 when the fault is no single line
};

// What a problem of a configuration is about.
enum class problem_kind {
  reader,            // the reader refuses the file; the verdict says how
  unknown_key,       // `nearest` holds the likely key, when there is one
  unknown_map_type,  // `nearest` holds the likely map type
  out_of_range,      // a number outside the key's range
  not_a_number,      // a numeric key whose value is no number
  not_a_map_size,    // map_size outside the six sizes landloom builds
  too_long,          // a value that makes its line longer than landloom reads
  never_finishes,    // a map type that never ends with a map (Fjords)
  not_read,          // a key the map type does not read (it changes nothing)
  beyond_32_bits,    // a number landloom reads modulo 2^32
  generator_limit,   // a limit the generator enforces before its first random draw
};
// "reader", "unknown_key", ... (the enumerator's name).
const char* problem_kind_name(problem_kind kind);

struct config_problem {
  problem_kind kind = problem_kind::reader;
  bool refusal = true;    // false: a warning, the maps are still made
  std::string key;        // the key concerned, "" when none
  std::string where;      // "\"landloom.ini\", line 6", "--set lake_dist=300", or "" for the whole file
  unsigned line = 0;      // the line of the file, 0 when none
  std::string nearest;    // for unknown names: the likely one, "" when none is close
  int status = 0;         // generator_limit: the status landloom ends with
  std::string generator_message;  // generator_limit: the generator's own message, as it writes it
  std::string message;    // the whole message, in plain words, without `where`
};

struct configuration_check {
  reader_verdict reader;
  std::string type;                      // the map type read ("" when none could be)
  std::vector<config_problem> problems;  // refusals and warnings, in the order found
  // True when the configuration is refused (by the reader or a problem).
  bool refused() const;
};

// Checks a configuration held in memory as landloom-pick checks its file:
// the reader's verdict (as if the text were the file `file_name`), then the
// keys against the map type `type` (given: it replaces the text's map_type;
// "": the text's map_type) and the generator's limits.  Never ends the
// process; the configuration keys are back at their defaults afterwards.
configuration_check check_configuration(const std::string& ini_text, const std::string& file_name,
                                        const std::string& type = "");

// A key set from the command line: its name, value text and where it came
// from ("--size 35", "--set lake_dist=300").
struct override_key {
  std::string key, value, origin;
};

struct configuration {
  std::string source_path;             // the file read
  std::string type;                    // the chosen map type
  std::string mapfile = "landloom.tavu map";  // the configured map file name
  unsigned map_size = 100;
  std::string text;                    // the effective configuration, complete
  std::vector<std::string> warnings;   // keys that change nothing, ...
  std::vector<std::string> errors;     // refusals (nothing is generated)
};

// Reads `path` with landloom's reader, applies the map type and the keys of
// the command line and checks every key, value and limit.  Errors and
// warnings are collected, not printed.
configuration build_configuration(const std::string& path, const std::string& type_option,
                                  const std::vector<override_key>& overrides);
// The effective text with one more key set (or replaced) in the map type's
// section; used for the scratch runs' copy of the map file name.
std::string with_key(const std::string& text, const std::string& type, const std::string& key,
                     const std::string& value);
// The active map_type of the file's [map_type] section, "" when there is none
// or the file cannot be read.
std::string active_map_type(const std::string& path);
// Reads `text` with landloom's reader as the file `file_name` and checks the
// map size as landloom does: "" when it accepts it, else what landloom prints.
std::string dry_read(const std::string& text, const std::string& file_name);

// --- scoring -----------------------------------------------------------------

struct start_score {
  std::uint32_t loc = 0, column = 0, row = 0;
  bool human = false;
  std::uint16_t nearest = 0;   // distance to the nearest other start (0 when alone)
  std::uint16_t rating = 0;    // rate_1st_pos of the site on the finished map
  unsigned special = 0;        // special resources in its city area (centre included)
  unsigned bonus = 0;          // bonus resources in its city area
};

struct map_score {
  std::uint32_t width = 0, height = 0;
  unsigned starts = 0;
  std::uint16_t closest = 0;        // the closest pair of starts
  std::uint16_t nearest_spread = 0; // largest minus smallest nearest-neighbour distance
  std::uint16_t rating_min = 0, rating_max = 0, rating_spread = 0;  // the fairness figure
  // The human's start: its site rating and the gap to the best computer
  // start (that one's rating minus the human's; below 0 when the human's is
  // the best).  has_gap is false without a human or without a computer start.
  bool has_human = false, has_gap = false;
  std::uint16_t human_rating = 0;
  int human_gap = 0;
  unsigned special_min = 0, special_max = 0, bonus_min = 0, bonus_max = 0;
  std::uint32_t land_hundredths = 0;  // land share in hundredths of a percent
  std::uint32_t river = 0;            // river tiles
  std::vector<start_score> per_start;  // ascending location code
};

// Scores a map file's bytes; false (with the reason) when it is no sound map.
bool score_map_bytes(const std::string& bytes, map_score& score, std::string& reason);
// The scores as --json prints them: the map's figures, and its starts.
nlohmann::ordered_json score_json(const map_score& score);
nlohmann::ordered_json start_positions_json(const map_score& score);

// Ranking keys.
struct rank_key {
  const char* name;
  const char* meaning;
};
extern const rank_key RANK_KEYS[];
extern const int RANK_KEY_COUNT;
bool known_rank_key(const std::string& key);
// True when a ranks before b under `key` (ties broken by the default order,
// then by the lower seed).
bool ranks_before(const std::string& key, const map_score& a, std::uint16_t seed_a, const map_score& b,
                  std::uint16_t seed_b);

// --- failures ------------------------------------------------------------------

// The line's numbers masked as "N" (decimal and hexadecimal runs).
std::string mask_numbers(const std::string& line);
// The reason of a failed run from its log, standard output and standard error:
// the last line that is one of the generator's known stop messages, else the
// last line of the log (or of the output), as written (numbers kept).
std::string failure_reason(const std::string& log, const std::string& out, const std::string& err);
// The hint of a reason on the named map type: which keys move it, in plain
// words, naming only keys that map type reads.
std::string failure_hint(const std::string& type, const std::string& reason);

// One piece of advice of a hint: its words and the keys it names ("{}" in
// the words stands for them, else they follow in brackets).  Only the keys
// the map type reads are named; without one the advice is left out.
struct advice {
  const char* phrase;
  const char* keys;  // blank-separated
};
struct hint_row {
  const char* message;   // masked; '*' stands for any text
  const char* map_type;  // the map type the row is for, nullptr for every one
  const char* lead;      // the hint's plain words (keys named here must be read by map_type)
  std::span<const advice> items;
};
extern const hint_row HINTS[];
extern const int HINT_COUNT;
// The row that gives the hint of a reason on a map type, nullptr when none.
const hint_row* hint_row_of(const std::string& type, const std::string& reason);
// Whether a masked line matches a pattern of the table.
bool matches_pattern(const char* pattern, const std::string& text);

// --- the search ------------------------------------------------------------------

enum class run_status { finished, aborted, failed };

struct seed_result {
  std::uint16_t seed = 0;
  run_status status = run_status::failed;
  int exit_status = 0;     // landloom's status, 128 + signal when killed
  std::string reason;      // for aborts and failures, numbers as written
  map_score score;         // finished maps
};

struct kept_map {
  std::uint16_t seed = 0;
  map_score score;
  std::string bytes;  // the map file as landloom wrote it
  std::string log;    // the run log of the run that wrote it
};

struct search_request {
  std::string landloom;         // the program to run
  std::string server;           // its generation server, "" to start the program for each seed
  std::string ini_path;         // the configuration the runs read (absolute)
  std::string map_name;         // the name the runs write their map under
  std::string scratch;          // the scratch root (absolute)
  std::vector<std::uint16_t> seeds;
  unsigned jobs = 1;
  bool first = false;
  unsigned keep = 1;
  std::string rank = "fairness";
  bool progress = false;  // draw the progress line on standard error
};

struct search_outcome {
  std::vector<seed_result> results;  // in the order of the seed list, tried seeds only
  std::vector<kept_map> kept;        // best first, at most keep
  bool interrupted = false;
  double seconds = 0;
  std::string start_error;  // why landloom could not be started at all, else ""
  // A run that ended with a status of the files or memory of the place the
  // runs work in (29, 30, 31) stops the search: that status (0 when none
  // did) and what happened ("the run of seed 7 ended with status 30 (cannot
  // close: disk full?)").
  int stopped_status = 0;
  std::string stopped_reason;
};

// Runs that gave no map, grouped by their reason with the numbers masked.
struct failure_group {
  std::string masked;   // the grouping key
  std::string reason;   // shown: the numbers the runs had, a range where they differ
  unsigned count = 0;
  std::vector<std::uint16_t> seeds;
};
// Most frequent first, then by masked reason.
std::vector<failure_group> group_failures(const std::vector<seed_result>& results);

// Installs the SIGINT / SIGTERM handlers (they only note the request).
void install_stop_handlers();
bool stop_requested();
search_outcome run_search(const search_request& request);

// The scratch root: made under $TMPDIR (else /dev/shm, else /tmp) and removed, with all it
// holds, by remove_scratch (also at exit).  It carries a lock held while the
// picker runs; roots there that a killed picker of the same user left (their
// lock free) are removed first.
std::string make_scratch();
void remove_scratch();

// --- output ------------------------------------------------------------------------

// Writes `bytes` to `path` through a temporary file beside it renamed into
// place; "" on success, else the reason.
std::string write_file_atomically(const std::string& path, const std::string& bytes);
// A command-line word quoted for a POSIX shell when it needs quoting.
std::string shell_quote(const std::string& word);

int landloom_pick_main(int argc, char** argv);

}  // namespace landloom::pick
