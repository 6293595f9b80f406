// The landloom-pick program: the command line, the order of a search, and
// what it prints (table or JSON, the failure summary, the reproduce command).
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "pick/pick.h"
#include "pick/report.h"
#include "pick/server.h"
#include "support/version.h"


namespace landloom::pick {

namespace {

// A relative name: the file lands in the current directory, and the reproduce command refers to it
// by this name, so that command has to be run from the same directory.
constexpr const char* EFFECTIVE_INI = "landloom-pick.ini";

const char* const USAGE =
    "usage: landloom-pick [options]\n"
    "  -i FILE           configuration file (default: landloom.ini, else the installed sample)\n"
    "  --preset NAME     use a preset as the configuration: TYPE-CLASS or CLASS (duel, small, medium, large, even)\n"
    "  --type NAME       map type (replaces the active map_type line)\n"
    "  --size N          map size: 35, 50, 70, 100, 150 or 230\n"
    "  --opponents N     number of computer opponents (comp_opponents)\n"
    "  --set KEY=VALUE   set a key in the map type's section (repeatable)\n"
    "  --seeds A-B       seeds to try (default 1-200)\n"
    "  --tries N         try N seeds taken from the clock\n"
    "  --jobs N          runs at a time (default: every core)\n"
    "  --first           stop at the first seed that finishes\n"
    "  --rank KEY        order of the ranking (--list shows the keys; default fairness)\n"
    "  --keep K          maps to keep (default 1)\n"
    "  --out DIR         write the kept maps, their previews and a contact sheet to DIR\n"
    "  --json            print the results as JSON\n"
    "  --list            the map types, the presets and the ranking keys\n"
    "  --help, --version\n";

// Empty strings and zeros mean that an option was not given: tries 0 selects the seed range and
// jobs 0 selects every core. seeds_given is separate because the default range 1-200 could also
// have been typed.
struct pick_options {
  std::string ini, preset, type, out, rank = "fairness";
  std::vector<override_key> overrides;
  unsigned first_seed = 1, last_seed = 200, tries = 0, jobs = 0, keep = 1;
  bool seeds_given = false, first = false, json = false, list = false;
};

// A usage error is one line: what is wrong, and where the usage is.
[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "landloom-pick: %s; see landloom-pick --help\n", message.c_str());
  std::exit(PICK_USAGE);
}

[[noreturn]] void fail(int status, const std::string& message) {
  std::fprintf(stderr, "landloom-pick: %s\n", message.c_str());
  std::exit(status);
}

// A whole decimal number within [lo, hi].
bool parse_number(const std::string& text, unsigned long lo, unsigned long hi, unsigned& value) {
  // At most nine digits are let through, so strtoul cannot overflow and the result fits an
  // unsigned. Signs and blanks are refused, and leading zeros are accepted as decimal: "007" is 7.
  // On failure value keeps what it had.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  value = static_cast<unsigned>(v);
  return true;
}

// A seed as landloom reads one: decimal, 0x hexadecimal or 0 octal, the
// whole text, at most 65535.
bool parse_seed(const std::string& text, unsigned& value) {
  if (text.empty() || text.size() > 12 || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > 65535) return false;
  value = static_cast<unsigned>(v);
  return true;
}

// --seeds A-B or --seeds A.
void parse_seed_range(const std::string& v, pick_options& o) {
  std::string::size_type dash = v.find('-');
  std::string a = v.substr(0, dash), b = dash == std::string::npos ? a : v.substr(dash + 1);
  if (!parse_seed(a, o.first_seed) || !parse_seed(b, o.last_seed) || o.first_seed > o.last_seed)
    usage_error("--seeds needs A-B with 0 <= A <= B <= 65535 (decimal, 0x hexadecimal or 0 octal), not \"" + v + "\"");
  o.seeds_given = true;
}

pick_options parse_command_line(int argc, char** argv) {
  pick_options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    bool has_value = false;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      has_value = true;
    }
    auto take = [&]() -> std::string {
      if (has_value) return value;
      if (i + 1 >= argc) usage_error(arg + " needs a value");
      return argv[++i];
    };
    auto flag = [&]() {
      if (has_value) usage_error(arg + " takes no value");
    };
    if (arg == "--help") {
      std::fputs(USAGE, stdout);
      std::exit(PICK_OK);
    } else if (arg == "--version") {
      std::printf("landloom-pick %s\n", LANDLOOM_VERSION);
      std::exit(PICK_OK);
    } else if (arg == "-i") {
      o.ini = take();
    } else if (arg.rfind("-i", 0) == 0 && arg.size() > 2 && arg[1] == 'i') {
      o.ini = arg.substr(2);
    } else if (arg == "--preset") {
      o.preset = take();
    } else if (arg == "--type") {
      o.type = take();
    } else if (arg == "--size") {
      std::string v = take();
      o.overrides.push_back({"map_size", v, "--size " + v});
    } else if (arg == "--opponents") {
      std::string v = take();
      o.overrides.push_back({"comp_opponents", v, "--opponents " + v});
    } else if (arg == "--set") {
      std::string v = take();
      std::string::size_type eq = v.find('=');
      if (eq == std::string::npos || eq == 0) usage_error("--set needs KEY=VALUE, not \"" + v + "\"");
      o.overrides.push_back({v.substr(0, eq), v.substr(eq + 1), "--set " + v});
    } else if (arg == "--seeds") {
      parse_seed_range(take(), o);
    } else if (arg == "--tries") {
      if (!parse_number(take(), 1, 65536, o.tries)) usage_error("--tries needs a number from 1 to 65536");
    } else if (arg == "--jobs") {
      if (!parse_number(take(), 1, 1024, o.jobs)) usage_error("--jobs needs a number from 1 to 1024");
    } else if (arg == "--keep") {
      if (!parse_number(take(), 1, 1000, o.keep)) usage_error("--keep needs a number from 1 to 1000");
    } else if (arg == "--rank") {
      o.rank = take();
      if (!known_rank_key(o.rank)) {
        std::string keys;
        for (int k = 0; k < RANK_KEY_COUNT; ++k) keys += std::string(k ? ", " : "") + RANK_KEYS[k].name;
        usage_error("unknown ranking key \"" + o.rank + "\"; the keys: " + keys);
      }
    } else if (arg == "--out") {
      o.out = take();
      if (o.out.empty()) usage_error("--out needs a directory");
    } else if (arg == "--first") {
      flag();
      o.first = true;
    } else if (arg == "--json") {
      flag();
      o.json = true;
    } else if (arg == "--list") {
      flag();
      o.list = true;
    } else {
      usage_error("unknown option \"" + arg + "\"");
    }
  }
  if (!o.ini.empty() && !o.preset.empty()) usage_error("-i and --preset both name the configuration: give one");
  if (o.seeds_given && o.tries) usage_error("--seeds and --tries both choose the seeds: give one");
  return o;
}

