// The command line of landloom-view: one map file and what to show of it.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/version.h"
#include "viewer/html_page.h"
#include "viewer/viewer.h"

namespace landloom {

namespace {

const char* const USAGE =
    "usage: landloom-view MAP [-o FILE.png] [--scale N] [--caption TEXT] [--no-bonus] [--ascii]\n"
    "                     [--width N] [--no-color] [--stats] [--json]\n"
    "       landloom-view --help | --version\n"
    "Shows a landloom map file (the map or the debug map).\n"
    "  -o FILE.png    write a PNG preview: tiles as diamonds, odd rows half a tile east, numbered start\n"
    "                 markers (H the human player), a caption above and a legend of what the map holds\n"
    "  -o FILE.html   write an interactive page instead: zoom, pan, layers, each tile's yield and site rating\n"
    "  --scale N      pixels per tile in the PNG, 4 to 32 (default 12)\n"
    "  --caption TEXT the caption of the PNG or the page (default: map type, grid, map size and seed\n"
    "                 from the run log landloom.log beside the map; \"\" for none)\n"
    "  --no-bonus     no marks for the bonus resources in the PNG\n"
    "  --ascii        print the map with one character per tile, shrunk by whole tiles to fit the\n"
    "                 terminal, and a legend\n"
    "  --width N      columns for --ascii (default: COLUMNS, else the terminal's width; a file: no limit)\n"
    "  --no-color     no ANSI colours in --ascii (they are used only when standard output is a terminal)\n"
    "  --stats        print size, terrain shares, rivers, resources and start positions (the default)\n"
    "  --json         print the statistics as JSON (implies --stats)\n"
    "Exit status: 0 done, 11 bad command line, 20 no such map file, 29 a file (or standard output)\n"
    "cannot be opened, read or written, 30 it cannot be closed, 44 not a valid map file (or a PNG of\n"
    "more than 64 million pixels).\n";

struct view_options {
  const char* map = nullptr;
  const char* png = nullptr;
  unsigned scale = SCALE_DEFAULT;
  bool ascii = false, no_colour = false, stats = false, json = false;
  const char* caption = nullptr;  // nullptr: from the run log
  bool bonus = true;
  unsigned width = 0;             // 0: the terminal's
};

// Largest --width accepted; any real terminal is narrower.
constexpr unsigned WIDTH_MAX = 10000;

int usage_error(const char* format, const char* argument) {
  std::fprintf(stderr, "landloom-view: ");
  std::fprintf(stderr, format, argument);
  std::fprintf(stderr, "\n%s", USAGE);
  return VIEW_USAGE;
}

// A decimal number within low to high, or false.
bool parse_number(const char* text, unsigned low, unsigned high, unsigned& number) {
  unsigned value = 0;
  if (!*text) return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || value > high) return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  if (value < low || value > high) return false;
  number = value;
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
      if (!value || !parse_number(value, SCALE_MIN, SCALE_MAX, options.scale))
        return usage_error("--scale needs a number from 4 to 32, not \"%s\"", value ? value : "");
    } else if (is_option(arg, "--width")) {
      const char* value = option_value(argc, argv, i, "--width");
      if (!value || !parse_number(value, 20, WIDTH_MAX, options.width))
        return usage_error("--width needs a number from 20 to 10000, not \"%s\"", value ? value : "");
    } else if (is_option(arg, "--caption")) {
      const char* value = option_value(argc, argv, i, "--caption");
      if (!value) return usage_error("%s needs a text (\"\" for none)", "--caption");
      options.caption = value;
    } else if (std::strcmp(arg, "--no-bonus") == 0) {
      options.bonus = false;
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

// Columns for the terminal preview: --width, else COLUMNS, else the width of
// the terminal on standard output (or on standard error when standard output
// is a pipe, as in "| less -R"); 0 (no limit) for a file.
unsigned terminal_columns(const view_options& options) {
  if (options.width) return options.width;
  unsigned columns = 0;
  const char* env = std::getenv("COLUMNS");
  if (env && parse_number(env, 20, WIDTH_MAX, columns)) return columns;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col) return size.ws_col < 20 ? 20 : size.ws_col;
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode) && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 &&
      size.ws_col)
    return size.ws_col < 20 ? 20 : size.ws_col;
  return 0;
}

// A full disk or /dev/full shows only when the buffered output is flushed:
// checked once at the end, as a failed write of a file.  Closing a duplicate
// of the descriptor reports what a network file system defers to the close,
// and leaves standard output open for a caller in the same process.
int finish_standard_output() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    int error = errno;
    std::fprintf(stderr, "landloom-view: cannot write standard output: %s\n", std::strerror(error ? error : EIO));
    return VIEW_CANNOT_OPEN;
  }
  int copy = dup(STDOUT_FILENO);
  if (copy >= 0 && close(copy) != 0) {
    std::fprintf(stderr, "landloom-view: cannot close standard output: %s\n", std::strerror(errno));
    return VIEW_CANNOT_CLOSE;
  }
  return VIEW_OK;
}

// A picture beyond PICTURE_MAX_PIXELS is refused before anything is drawn,
// with the largest scale that fits (only a grid far from any the generator
// makes, such as 9600 x 1 at the largest scales, comes near it).  Returns 0
// when the picture may be drawn.
int refuse_large_picture(const char* map_path, const view_map& map, const render_options& look) {
  const render_layout layout = layout_render(map, look);
  if (picture_pixels(layout) <= PICTURE_MAX_PIXELS) return 0;
  const unsigned fits = largest_fitting_scale(map, look);
  char advice[64] = "no scale makes it small enough";
  if (fits) std::snprintf(advice, sizeof advice, "--scale %u or less fits", fits);
  std::fprintf(stderr,
               "landloom-view: \"%s\": at scale %u the picture would be %lu x %lu pixels, more than the viewer's limit "
               "of %lu million pixels; %s\n",
               map_path, look.scale, static_cast<unsigned long>(layout.width), static_cast<unsigned long>(layout.height),
               static_cast<unsigned long>(PICTURE_MAX_PIXELS / 1000000), advice);
  return VIEW_INVALID_MAP;
}

}  // namespace

// Reads the map once, then writes the PNG, the terminal preview and the
// statistics, in that order, as asked.
int landloom_view_main(int argc, char** argv) {
  view_options options;
  int status = parse_options(argc, argv, options);
  if (status == -1) return finish_standard_output();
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
    read_result written;
    if (is_html_path(options.png)) {
      page_caption caption = page_caption_for(options.map, map);
      if (options.caption) caption.text = options.caption;
      written = write_file_atomically(html_page(map, stats, compute_map_facts(map), options.map, caption), options.png);
    } else {
      render_options look;
      look.scale = options.scale;
      look.bonus = options.bonus;
      look.debug = is_debug_map(options.map, map);
      look.caption = options.caption ? options.caption : caption_from_run_log(options.map, map, look.debug);
      if (int refused = refuse_large_picture(options.map, map, look)) return refused;
      written = write_png(render_map(map, look), options.png);
    }
    if (written.status != VIEW_OK) {
      std::fprintf(stderr, "landloom-view: %s\n", written.reason.c_str());
      return written.status;
    }
  }
  if (options.ascii)
    print_ascii(stdout, map, !options.no_colour && isatty(fileno(stdout)), terminal_columns(options));
  if (options.stats) {
    if (options.json)
      print_stats_json(stdout, options.map, stats);
    else
      print_stats_text(stdout, options.map, stats);
  }
  return finish_standard_output();
}

}  // namespace landloom
