// The PNG preview: every tile a diamond, the diamonds of odd rows half a tile
// further east, so that each tile touches its four adjacent tiles along an
// edge and its N, E, S and W neighbours at a corner, as in the game.  The
// picture wraps east-west like the map.  A legend follows below the map.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "viewer/viewer.h"

namespace landloom {

const rgb RIVER_COLOUR = {0, 190, 255};
const rgb BONUS_1_COLOUR = {255, 255, 0};
const rgb BONUS_2_COLOUR = {255, 128, 0};
const rgb DEAD_LANDS_COLOUR = {0, 0, 0};
const rgb SPECIAL_1_COLOUR = {170, 40, 240};
const rgb SPECIAL_2_COLOUR = {255, 105, 180};
const rgb SPECIAL_3_COLOUR = {0, 255, 150};
const rgb HUMAN_RING_COLOUR = {255, 255, 255};
const rgb COMPUTER_RING_COLOUR = {255, 0, 0};
const rgb BACKGROUND_COLOUR = {32, 32, 32};
const rgb HATCH_COLOUR = {60, 0, 60};

namespace {

constexpr rgb TERRAIN_COLOURS[TILE_CLASS_COUNT] = {
    {16, 40, 110},    // OCEAN, deep water
    {60, 120, 200},   // COAST, shallow water
    {90, 170, 60},    // GRASSLAND
    {235, 215, 140},  // DESERT
    {195, 190, 80},   // PRAIRIE
    {150, 165, 145},  // TUNDRA
    {255, 255, 255},  // GLACIER
    {70, 130, 110},   // TERRAIN_7
    {25, 95, 35},     // FOREST
    {165, 130, 80},   // HILLS
    {125, 110, 95},   // MOUNTAINS, grey-brown
    {255, 0, 255},    // UNASSIGNED, hatched
    {0, 0, 0},        // unknown tile word
};

constexpr rgb OUTLINE_COLOUR = {0, 0, 0};
constexpr rgb TEXT_COLOUR = {225, 225, 225};

// Links of a river tile towards its adjacent tiles, one bit per direction.
constexpr unsigned LINK_NE = 1, LINK_SE = 2, LINK_SW = 4, LINK_NW = 8;

struct direction {
  int sx, sy;  // sign of the half-tile column step and of the row step
  unsigned link;
};
// In neighbourhood order NE, SE, SW, NW.
constexpr direction ADJACENT[4] = {{+1, -1, LINK_NE}, {+1, +1, LINK_SE}, {-1, +1, LINK_SW}, {-1, -1, LINK_NW}};

int iabs(int v) { return v < 0 ? -v : v; }
int imax(int a, int b) { return a > b ? a : b; }

// Floor division for a positive divisor.
long floor_div(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The tile at double-x column X (any integer, wrapped) and row y, or
// nullptr off the northern or southern edge.
const TileWord* tile_at(const view_map& map, long X, long y) {
  if (y < 0 || y >= static_cast<long>(map.height)) return nullptr;
  long columns2 = 2 * static_cast<long>(map.width);
  X %= columns2;
  if (X < 0) X += columns2;
  long x = (X - (y % 2)) / 2;
  return &map.tiles[static_cast<std::size_t>(y) * map.width + static_cast<std::size_t>(x)];
}

// Which way each river tile's line runs: to every adjacent river tile, and
// from a tile beside water to the last adjacent water tile (its mouth).
std::vector<std::uint8_t> river_links(const view_map& map) {
  std::vector<std::uint8_t> links(map.tiles.size(), 0);
  for (std::uint32_t y = 0; y < map.height; ++y)
    for (std::uint32_t x = 0; x < map.width; ++x) {
      std::size_t loc = static_cast<std::size_t>(y) * map.width + x;
      if (!has_river(map.tiles[loc])) continue;
      long X = 2 * static_cast<long>(x) + y % 2;
      unsigned mouth = 0;
      for (const direction& d : ADJACENT) {
        const TileWord* n = tile_at(map, X + d.sx, static_cast<long>(y) + d.sy);
        if (!n) continue;
        if (has_river(*n)) links[loc] = static_cast<std::uint8_t>(links[loc] | d.link);
        tile_class c = tile_class_of(*n);
        if (c == tile_class::ocean || c == tile_class::coast) mouth = d.link;
      }
      if (tile_class_is_land(tile_class_of(map.tiles[loc]))) links[loc] = static_cast<std::uint8_t>(links[loc] | mouth);
    }
  return links;
}

// The colour of one pixel of a tile diamond.  (dx, dy) is the pixel centre
// relative to the tile centre in half pixels; the diamond has radius r half
// pixels (|dx| + |dy| <= r).  Layers from bottom to top: terrain, river,
// bonus resources, special resource.  Start rings are drawn over the tiles
// afterwards, larger than a tile (draw_start_ring).
rgb tile_pixel(TileWord word, int dx, int dy, int r, unsigned links) {
  tile_class c = tile_class_of(word);
  rgb colour = TERRAIN_COLOURS[static_cast<int>(c)];
  if (c == tile_class::unassigned) {
    int stripe = imax(2, r / 3);
    if (floor_div(dx - dy + 8 * r, stripe) % 2) colour = HATCH_COLOUR;
    return colour;
  }
  int width = imax(2, r / 3);
  if (has_river(word)) {
    if (iabs(dx) + iabs(dy) <= imax(width, r / 4)) colour = RIVER_COLOUR;
    for (const direction& d : ADJACENT)
      if ((links & d.link) && d.sx * dx + d.sy * dy >= 0 && iabs(d.sx * dy - d.sy * dx) <= width) colour = RIVER_COLOUR;
  }
  int dot = imax(2, r / 3);
  long dot2 = static_cast<long>(dot) * dot;
  auto in_dot = [&](int cx) { return static_cast<long>(dx - cx) * (dx - cx) + static_cast<long>(dy) * dy <= dot2; };
  if (has_bonus_1(word) && in_dot(-r / 2)) colour = BONUS_1_COLOUR;
  if (has_bonus_2(word) && in_dot(r / 2)) colour = BONUS_2_COLOUR;
  TileWord special = special_resource_of(word);
  if (special) {
    int half = imax(2, r / 3), edge = imax(1, r / 10);
    if (iabs(dx) <= half && iabs(dy) <= half) {
      rgb fill = special == DEAD_LANDS           ? DEAD_LANDS_COLOUR
                 : special == SPECIAL_RESOURCE_1 ? SPECIAL_1_COLOUR
                 : special == SPECIAL_RESOURCE_2 ? SPECIAL_2_COLOUR
                 : special == SPECIAL_RESOURCE_3 ? SPECIAL_3_COLOUR
                                                 : TERRAIN_COLOURS[static_cast<int>(tile_class::unknown)];
      bool border = iabs(dx) > half - edge || iabs(dy) > half - edge;
      colour = border ? OUTLINE_COLOUR : fill;
    }
  }
  return colour;
}

void put_pixel(rgb_image& image, std::uint32_t x, std::uint32_t y, rgb colour) {
  std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
  image.pixels[at] = colour.r;
  image.pixels[at + 1] = colour.g;
  image.pixels[at + 2] = colour.b;
}

// A ring around a start, with a black outline so that it shows on any
// terrain: white for the human player, red for a computer opponent.  On the
// map it reaches a little into the adjacent tiles but stops short of their
// markers.  The
// centre (cx, cy) and the outer radius are in half pixels; columns wrap at
// wrap_width pixels, rows are clipped to [top, bottom).
void draw_start_ring(rgb_image& image, long cx, long cy, long outer, bool human, std::uint32_t wrap_width,
                     std::uint32_t top, std::uint32_t bottom) {
  long band = imax(3, static_cast<int>(outer / 4)), edge = 2;
  long inner = outer - band;
  long reach = outer + edge;
  long low = outer + edge, high = inner - edge;
  for (long py = floor_div(cy - reach, 2); py <= floor_div(cy + reach, 2); ++py) {
    if (py < static_cast<long>(top) || py >= static_cast<long>(bottom)) continue;
    for (long px = floor_div(cx - reach, 2); px <= floor_div(cx + reach, 2); ++px) {
      long dx = 2 * px + 1 - cx, dy = 2 * py + 1 - cy, d2 = dx * dx + dy * dy;
      if (d2 > low * low || d2 < high * high) continue;
      long x = px % static_cast<long>(wrap_width);
      if (x < 0) x += wrap_width;
      bool in_band = d2 <= outer * outer && d2 >= inner * inner;
      put_pixel(image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(py),
                in_band ? (human ? HUMAN_RING_COLOUR : COMPUTER_RING_COLOUR) : OUTLINE_COLOUR);
    }
  }
}

// A 5 x 7 font for the legend: upper-case letters, digits, blank, '_' and '-'.
struct glyph {
  char ch;
  std::uint8_t rows[7];
};
constexpr glyph FONT[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
};

// Draws `text` with its top-left corner at (x, y), each font dot f x f pixels;
// characters without a glyph are left blank.  Clipped to the image.
void draw_text(rgb_image& image, std::uint32_t x, std::uint32_t y, const char* text, unsigned f) {
  for (; *text; ++text, x += 6 * f) {
    const glyph* g = nullptr;
    for (const glyph& candidate : FONT)
      if (candidate.ch == *text) g = &candidate;
    if (!g) continue;
    for (unsigned row = 0; row < 7; ++row)
      for (unsigned col = 0; col < 5; ++col) {
        if (!(g->rows[row] & (0x10 >> col))) continue;
        for (unsigned i = 0; i < f; ++i)
          for (unsigned j = 0; j < f; ++j) {
            std::uint32_t px = x + col * f + j, py = y + row * f + i;
            if (px < image.width && py < image.height) put_pixel(image, px, py, TEXT_COLOUR);
          }
      }
  }
}

struct legend_entry {
  const char* label;
  TileWord word;
  unsigned links;
};

constexpr legend_entry LEGEND[] = {
    {"OCEAN", OCEAN, 0},
    {"COAST", COAST, 0},
    {"GRASSLAND", GRASSLAND, 0},
    {"DESERT", DESERT, 0},
    {"PRAIRIE", PRAIRIE, 0},
    {"TUNDRA", TUNDRA, 0},
    {"GLACIER", GLACIER, 0},
    {"TERRAIN_7", TERRAIN_7, 0},
    {"FOREST", FOREST, 0},
    {"HILLS", HILLS, 0},
    {"MOUNTAINS", MOUNTAINS, 0},
    {"UNASSIGNED", UNASSIGNED, 0},
    {"RIVER", GRASSLAND | RIVER, LINK_NE | LINK_SW},
    {"BONUS 1", GRASSLAND | BONUS_RESOURCE_1, 0},
    {"BONUS 2", GRASSLAND | BONUS_RESOURCE_2, 0},
    {"DEAD LANDS", DESERT | DEAD_LANDS, 0},
    {"SPECIAL 1", DESERT | SPECIAL_RESOURCE_1, 0},
    {"SPECIAL 2", DESERT | SPECIAL_RESOURCE_2, 0},
    {"SPECIAL 3", DESERT | SPECIAL_RESOURCE_3, 0},
    {"HUMAN START", GRASSLAND | HUMAN_START, 0},
    {"COMPUTER START", GRASSLAND | COMPUTER_START, 0},
};
constexpr unsigned LEGEND_ENTRIES = sizeof LEGEND / sizeof LEGEND[0];
constexpr unsigned LEGEND_LABEL_CHARS = 14;

// Sizes of the legend for font dots of f pixels.
struct legend_layout {
  unsigned f, swatch, entry_width, entry_height, columns, rows;
  std::uint32_t height;
};

std::uint32_t legend_min_width(unsigned f) { return (12 + 4 + 6 * LEGEND_LABEL_CHARS + 8) * f; }

// Large letters only where three legend columns of them fit beside each
// other, so that the legend stays short below a small map.
unsigned legend_font_scale(std::uint32_t map_width) { return map_width >= 3 * legend_min_width(2) ? 2 : 1; }

legend_layout layout_legend(std::uint32_t image_width, unsigned f) {
  legend_layout l{};
  l.f = f;
  l.swatch = 12 * f;
  l.entry_width = legend_min_width(f);
  l.entry_height = l.swatch + 4 * f;
  l.columns = static_cast<unsigned>(image_width / l.entry_width);
  if (l.columns == 0) l.columns = 1;
  l.rows = (LEGEND_ENTRIES + l.columns - 1) / l.columns;
  l.height = l.rows * l.entry_height + 8 * f;
  return l;
}

void draw_legend(rgb_image& image, std::uint32_t top, const legend_layout& l) {
  for (unsigned i = 0; i < LEGEND_ENTRIES; ++i) {
    std::uint32_t x0 = 4 * l.f + (i % l.columns) * l.entry_width;
    std::uint32_t y0 = top + 4 * l.f + (i / l.columns) * l.entry_height;
    int r = static_cast<int>(l.swatch);
    for (unsigned py = 0; py < l.swatch; ++py)
      for (unsigned px = 0; px < l.swatch; ++px) {
        int dx = static_cast<int>(2 * px + 1) - r, dy = static_cast<int>(2 * py + 1) - r;
        if (iabs(dx) + iabs(dy) > r) continue;
        if (x0 + px < image.width && y0 + py < image.height)
          put_pixel(image, x0 + px, y0 + py, tile_pixel(LEGEND[i].word, dx, dy, r, LEGEND[i].links));
      }
    if (is_human_start(LEGEND[i].word) || is_computer_start(LEGEND[i].word))
      draw_start_ring(image, 2 * static_cast<long>(x0) + r, 2 * static_cast<long>(y0) + r, r - 2,
                      is_human_start(LEGEND[i].word), image.width, y0, y0 + l.swatch);
    draw_text(image, x0 + l.swatch + 4 * l.f, y0 + (l.swatch - 7 * l.f) / 2, LEGEND[i].label, l.f);
  }
}

// Error state shared with the libpng callbacks.
struct png_failure {
  char message[200];
};

void png_error_to_state(png_structp png, png_const_charp message) {
  auto* failure = static_cast<png_failure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump back into this function, so it holds
// no object with a destructor.
bool encode_png(std::FILE* file, const rgb_image* image, png_failure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, png_error_to_state, png_ignore_warning);
  if (!png) {
    std::snprintf(failure->message, sizeof failure->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(failure->message, sizeof failure->message, "out of memory");
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image->width, image->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image->height; ++y)
    png_write_row(png, image->pixels.data() + static_cast<std::size_t>(y) * image->width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

rgb terrain_colour(tile_class c) { return TERRAIN_COLOURS[static_cast<int>(c)]; }

rgb rgb_image::at(std::uint32_t x, std::uint32_t y) const {
  std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

// Rows are half a tile apart: the map part holds LY + 1 half tiles.
std::uint32_t map_part_height(const view_map& map, unsigned scale) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(map.height + 1) * scale + 1) / 2);
}

// The centre of the last tile of an odd row lies on the eastern edge, so it
// wraps to the first pixel column.
void tile_centre_pixel(const view_map& map, unsigned scale, std::uint32_t column, std::uint32_t row,
                       std::uint32_t& px, std::uint32_t& py) {
  std::uint32_t X = 2 * column + row % 2;
  px = ((X + 1) * scale / 2) % (map.width * scale);
  py = (row + 1) * scale / 2;
}

// Every pixel of the map part finds its tile: in half pixels the tile
// centres form a lattice of points (X * scale, y * scale) with X + y even, and
// the diamond around each is its L1 ball, which a 45-degree turn makes a
// square; so the nearest centre comes from two independent roundings.
rgb_image render_map(const view_map& map, unsigned scale) {
  std::vector<std::uint8_t> links = river_links(map);
  rgb_image image;
  std::uint32_t map_width = map.width * scale;
  unsigned f = legend_font_scale(map_width);
  image.width = map_width > legend_min_width(f) + 8 * f ? map_width : legend_min_width(f) + 8 * f;
  std::uint32_t map_height = map_part_height(map, scale);
  legend_layout legend = layout_legend(image.width, f);
  image.height = map_height + legend.height;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::uint32_t py = 0; py < image.height; ++py)
    for (std::uint32_t px = 0; px < image.width; ++px) put_pixel(image, px, py, BACKGROUND_COLOUR);
  const long n = static_cast<long>(scale);
  for (std::uint32_t py = 0; py < map_height; ++py)
    for (std::uint32_t px = 0; px < map_width; ++px) {
      long a = 2 * static_cast<long>(px) + 1 - n, b = 2 * static_cast<long>(py) + 1 - n;
      long k = floor_div(a + b + n, 2 * n), m = floor_div(a - b + n, 2 * n);
      long X = k + m, y = k - m;
      const TileWord* tile = tile_at(map, X, y);
      if (!tile) continue;
      std::size_t loc = static_cast<std::size_t>(tile - map.tiles.data());
      int dx = static_cast<int>(a - X * n), dy = static_cast<int>(b - y * n);
      put_pixel(image, px, py, tile_pixel(*tile, dx, dy, static_cast<int>(n), links[loc]));
    }
  for (std::uint32_t loc = 0; loc < map.tiles.size(); ++loc) {
    TileWord word = map.tiles[loc];
    if (!is_human_start(word) && !is_computer_start(word)) continue;
    std::uint32_t y = loc / map.width, X = 2 * (loc % map.width) + y % 2;
    draw_start_ring(image, static_cast<long>(X) * n + n, static_cast<long>(y) * n + n, 9 * n / 10,
                    is_human_start(word), map_width, 0, map_height);
  }
  draw_legend(image, map_height, legend);
  return image;
}

read_result write_png(const rgb_image& image, const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    int error = errno;
    return {VIEW_CANNOT_OPEN, std::string("cannot open \"") + path + "\": " + std::strerror(error)};
  }
  png_failure failure{};
  // Only a regular file is removed after a failure (never a device such as
  // /dev/full that was named as the output).
  struct stat status {};
  bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
  bool encoded = encode_png(file, &image, &failure);
  bool closed = std::fclose(file) == 0;
  if (!encoded) {
    if (regular) std::remove(path);
    return {VIEW_CANNOT_OPEN, std::string("cannot write \"") + path + "\": " + failure.message};
  }
  if (!closed) {
    if (regular) std::remove(path);
    return {VIEW_CANNOT_CLOSE, std::string("cannot close \"") + path + "\": disk full?"};
  }
  return {};
}

}  // namespace landloom