// The landloom program beside landloom-pick, else the first on the PATH.
// The first executable landloom in an absolute directory of the PATH (a
// relative entry would depend on where the search runs), "" when none.
std::string landloom_on_path() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  // The bound includes dirs.size() so that an empty last entry is still visited. Such an entry
  // yields an empty dir, which fails the leading-slash test, and start then passes the end and
  // stops the loop.
  for (std::string::size_type start = 0; start <= dirs.size();) {
    std::string::size_type end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = dir + "/landloom";
    if (dir.rfind('/', 0) == 0 && is_plain_file(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// The neighbour of the running program is preferred over the PATH. An empty result means that
// neither place has an executable landloom.
std::string find_landloom() {
  std::string beside = program_directory() + "/landloom";
  if (is_plain_file(beside) && access(beside.c_str(), X_OK) == 0) return beside;
  return landloom_on_path();
}

// How the reproduce command names the generator: plain "landloom" when that
// is what the PATH finds, else the program the runs used, so that the
// printed command works when pasted as it stands.
std::string landloom_for_command(const std::string& used) {
  // Device and inode numbers are compared, not path strings, so a symbolic link or another
  // spelling of the path still counts as the same program. If either stat fails, the full path is
  // printed.
  const std::string found = landloom_on_path();
  struct stat a {}, b {};
  if (!found.empty() && stat(found.c_str(), &a) == 0 && stat(used.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino)
    return "landloom";
  return shell_quote(used);
}

// The installed sample configuration, else the source tree's.
std::string sample_configuration() { return shared_data("landloom.ini", false); }

// The configuration file to read, and a line saying which it is.
std::string choose_configuration(const pick_options& o, std::string& said) {
  if (!o.preset.empty()) {
    std::string dir = preset_directory();
    if (dir.empty()) fail(PICK_NOT_FOUND, "no preset directory found (set LANDLOOM_PRESETS to one)");
    std::string type = o.type, cls = o.preset;
    std::string::size_type dash = o.preset.rfind('-');
    if (dash != std::string::npos) {
      type = o.preset.substr(0, dash);
      cls = o.preset.substr(dash + 1);
      if (!o.type.empty() && o.type != type)
        fail(PICK_BAD_CONFIG, "--preset " + o.preset + " is a " + type + " preset, but --type says " + o.type);
    }
    if (std::none_of(std::begin(PRESET_CLASSES), std::end(PRESET_CLASSES), [&](const char* c) { return cls == c; }))
      fail(PICK_BAD_CONFIG, "unknown preset class \"" + cls + "\"; the classes: " + preset_class_summary());
    if (type.empty()) {
      std::string base = is_plain_file("landloom.ini") ? std::string("landloom.ini") : sample_configuration();
      type = base.empty() ? std::string() : active_map_type(base);
      if (type.empty())
        fail(PICK_BAD_CONFIG, "--preset " + cls + ": give the map type too (--type NAME or --preset TYPE-" + cls + ")");
    }
    const map_type_info* info = find_map_type(type);
    if (!info) {
      std::vector<std::string> names;
      for (const map_type_info& t : MAP_TYPES) names.emplace_back(t.name);
      std::string near = nearest_word(type, names);
      fail(PICK_BAD_CONFIG, "unknown map type \"" + type + "\"" + (near.empty() ? "" : "; did you mean " + near + "?") +
                                "\n  the ten map types: " + map_type_names());
    }
    std::string file = dir + "/" + type + "-" + cls + ".ini";
    if (!is_plain_file(file)) {
      std::string have = preset_classes_of(dir, type);
      // Why a map type lacks a class, where it lacks it by design.
      std::string why;
      if (cls == "duel" && info->no_duel) why = std::string("\n  ") + type + " has no duel: " + info->no_duel;
      if (cls == "even" && !info->even_setting) why = std::string("\n  ") + type + " has no even class: " +
                                                      (info->human_start ? "no key gives an even start there"
                                                                         : "it chooses your start as the computers' are");
      fail(PICK_NOT_FOUND, "no preset " + type + "-" + cls + " in \"" + dir + "\"" +
                               (have.empty() ? std::string(" (there is none for ") + type + ")" : "; there are: " + have) +
                               why);
    }
    said = "reading preset " + type + "-" + cls + " from \"" + file + "\"";
    return file;
  }
  if (!o.ini.empty()) {
    if (!is_plain_file(o.ini)) fail(PICK_NOT_FOUND, "cannot find " + o.ini);
    said = "reading \"" + o.ini + "\"";
    return o.ini;
  }
  if (is_plain_file("landloom.ini")) {
    said = "reading \"landloom.ini\"";
    return "landloom.ini";
  }
  std::string sample = sample_configuration();
  if (sample.empty()) fail(PICK_NOT_FOUND, "cannot find landloom.ini here, nor the installed sample configuration");
  said = "no landloom.ini here; reading the sample configuration \"" + sample + "\"";
  return sample;
}

unsigned every_core() {
  cpu_set_t set;
  // The affinity mask counts the cores this process may use: limited to 2 of 16, it gives 2. The
  // call fails when the kernel's mask is larger than cpu_set_t, and the count of online processors
  // is used then.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

// N distinct seeds from the clock: a start from the clock, then a 16-bit
// generator of full period, so no seed comes twice.
std::vector<std::uint16_t> clock_seeds(unsigned n) {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  // Microseconds are mixed in so that two runs within the same second usually start at different
  // seeds. The mask keeps the 16 bits that a seed has.
  std::uint32_t x = static_cast<std::uint32_t>(t.tv_sec * 1000003u + t.tv_nsec / 1000) & 0xFFFF;
  std::vector<std::uint16_t> seeds;
  for (unsigned i = 0; i < n; ++i) {
    seeds.push_back(static_cast<std::uint16_t>(x));
    // The increment is odd and the multiplier is one more than a multiple of 4, which is what
    // gives the full period of 65536. From 0 the sequence goes to 13849 and then 48742. With x
    // below 65536 the sum stays within 32 bits.
    x = (x * 25173u + 13849u) & 0xFFFF;
  }
  return seeds;
}

const char* status_name(run_status s) {
  return s == run_status::finished ? "finished" : (s == run_status::aborted ? "aborted" : "failed");
}

// A path that ends in a slash gives an empty name, which the main function refuses as a map file.
std::string basename_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result can be passed to a directory test as it is: "a" gives ".", "/a" gives "/", and "x/y"
// gives "x".
std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}



// --- the steps of a search, in the order of the usage text ---------------------

// While the configuration is checked nothing is made that would be left
// behind: a stop signal ends the process at once.
void stop_at_once(int) {
  static const char said[] = "landloom-pick: stopped while checking the configuration\n";
  ssize_t ignored = write(2, said, sizeof said - 1);
  (void)ignored;
  _exit(PICK_INTERRUPTED);
}

void answer_stops_at_once() {
  struct sigaction action {};
  action.sa_handler = stop_at_once;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

// -i / --preset, --type, --size, --opponents, --set: the configuration,
// checked through and through before any map is made.
configuration checked_configuration(const pick_options& o, std::string& source) {
  std::string said;
  source = choose_configuration(o, said);
  std::fprintf(stderr, "landloom-pick: %s\n", said.c_str());
  configuration cfg = build_configuration(source, o.type, o.overrides);
  for (const std::string& w : cfg.warnings) std::fprintf(stderr, "landloom-pick: warning: %s\n", w.c_str());
  if (!cfg.errors.empty()) {
    for (const std::string& e : cfg.errors) std::fprintf(stderr, "landloom-pick: %s\n", e.c_str());
    fail(PICK_BAD_CONFIG, "nothing generated");
  }
  return cfg;
}

// The directory as the file system resolves it, or as written (without
// "./") when it does not exist yet.
std::string resolved_directory(const std::string& dir) {
  char resolved[PATH_MAX];
  if (realpath(dir.c_str(), resolved)) return resolved;
  std::string d = dir;
  while (d.rfind("./", 0) == 0) d.erase(0, 2);
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

// Whether two paths name one file: the same file where both exist, else the
// same place (the same directory, the same name).
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return basename_of(a) == basename_of(b) && resolved_directory(directory_of(a)) == resolved_directory(directory_of(b));
}

// Whether `name` is one of the kept files landloom-pick writes into `dir`.
bool is_kept_file_name(const std::string& name) {
  if (name == "contact-sheet.png") return true;
  if (name.rfind("pick-", 0) != 0) return false;
  const std::string::size_type digits_end = name.find_first_not_of("0123456789", 5);
  if (digits_end == 5 || digits_end == std::string::npos) return false;
  const std::string rest = name.substr(digits_end);
  return rest == ".tavu map" || rest == ".png";
}

// The map file: a name landloom can write, in a directory that exists and
// takes files, and none of the files landloom-pick reads or writes itself.
void check_output_places(const pick_options& o, const configuration& cfg, const std::string& source) {
  const std::string map_name = basename_of(cfg.mapfile);
  if (map_name.empty() || map_name == "." || map_name == "..")
    fail(PICK_BAD_CONFIG, "mapfile \"" + cfg.mapfile + "\" names no file\nlandloom-pick: nothing generated");
  const std::pair<std::string, const char*> own_files[] = {
      {source, "the configuration landloom-pick reads"},
      {EFFECTIVE_INI, "the effective configuration landloom-pick writes"},
      {o.out.empty() ? std::string() : o.out + "/" + EFFECTIVE_INI, "the effective configuration landloom-pick writes"},
  };
  for (const auto& [path, what] : own_files)
    if (!path.empty() && same_file(cfg.mapfile, path))
      fail(PICK_BAD_CONFIG, "mapfile \"" + cfg.mapfile + "\" is " + what + " (\"" + path +
                                "\"): the best map would overwrite it; choose another mapfile\nlandloom-pick: nothing generated");
  if (!o.out.empty() && is_kept_file_name(map_name) && same_file(directory_of(cfg.mapfile) + "/x", o.out + "/x"))
    fail(PICK_BAD_CONFIG, "mapfile \"" + cfg.mapfile + "\" is one of the kept files landloom-pick writes into \"" +
                              o.out + "\"; choose another mapfile\nlandloom-pick: nothing generated");
  if (!is_directory(directory_of(cfg.mapfile)))
    fail(PICK_CANNOT_WRITE, "the directory of mapfile \"" + cfg.mapfile + "\" does not exist");
  // The kept files are written at the end: a place they cannot go is said
  // before the search, not after it.
  for (const std::string& dir : {std::string("."), directory_of(cfg.mapfile)})
    if (access(dir.c_str(), W_OK) != 0)
      fail(PICK_CANNOT_WRITE, "cannot write into \"" + dir + "\" (the map and " + EFFECTIVE_INI + " go there)");
}

// The landloom program the runs use.
std::string generator_program() {
  const std::string landloom = find_landloom();
  if (landloom.empty())
    fail(PICK_NOT_FOUND, "cannot find the landloom program beside landloom-pick (" + program_directory() +
                             ") or on the PATH");
  return landloom;
}

// The effective configuration read once more with landloom's reader, as the
// runs will read it: what landloom would refuse is said before the search.
void verify_effective(const configuration& cfg, const std::string& source) {
  const std::string refusal = dry_read(cfg.text, source);
  if (refusal.empty()) return;
  std::fprintf(stderr, "landloom-pick: landloom refuses the configuration:\n%s", refusal.c_str());
  if (refusal.back() != '\n') std::fputc('\n', stderr);
  fail(PICK_BAD_CONFIG, "nothing generated");
}

// The scratch root and the copy of the configuration the runs read.  The
// runs write their map inside their own directory: a map file name with a
// directory part is reduced to its last part for them (the name does not
// change the map).
void prepare_scratch(const configuration& cfg, search_request& request) {
  request.scratch = make_scratch();
  if (request.scratch.empty()) fail(PICK_CANNOT_WRITE, "cannot make a scratch directory (under $TMPDIR, /dev/shm or /tmp)");
  const std::string map_name = basename_of(cfg.mapfile);
  request.ini_path = request.scratch + "/landloom.ini";
  request.map_name = map_name;
  const std::string why = cfg.mapfile == map_name
                              ? write_file_atomically(request.ini_path, cfg.text)
                              : write_file_atomically(request.ini_path, with_key(cfg.text, cfg.type, "mapfile", map_name));
  if (stop_requested()) fail(PICK_INTERRUPTED, "stopped before the search");
  if (!why.empty()) fail(PICK_CANNOT_WRITE, why);
}

// --seeds / --tries, --jobs, --first, --keep, --rank.
void choose_seeds_and_jobs(const pick_options& o, search_request& request) {
  if (o.tries) {
    request.seeds = clock_seeds(o.tries);
    std::fprintf(stderr, "landloom-pick: seeds from the clock:");
    for (std::uint16_t s : request.seeds) std::fprintf(stderr, " %u", unsigned{s});
    std::fprintf(stderr, "\n");
  } else {
    for (unsigned s = o.first_seed; s <= o.last_seed; ++s) request.seeds.push_back(static_cast<std::uint16_t>(s));
  }
  request.jobs = o.jobs ? o.jobs : every_core();
  request.first = o.first;
  request.keep = o.keep;
  request.rank = o.rank;
  request.progress = isatty(2) != 0;
}

struct run_counts {
  unsigned finished = 0, aborted = 0, failed = 0;
};

run_counts count_runs(const search_outcome& outcome) {
  run_counts n;
  for (const seed_result& r : outcome.results)
    (r.status == run_status::finished ? n.finished : r.status == run_status::aborted ? n.aborted : n.failed) += 1;
  return n;
}

// --out: the effective configuration, the best map, and with --out all kept
// maps with their previews and the contact sheet, in `out_dir` (--out past
// its trusted links).  The problems met.
std::vector<std::string> keep_files(const pick_options& o, const configuration& cfg, const search_outcome& outcome,
                                    const std::string& out_dir) {
  std::vector<std::string> problems;
  auto keep_file = [&](const std::string& path, const std::string& bytes) {
    if (std::string why = write_file_atomically(path, bytes); !why.empty()) problems.push_back(why);
  };
  keep_file(EFFECTIVE_INI, cfg.text);
  if (!outcome.kept.empty()) {
    const std::size_t before = problems.size();
    keep_file(cfg.mapfile, outcome.kept[0].bytes);
    // The run log beside a map file written (not beside a device); the map
    // is kept whether or not its run can be added there.
    struct stat written {};
    if (problems.size() == before && stat(cfg.mapfile.c_str(), &written) == 0 && S_ISREG(written.st_mode))
      if (std::string why = append_to_run_log(cfg.mapfile, outcome.kept[0].log); !why.empty())
        std::fprintf(stderr, "landloom-pick: warning: %s\n", why.c_str());
  }
  if (o.out.empty()) return problems;
  const std::string title = cfg.type + " " + std::to_string(cfg.map_size) + "  BY " + o.rank;
  keep_file(out_dir + "/" + EFFECTIVE_INI, cfg.text);
  for (const kept_map& k : outcome.kept) {
    std::string base = out_dir + "/pick-" + std::to_string(k.seed);
    keep_file(base + ".tavu map", k.bytes);
    keep_file(base + ".log", k.log);  // the map's own run log: its caption in the viewer
    if (std::string why = write_preview(k, cfg.type, cfg.map_size, base + ".png"); !why.empty()) problems.push_back(why);
  }
  if (std::string why = write_contact_sheet(outcome.kept, title, out_dir + "/contact-sheet.png"); !why.empty())
    problems.push_back(why);
  return problems;
}

// The command that builds the best map again, or a failed run with its log.
std::string reproduce_command(const std::string& landloom, const search_outcome& outcome,
                              const std::vector<failure_group>& groups) {
  const std::string seed = outcome.kept.empty() ? (groups.empty() ? std::string() : std::to_string(groups[0].seeds[0]))
                                                : std::to_string(outcome.kept[0].seed);
  if (seed.empty()) return "";
  return landloom_for_command(landloom) + " -i " + shell_quote(EFFECTIVE_INI) + " -" + seed;
}

// The last line: how to build the best map again (or a failed run).
void print_reproduce(std::FILE* out, const search_outcome& outcome, const std::string& reproduce) {
  if (!outcome.kept.empty()) std::fprintf(out, "reproduce the best map: %s\n", reproduce.c_str());
  else if (!reproduce.empty()) std::fprintf(out, "no map finished; reproduce a failed run and its log: %s\n", reproduce.c_str());
}

// --json: every seed, the kept maps, the failures.
void print_json(const pick_options& o, const configuration& cfg, const std::string& source,
                const search_outcome& outcome, const run_counts& n, const std::vector<failure_group>& groups,
                const std::string& reproduce) {
  nlohmann::ordered_json j;
  j["map_type"] = cfg.type;
  j["map_size"] = cfg.map_size;
  put_json_name(j, "configuration", source);
  j["effective_configuration"] = EFFECTIVE_INI;
  j["rank_by"] = o.rank;
  j["interrupted"] = outcome.interrupted;
  if (outcome.stopped_status)
    j["stopped"] = {{"exit_status", outcome.stopped_status}, {"reason", outcome.stopped_reason}};
  j["seconds"] = outcome.seconds;
  j["tried"] = outcome.results.size();
  j["finished"] = n.finished;
  j["aborted"] = n.aborted;
  j["failed"] = n.failed;
  nlohmann::ordered_json kept = nlohmann::ordered_json::array();
  for (std::size_t k = 0; k < outcome.kept.size(); ++k) {
    nlohmann::ordered_json m;
    m["rank"] = k + 1;
    m["seed"] = outcome.kept[k].seed;
    m.update(score_json(outcome.kept[k].score));
    m["start_positions"] = start_positions_json(outcome.kept[k].score);
    if (!o.out.empty()) put_json_name(m, "file", o.out + "/pick-" + std::to_string(outcome.kept[k].seed) + ".tavu map");
    kept.push_back(m);
  }
  j["kept"] = kept;
  if (!outcome.kept.empty()) put_json_name(j, "best_map", cfg.mapfile);
  nlohmann::ordered_json seeds = nlohmann::ordered_json::array();
  for (const seed_result& r : outcome.results) {
    nlohmann::ordered_json s;
    s["seed"] = r.seed;
    s["status"] = status_name(r.status);
    s["exit_status"] = r.exit_status;
    if (r.status == run_status::finished) s["score"] = score_json(r.score);
    else s["reason"] = r.reason;
    seeds.push_back(s);
  }
  j["seeds"] = seeds;
  nlohmann::ordered_json failures = nlohmann::ordered_json::array();
  for (const failure_group& g : groups)
    failures.push_back({{"reason", g.reason}, {"count", g.count}, {"hint", failure_hint(cfg.type, g.masked)}, {"seeds", g.seeds}});
  j["failures"] = failures;
  put_json_name(j, "reproduce", reproduce);
  j["human_start"] = human_start_notes(cfg.type, cfg.text, outcome.kept);
  // Names are given as put_json_name says; any other text that is not
  // UTF-8 (a reason quoting such a name) gets U+FFFD for its bad bytes.
  std::printf("%s\n", j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// The table of the kept maps, the failures by reason, where things went.
void print_text(const pick_options& o, const configuration& cfg, const search_request& request,
                const search_outcome& outcome, const run_counts& n, const std::vector<failure_group>& groups) {
  const std::string seeds_text = o.tries ? std::to_string(o.tries) + " seeds from the clock"
                                         : "seeds " + range_text(o.first_seed, o.last_seed);
  double rate = outcome.seconds > 0 ? static_cast<double>(outcome.results.size()) / outcome.seconds : 0;
  std::printf("%s, map size %u, %s%s: %zu tried, %u finished, %u without a map (%.1f s, %.0f maps/s, %u jobs)\n",
              cfg.type.c_str(), cfg.map_size, seeds_text.c_str(), outcome.interrupted ? " (interrupted)" : outcome.stopped_status ? " (stopped)" : "",
              outcome.results.size(), n.finished, n.aborted + n.failed, outcome.seconds, rate, request.jobs);
  if (!outcome.kept.empty()) {
    std::printf("\n");
    print_table(outcome.kept);
  }
  print_failures(stdout, groups, n.aborted + n.failed, cfg.type);
  std::printf("\n");
  const std::vector<std::string> notes = human_start_notes(cfg.type, cfg.text, outcome.kept);
  for (const std::string& note : notes) std::printf("%s\n", note.c_str());
  if (!notes.empty()) std::printf("\n");
  if (!outcome.kept.empty()) std::printf("best map (seed %u): \"%s\"\n", unsigned{outcome.kept[0].seed}, cfg.mapfile.c_str());
  if (!o.out.empty() && !outcome.kept.empty())
    std::printf("kept maps, previews and contact sheet: \"%s\"\n", o.out.c_str());
  std::printf("effective configuration: \"%s\"\n", EFFECTIVE_INI);
}

// The search stopped because a run met a full disk, an unwritable scratch
// directory or a lack of memory: said as what it is, with the program's
// message, and ended with that status.
int report_stopped_search(const search_outcome& outcome, const std::string& scratch) {
  const std::string where = directory_of(scratch);
  const std::string advice = outcome.stopped_status == 31
                                 ? "fewer --jobs, or more memory"
                                 : "free space in \"" + where + "\" or set TMPDIR to a directory with room";
  std::fprintf(stderr, "landloom-pick: the search stopped: %s in the scratch directory under \"%s\"; %s\n",
               outcome.stopped_reason.c_str(), where.c_str(), advice.c_str());
  return outcome.stopped_status;
}

}  // namespace

int landloom_pick_main(int argc, char** argv) {
  const pick_options o = parse_command_line(argc, argv);
  if (o.list) {
    print_list();
    return PICK_OK;
  }
  answer_stops_at_once();
  std::string source;
  const configuration cfg = checked_configuration(o, source);
  verify_effective(cfg, source);
  search_request request;
  request.landloom = generator_program();
  // The generation server is the generator of this installation: it stands
  // in only for the landloom beside landloom-pick, never for another on the PATH.
  if (request.landloom == program_directory() + "/landloom") request.server = find_server();
  check_output_places(o, cfg, source);

  install_stop_handlers();
  prepare_scratch(cfg, request);
  std::string out_dir;  // o.out past its trusted links
  if (!o.out.empty())
    if (std::string why = prepare_out_directory(o.out, out_dir); !why.empty()) fail(PICK_CANNOT_WRITE, why);
  choose_seeds_and_jobs(o, request);
  search_outcome outcome;
  if (stop_requested()) outcome.interrupted = true;
  else outcome = run_search(request);
  remove_scratch();
  if (!outcome.start_error.empty())
    fail(PICK_NOT_FOUND, "cannot start \"" + request.landloom + "\": " + outcome.start_error);

  const run_counts n = count_runs(outcome);
  const std::vector<failure_group> groups = group_failures(outcome.results);
  const std::vector<std::string> problems = keep_files(o, cfg, outcome, out_dir);
  const std::string reproduce = reproduce_command(request.landloom, outcome, groups);
  if (o.json) print_json(o, cfg, source, outcome, n, groups, reproduce);
  else print_text(o, cfg, request, outcome, n, groups);
  for (const std::string& p : problems) std::fprintf(stderr, "landloom-pick: %s\n", p.c_str());
  print_reproduce(o.json ? stderr : stdout, outcome, reproduce);
  if (outcome.interrupted) return PICK_INTERRUPTED;
  if (outcome.stopped_status) return report_stopped_search(outcome, request.scratch);
  if (!problems.empty()) return PICK_CANNOT_WRITE;
  return n.finished > 0 ? PICK_OK : PICK_NONE_FINISHED;
}

}  // namespace landloom::pick
