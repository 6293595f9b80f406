// landloom-view: reads a map file (the normal map or the debug map) and shows
// it as a PNG preview, as text in the terminal, or as statistics.
//
// The viewer keeps its own copy of the grid it reads, so it can read any number
// of files in one process and is safe on whatever bytes a file holds; only the
// interactive page (html_page.h) loads a copy into the generator's world grid,
// to run the generator's yield model and rating where they are sound.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "world/map_format.h"
#include "world/world.h"

namespace landloom {

// Exit statuses of landloom-view; the meanings follow the generator's table.
inline constexpr int VIEW_OK = 0;
inline constexpr int VIEW_USAGE = 11;           // bad command line, usage shown
inline constexpr int VIEW_NO_SUCH_FILE = 20;    // the map file does not exist
inline constexpr int VIEW_CANNOT_OPEN = 29;     // a file cannot be opened, read or written
inline constexpr int VIEW_CANNOT_CLOSE = 30;    // the PNG cannot be closed (disk full?)
inline constexpr int VIEW_INVALID_MAP = 44;     // the map file is malformed

// A grid read from a map file.  Tile words are kept as written (file bits
// included); classify them with tile_class_of.
struct view_map {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<TileWord> tiles;  // width * height words, location-code order
};

// Outcome of reading a map file: status VIEW_OK, or a failure status with a
// one-line reason (no file name, no newline).
struct read_result {
  int status = VIEW_OK;
  std::string reason;
};

// Checks the bytes of a whole map file and, when they are sound, fills `map`.
// `size` may exceed MAP_MAX_BYTES (a file longer than any map is refused).
read_result parse_map_bytes(const unsigned char* bytes, std::size_t size, view_map& map);

// Reads and checks the map file at `path` (never more than MAP_MAX_BYTES + 1
// bytes of it).
read_result read_map_file(const char* path, view_map& map);

// What a tile word shows: one of the eleven terrain codes, an unassigned tile
// of a debug map, or a word no map file holds (reserved terrain codes).
enum class tile_class : std::uint8_t {
  ocean, coast, grassland, desert, prairie, tundra, glacier, terrain_7, forest, hills, mountains,
  unassigned, unknown,
};
inline constexpr int TILE_CLASS_COUNT = 13;

tile_class tile_class_of(TileWord word);
// The terrain name as the tile word names it ("OCEAN", ..., "UNASSIGNED", "unknown").
const char* tile_class_name(tile_class c);
// A plain tile word of the class (no flags; code 8 for unknown).
TileWord tile_class_word(tile_class c);
// True for the land terrains (codes 2-11).
bool tile_class_is_land(tile_class c);

// The flags of a tile word that the viewer shows.  An unassigned tile has
// every bit of its word set, so it carries none of them.
bool has_river(TileWord word);
bool has_bonus_1(TileWord word);
bool has_bonus_2(TileWord word);
bool is_human_start(TileWord word);
bool is_computer_start(TileWord word);
// The special-resource field (bits 24-26) of the word, 0 when none.
TileWord special_resource_of(TileWord word);

// Distance between two tiles of a grid `width` columns wide, in hundredths of
// an edge step, the shorter way across the east-west wrap.  32 bits: a tall
// grid the viewer reads (1 x 9600) has distances far beyond 16 bits.
std::uint32_t view_distance(std::uint32_t width, std::uint32_t a, std::uint32_t b);

// The nominal map size (35 ... 230) of a grid the generator produces, 0 for
// any other width and height.
unsigned nominal_map_size(std::uint32_t width, std::uint32_t height);

// --- names ------------------------------------------------------------------

// What a map holds beside its terrains.  The PNG legend, the page, the
// terminal legend and the statistics all name them by feature_name, and the
// terrains by tile_class_name.
enum class map_feature : std::uint8_t {
  river, bonus_1, bonus_2, dead_lands, special_1, special_2, special_3, special_other, human_start, computer_start,
};
// "RIVER", "BONUS_RESOURCE_1", ..., "other special", "human start", "computer start".
const char* feature_name(map_feature f);

// --- statistics -----------------------------------------------------------

struct start_info {
  std::uint32_t loc = 0;
  std::uint32_t column = 0, row = 0;
  bool human = false, computer = false;
  bool has_nearest = false;          // false when it is the only start
  std::uint32_t nearest_distance = 0;  // to the nearest other start
  std::string marker;                // its label on the PNG: "H", or "1", "2", ... for the computers
};

struct map_stats {
  std::uint32_t width = 0, height = 0, tiles = 0;
  unsigned map_size = 0;
  std::uint32_t terrain[TILE_CLASS_COUNT] = {};
  std::uint32_t land = 0;
  std::uint32_t river = 0;
  std::uint32_t bonus_1 = 0, bonus_2 = 0;
  std::uint32_t dead_lands = 0, special_1 = 0, special_2 = 0, special_3 = 0, special_other = 0;
  std::vector<start_info> starts;  // ascending location code
};

map_stats compute_stats(const view_map& map);
// The start on the tile at `loc` of a map whose word there holds one.
start_info start_info_at(const view_map& map, std::uint32_t loc);
// Each start's distance to the nearest other start (has_nearest false for
// a lone one), on a map `width` tiles wide.
void set_nearest_starts(std::uint32_t width, std::vector<start_info>& starts);
// Share of `count` in `total` in hundredths of a percent, rounded (0 for total 0).
std::uint32_t share_hundredths(std::uint32_t count, std::uint32_t total);
void print_stats_text(std::FILE* out, const char* path, const map_stats& stats);
// One JSON object.  A file name that is not valid UTF-8 is given in "file"
// with each invalid byte replaced by U+FFFD, and exactly in "file_bytes"
// (its bytes as hexadecimal digits), a key present only for such names.
void print_stats_json(std::FILE* out, const char* path, const map_stats& stats);
// The label of every start in ascending location code: "H" for the human
// player, "1", "2", ... for the computer players in that order.
std::vector<std::string> start_markers(const view_map& map);

// --- terminal preview -----------------------------------------------------

// Prints the map to fit `columns` terminal columns (0: no limit): one
// character and a blank per tile, odd rows one column east, when that fits;
// otherwise one character per block of k columns by 2k rows of tiles, the
// smallest whole k that fits.  A line states the scale, then the legend of
// what the map holds, wrapped to the width.  `colour` adds ANSI colours.
void print_ascii(std::FILE* out, const view_map& map, bool colour, unsigned columns = 0);
// The tiles per character (k above) print_ascii uses for `columns`: 0 for
// the full size with blanks, else k.
unsigned ascii_shrink(const view_map& map, unsigned columns);
// What stands for a tile word in the terminal preview: one character, or a
// start's two-digit number.  `marker` is the start's label (start_markers).
std::string ascii_mark(TileWord word, const std::string& marker);

// --- PNG preview ------------------------------------------------------------

struct rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const rgb&) const = default;
};

