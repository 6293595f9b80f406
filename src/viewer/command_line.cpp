// The command line of landloom-view: one map file and what to show of it.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "support/version.h"
#include "viewer/viewer.h"

namespace landloom {

namespace {

const char* const USAGE =
    "usage: landloom-view MAP [-o FILE.png] [--scale N] [--ascii] [--no-color] [--stats] [--json]\n"
    "       landloom-view --help | --version\n"
    "Shows a landloom map file (the map or the debug map).\n"
    "  -o FILE.png    write a PNG preview: tiles as diamonds, odd rows half a tile east, a legend below\n"
    "  --scale N      pixels per tile in the PNG, 4 to 32 (default 12)\n"
    "  --ascii        print the map with one character per tile and a legend line\n"
    "  --no-color     no ANSI colours in --ascii (they are used only when standard output is a terminal)\n"
    "  --stats        print size, terrain shares, rivers, resources and start positions (the default)\n"
    "  --json         print the statistics as JSON (implies --stats)\n"
    "Exit status: 0 done, 11 bad command line, 20 no such map file, 29 a file cannot be opened, read\n"
    "or written, 30 the PNG cannot be closed, 44 not a valid map file.\n";

struct view_options {
  const char* map = nullptr;
  const char* png = nullptr;
  unsigned scale = SCALE_DEFAULT;
  bool ascii = false, no_colour = false, stats = false, json = false;
};

int usage_error(const char* format, const char* argument) {
  std::fprintf(stderr, "landloom-view: ");
  std::fprintf(stderr, format, argument);
  std::fprintf(stderr, "\n%s", USAGE);
  return VIEW_USAGE;
}

// A decimal scale within SCALE_MIN to SCALE_MAX, or false.
bool parse_scale(const char* text, unsigned& scale) {
  unsigned value = 0;
  if (!*text) return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || value > SCALE_MAX) return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  if (value < SCALE_MIN || value > SCALE_MAX) return false;
  scale = value;
  return true;
}

// The value of an option given as "--name value" or "--name=value"; `i` moves
// past a separate value.  nullptr when it is missing.
const char* option_value(int argc, char** argv, int& i, const char* name) {
  const char* arg = argv[i];
  std::size_t length = std::strlen(name);
  if (arg[length] == '=') return arg + length + 1;
  if (i + 1 >= argc) return nullptr;
  return argv[++i];
}

bool is_option(const char* arg, const char* name) {
  std::size_t length = std::strlen(name);
  return std::strncmp(arg, name, length) == 0 && (arg[length] == 0 || arg[length] == '=');
}

// Fills `options`; returns VIEW_OK, or the status after printing why not.
// "--help" and "--version" print and return -1 (done, status 0).
int parse_options(int argc, char** argv, view_options& options) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options_done || arg[0] != '-' || arg[1] == 0) {
      if (options.map) return usage_error("more than one map file given (\"%s\")", arg);
      options.map = arg;
    } else if (std::strcmp(arg, "--") == 0) {
      options_done = true;
    } else if (std::strcmp(arg, "--help") == 0) {
      std::fputs(USAGE, stdout);
      return -1;
    } else if (std::strcmp(arg, "--version") == 0) {
      std::printf("landloom-view Version %s, a viewer for landloom map files\n", LANDLOOM_VERSION);
      return -1;
    } else if (std::strcmp(arg, "-o") == 0 || is_option(arg, "--output")) {
      const char* value = arg[1] == 'o' ? (i + 1 < argc ? argv[++i] : nullptr) : option_value(argc, argv, i, "--output");
      if (!value || !*value) return usage_error("%s needs a file name", arg);
      options.png = value;
    } else if (std::strncmp(arg, "-o", 2) == 0) {
      options.png = arg + 2;
    } else if (is_option(arg, "--scale")) {
      const char* value = option_value(argc, argv, i, "--scale");
      if (!value || !parse_scale(value, options.scale))
        return usage_error("--scale needs a number from 4 to 32, not \"%s\"", value ? value : "");
    } else if (std::strcmp(arg, "--ascii") == 0) {
      options.ascii = true;
    } else if (std::strcmp(arg, "--no-color") == 0 || std::strcmp(arg, "--no-colour") == 0) {
      options.no_colour = true;
    } else if (std::strcmp(arg, "--stats") == 0) {
      options.stats = true;
    } else if (std::strcmp(arg, "--json") == 0) {
      options.json = options.stats = true;
    } else {
      return usage_error("unknown option \"%s\"", arg);
    }
  }
  if (!options.map) return usage_error("%sno map file given", "");
  if (!options.png && !options.ascii) options.stats = true;
  return VIEW_OK;
}

}  // namespace

// Reads the map once, then writes the PNG, the terminal preview and the
// statistics, in that order, as asked.
int landloom_view_main(int argc, char** argv) {
  view_options options;
  int status = parse_options(argc, argv, options);
  if (status == -1) return VIEW_OK;
  if (status != VIEW_OK) return status;

  view_map map;
  read_result read = read_map_file(options.map, map);
  if (read.status != VIEW_OK) {
    std::fprintf(stderr, "landloom-view: \"%s\": %s\n", options.map, read.reason.c_str());
    return read.status;
  }
  map_stats stats = compute_stats(map);
  std::uint32_t unknown = stats.terrain[static_cast<int>(tile_class::unknown)];
  if (unknown)
    std::fprintf(stderr, "landloom-view: \"%s\": warning: %lu tile words with a reserved terrain code\n",
                 options.map, static_cast<unsigned long>(unknown));

  if (options.png) {
    read_result written = write_png(render_map(map, options.scale), options.png);
    if (written.status != VIEW_OK) {
      std::fprintf(stderr, "landloom-view: %s\n", written.reason.c_str());
      return written.status;
    }
  }
  if (options.ascii) print_ascii(stdout, map, !options.no_colour && isatty(fileno(stdout)));
  if (options.stats) {
    if (options.json)
      print_stats_json(stdout, options.map, stats);
    else
      print_stats_text(stdout, options.map, stats);
  }
  return VIEW_OK;
}

}  // namespace landloom
