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

#include "world/world.h"

namespace landloom {

// Exit statuses of landloom-view; the meanings follow the generator's table.
inline constexpr int VIEW_OK = 0;
inline constexpr int VIEW_USAGE = 11;           // bad command line, usage shown
inline constexpr int VIEW_NO_SUCH_FILE = 20;    // the map file does not exist
inline constexpr int VIEW_CANNOT_OPEN = 29;     // a file cannot be opened, read or written
inline constexpr int VIEW_CANNOT_CLOSE = 30;    // the PNG cannot be closed (disk full?)
inline constexpr int VIEW_INVALID_MAP = 44;     // the map file is malformed

// Map file layout: 8-byte magic, two reserved words, width, height, then one
// little-endian word per tile in location-code order.
inline constexpr std::size_t MAP_HEADER_BYTES = 24;
inline constexpr std::uint32_t MAP_MAX_TILES = 9600;
inline constexpr std::size_t MAP_MAX_BYTES = MAP_HEADER_BYTES + 4 * MAP_MAX_TILES;
// Bits 27-30 are set in every word of a map file and carry no meaning.
inline constexpr TileWord MAP_FILE_BITS = 0x78000000;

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
// an edge step, the shorter way across the east-west wrap.
std::uint16_t view_distance(std::uint32_t width, std::uint32_t a, std::uint32_t b);

// The nominal map size (35 ... 230) of a grid the generator produces, 0 for
// any other width and height.
unsigned nominal_map_size(std::uint32_t width, std::uint32_t height);

// --- statistics -----------------------------------------------------------

struct start_info {
  std::uint32_t loc = 0;
  std::uint32_t column = 0, row = 0;
  bool human = false, computer = false;
  bool has_nearest = false;          // false when it is the only start
  std::uint16_t nearest_distance = 0;  // to the nearest other start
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
// Share of `count` in `total` in hundredths of a percent, rounded (0 for total 0).
std::uint32_t share_hundredths(std::uint32_t count, std::uint32_t total);
void print_stats_text(std::FILE* out, const char* path, const map_stats& stats);
void print_stats_json(std::FILE* out, const char* path, const map_stats& stats);

// --- terminal preview -----------------------------------------------------

// One character per tile, odd rows shifted half a tile east, then a legend
// line.  `colour` adds ANSI colours.
void print_ascii(std::FILE* out, const view_map& map, bool colour);
// The character that stands for a tile word in the terminal preview.
char ascii_char_of(TileWord word);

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

// The colours of the preview, shared with the tests.
rgb terrain_colour(tile_class c);
extern const rgb RIVER_COLOUR, BONUS_1_COLOUR, BONUS_2_COLOUR, DEAD_LANDS_COLOUR, SPECIAL_1_COLOUR,
    SPECIAL_2_COLOUR, SPECIAL_3_COLOUR, HUMAN_RING_COLOUR, COMPUTER_RING_COLOUR, BACKGROUND_COLOUR,
    HATCH_COLOUR;

// Draws the map (tiles as diamonds `scale` pixels across, odd rows half a
// tile east, wrapping east-west) with a legend below it.
rgb_image render_map(const view_map& map, unsigned scale);
// The pixel at the centre of tile (column, row) in render_map's image.
void tile_centre_pixel(const view_map& map, unsigned scale, std::uint32_t column, std::uint32_t row,
                       std::uint32_t& px, std::uint32_t& py);
// Height in pixels of the map part of the image (the legend follows).
std::uint32_t map_part_height(const view_map& map, unsigned scale);

// Writes an 8-bit RGB PNG; on failure returns VIEW_CANNOT_OPEN or
// VIEW_CANNOT_CLOSE with the reason.
read_result write_png(const rgb_image& image, const char* path);

// --- command line ---------------------------------------------------------

// The whole program: parses the command line, reads the map, writes what was
// asked for, and returns the exit status.
int landloom_view_main(int argc, char** argv);

}  // namespace landloom