struct rgb_image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3, rows top to bottom
  rgb at(std::uint32_t x, std::uint32_t y) const;
};

inline constexpr unsigned SCALE_MIN = 4;
inline constexpr unsigned SCALE_MAX = 32;
inline constexpr unsigned SCALE_DEFAULT = 12;

// The colours of the preview, shared with the tests and the HTML page.
rgb terrain_colour(tile_class c);
// HUMAN_RING_COLOUR and COMPUTER_RING_COLOUR fill the start markers (a
// yellow and a blue disc, a pair colour-blind viewers tell apart), with
// MARKER_TEXT colours for their labels and a MARKER_OUTLINE ring round them.
extern const rgb RIVER_COLOUR, BONUS_1_COLOUR, BONUS_2_COLOUR, DEAD_LANDS_COLOUR, SPECIAL_1_COLOUR,
    SPECIAL_2_COLOUR, SPECIAL_3_COLOUR, HUMAN_RING_COLOUR, COMPUTER_RING_COLOUR, BACKGROUND_COLOUR,
    HATCH_COLOUR, MARKER_OUTLINE_COLOUR, HUMAN_TEXT_COLOUR, COMPUTER_TEXT_COLOUR, TEXT_COLOUR,
    CAPTION_BACKGROUND_COLOUR, DEBUG_CAPTION_COLOUR;

// What render_map draws.  An empty caption and a map that is no debug map
// leave out the caption band.
struct render_options {
  unsigned scale = SCALE_DEFAULT;
  bool bonus = true;     // marks for the two bonus resources (drawn from scale 8)
  std::string caption;   // UTF-8, wrapped to the image width at blanks (not at no-break spaces)
  bool legend = true;
  bool debug = false;    // a debug map: "DEBUG MAP — not playable" and a watermark
};

// Where render_map puts things, in pixels.
struct render_layout {
  std::uint32_t width = 0, height = 0;
  std::uint32_t map_left = 0, map_top = 0;   // the map part, centred when the image is wider
  std::uint32_t map_width = 0, map_height = 0;
  std::uint32_t legend_top = 0;
  unsigned dot = 2;                          // font dot of the caption and the legend
  bool debug = false;                        // options.debug, or the map holds UNASSIGNED tiles
  std::vector<std::string> caption_lines;
};
render_layout layout_render(const view_map& map, const render_options& options);

// Draws the map (tiles as diamonds `scale` pixels across, odd rows half a
// tile east, wrapping east-west) under a caption band and above a legend of
// what the map holds, with numbered start markers.
rgb_image render_map(const view_map& map, const render_options& options);
// The same with the default options at `scale`.
rgb_image render_map(const view_map& map, unsigned scale);
// The most pixels a picture may have: render_map needs about three bytes a
// pixel and nothing larger than the picture, so this bounds its memory (the
// largest grid at the largest scale with a long caption comes to about 81
// million; the generator's own maps stay under 7 million).
inline constexpr std::uint64_t PICTURE_MAX_PIXELS = 64'000'000;
std::uint64_t picture_pixels(const render_layout& layout);
// The largest scale from options.scale down to SCALE_MIN whose picture stays
// within PICTURE_MAX_PIXELS; 0 when none does.
unsigned largest_fitting_scale(const view_map& map, render_options options);
// The legend's entries as "Label count", in its order: only what the map holds.
std::vector<std::string> legend_texts(const view_map& map, const render_options& options);
// The pixel at the centre of tile (column, row) relative to the top-left of
// the map part (add layout_render's map_left and map_top).
void tile_centre_pixel(const view_map& map, unsigned scale, std::uint32_t column, std::uint32_t row,
                       std::uint32_t& px, std::uint32_t& py);
// Height in pixels of the map part of the image.
std::uint32_t map_part_height(const view_map& map, unsigned scale);

// The viewer's built-in font: 5 x 7 dots (and descenders) in a 6-dot advance, printable ASCII
// plus "×", "—", "·" and the no-break space; other characters (and bytes that are not UTF-8) are
// drawn as "?".  Draws text (dots `dot` pixels square) with its top-left at
// (x, y), clipped to the image.
void draw_text(rgb_image& image, std::uint32_t x, std::uint32_t y, const char* text, unsigned dot, rgb colour);
std::uint32_t text_width(const char* text, unsigned dot);
inline constexpr unsigned FONT_HEIGHT = 9;  // dots, 7 above the baseline and 2 for descenders

// Writes one of the viewer's or the picker's files, whose whole contents are
// `bytes` (so nothing can fail half-way for want of memory), so that nobody
// can redirect it and nothing is left behind (output_file.cpp tells how).
// The file goes to a temporary file beside `path` placed only when complete,
// so that a failed write keeps the previous file; a replaced file keeps its
// mode (and, for root, its owner).  A symbolic link at `path` is followed only
// when it belongs to the user or root (a dangling one is replaced); a device
// or FIFO is written in place and never removed (a FIFO without a reader is
// refused at once); when no temporary file can be made beside an existing
// regular file (a read-only directory), that file is rewritten in place once
// it is seen to be the file examined, with no other name.  A signal that ends
// the program meanwhile leaves no temporary file.  Failures: VIEW_CANNOT_OPEN
// or VIEW_CANNOT_CLOSE with the reason.
read_result write_output_file(const char* path, const std::string& bytes);
// Tests: false makes the writer use a named temporary file, as on a file
// system without unnamed files.
void output_files_use_unnamed_files_for_test(bool use);

// Writes an 8-bit RGB PNG as write_output_file writes every file.
read_result write_png(const rgb_image& image, const char* path);

// --- caption ----------------------------------------------------------------

// "Mountains · 60 × 70 · map size 100 · seed 1234" from the map's own run
// log beside it ("pick-7.log" for "pick-7.tavu map", as landloom-pick keeps
// them), else the run log "landloom.log" in the map's directory: the last
// run that wrote a map (for a debug map: the last run that did not) and
// whose map size matches the grid.
// Without such a run: the grid and map size, and that the log is missing.
std::string caption_from_run_log(const char* map_path, const view_map& map, bool debug);
// The caption of one run, from its lines of the run log (its part after the
// separator line); false when they name no map type or seed.
bool caption_of_run(const std::string& run_lines, const view_map& map, std::string& caption);
// True for a debug map: named "debug.tavu map" or holding an UNASSIGNED tile.
bool is_debug_map(const char* map_path, const view_map& map);

// --- command line ---------------------------------------------------------

// The whole program: parses the command line, reads the map, writes what was
// asked for, and returns the exit status.
int landloom_view_main(int argc, char** argv);

}  // namespace landloom
