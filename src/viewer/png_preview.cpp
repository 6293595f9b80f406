// The PNG preview: every tile a diamond, the diamonds of odd rows half a tile
// further east, so that each tile touches its four adjacent tiles along an
// edge and its N, E, S and W neighbours at a corner, as in the game.  The
// picture wraps east-west like the map.  A caption band above says what the
// map is, numbered markers show the starts, and a legend below lists what the
// map holds with its tile counts.
#include <algorithm>
#include <cstdio>
#include <string>

#include "viewer/viewer.h"

namespace landloom {

const rgb RIVER_COLOUR = {0, 200, 255};
const rgb BONUS_1_COLOUR = {255, 236, 90};
const rgb BONUS_2_COLOUR = {255, 150, 40};
const rgb DEAD_LANDS_COLOUR = {0, 0, 0};
const rgb SPECIAL_1_COLOUR = {170, 40, 240};
const rgb SPECIAL_2_COLOUR = {255, 105, 180};
const rgb SPECIAL_3_COLOUR = {0, 255, 150};
const rgb HUMAN_RING_COLOUR = {255, 194, 10};
const rgb COMPUTER_RING_COLOUR = {0, 114, 204};
const rgb MARKER_OUTLINE_COLOUR = {0, 0, 0};
const rgb HUMAN_TEXT_COLOUR = {48, 24, 0};
const rgb COMPUTER_TEXT_COLOUR = {255, 255, 255};
const rgb BACKGROUND_COLOUR = {32, 32, 32};
const rgb HATCH_COLOUR = {60, 0, 60};
const rgb TEXT_COLOUR = {230, 230, 230};
const rgb CAPTION_BACKGROUND_COLOUR = {16, 16, 16};
const rgb DEBUG_CAPTION_COLOUR = {255, 176, 0};

namespace {

// Chosen so that every two land terrains stay apart in lightness or hue for
// normal vision and for red-green colour blindness alike; hills (light ochre)
// and mountains (dark grey-mauve, with light peaks from scale 8) the most.
constexpr rgb TERRAIN_COLOURS[TILE_CLASS_COUNT] = {
    {18, 40, 130},    // OCEAN, deep water
    {62, 124, 212},   // COAST, shallow water
    {84, 160, 48},    // GRASSLAND
    {232, 222, 160},  // DESERT
    {200, 208, 80},   // PRAIRIE
    {150, 172, 190},  // TUNDRA, blue-grey
    {252, 252, 255},  // GLACIER
    {56, 146, 134},   // TERRAIN_7, teal
    {24, 82, 32},     // FOREST
    {214, 160, 96},   // HILLS, ochre
    {112, 84, 96},    // MOUNTAINS, dark grey-mauve
    {255, 0, 255},    // UNASSIGNED, hatched
    {0, 0, 0},        // unknown tile word
};

constexpr rgb OUTLINE_COLOUR = {0, 0, 0};
constexpr rgb HALO_COLOUR = {255, 255, 255};
constexpr rgb MOUNTAIN_PEAK_COLOUR = {206, 194, 200};
constexpr rgb HILL_RIDGE_COLOUR = {166, 114, 58};
// Textures need room: below this scale a tile shows its colour only.
constexpr int TEXTURE_MIN_SCALE = 8;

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
// pixels (|dx| + |dy| <= r).  Layers from bottom to top: terrain with its
// texture, river, bonus resources, special resource.  Start markers are drawn
// over the tiles afterwards, larger than a tile (draw_start_marker).
rgb tile_pixel(TileWord word, int dx, int dy, int r, unsigned links, bool bonus) {
  tile_class c = tile_class_of(word);
  rgb colour = TERRAIN_COLOURS[static_cast<int>(c)];
  if (c == tile_class::unassigned) {
    int stripe = imax(2, r / 3);
    if (floor_div(dx - dy + 8 * r, stripe) % 2) colour = HATCH_COLOUR;
    return colour;
  }
  if (r >= TEXTURE_MIN_SCALE) {
    int line = imax(2, r / 7);
    if (c == tile_class::mountains) {
      // A peak: two flanks rising to an apex above the centre.
      int apex = -r / 3;
      if (iabs(dx) <= r / 2 && iabs(dy - apex - iabs(dx) * 6 / 5) <= line) colour = MOUNTAIN_PEAK_COLOUR;
    } else if (c == tile_class::hills) {
      // A low dome.
      long cy = r / 5, radius = r / 3;
      long d2 = static_cast<long>(dx) * dx + (dy - cy) * (dy - cy);
      if (dy <= cy && d2 <= (radius + line) * (radius + line) && d2 >= (radius - line) * (radius - line))
        colour = HILL_RIDGE_COLOUR;
    }
  }
  int width = imax(2, r / 3);
  if (has_river(word)) {
    if (iabs(dx) + iabs(dy) <= imax(width, r / 4)) colour = RIVER_COLOUR;
    for (const direction& d : ADJACENT)
      if ((links & d.link) && d.sx * dx + d.sy * dy >= 0 && iabs(d.sx * dy - d.sy * dx) <= width) colour = RIVER_COLOUR;
  }
  if (bonus) {
    // Small round marks in the western and eastern corners, with a dark rim
    // from scale 8, so that they read as marks and not as speckle.
    int dot = imax(2, r / 6), rim = r >= TEXTURE_MIN_SCALE ? 2 : 0;
    auto mark = [&](int cx, rgb fill) {
      long d2 = static_cast<long>(dx - cx) * (dx - cx) + static_cast<long>(dy) * dy;
      if (d2 <= static_cast<long>(dot + rim) * (dot + rim)) colour = d2 <= static_cast<long>(dot) * dot ? fill : OUTLINE_COLOUR;
    };
    if (has_bonus_1(word)) mark(-2 * r / 3, BONUS_1_COLOUR);
    if (has_bonus_2(word)) mark(2 * r / 3, BONUS_2_COLOUR);
  }
  TileWord special = special_resource_of(word);
  if (special) {
    // The largest square inside the diamond: special resources are few and
    // matter, so they stand out more than the bonus marks.
    int half = imax(2, r / 2), edge = imax(2, r / 8);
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

void fill_rect(rgb_image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, rgb colour) {
  for (std::uint32_t y = y0; y < y1 && y < image.height; ++y)
    for (std::uint32_t x = x0; x < x1 && x < image.width; ++x) put_pixel(image, x, y, colour);
}

// A part of the image that wraps east-west: `width` pixel columns from
// `left`, rows `top` to `bottom`.
struct wrap_area {
  std::uint32_t left, width, top, bottom;
};

// Puts a pixel given in the area's own columns (any integer, wrapped).
void put_wrapped(rgb_image& image, const wrap_area& area, long x, long y, rgb colour) {
  if (y < static_cast<long>(area.top) || y >= static_cast<long>(area.bottom)) return;
  x %= static_cast<long>(area.width);
  if (x < 0) x += area.width;
  put_pixel(image, area.left + static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), colour);
}

// Diameter in pixels of a start marker: at least 18, so that it reads at
// every scale, and one and a half tiles at large scales.
long marker_diameter(unsigned scale) { return imax(18, static_cast<int>(scale * 3 / 2)); }

// A part of the image a marker may cover: pixel columns left to right and
// rows top to bottom (ends excluded).
struct clip_area {
  long left, right, top, bottom;
};

void put_clipped(rgb_image& image, const clip_area& area, long x, long y, rgb colour) {
  if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return;
  put_pixel(image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), colour);
}

// A start marker `diameter` pixels across (so its radius is `diameter` half
// pixels): a disc (yellow for the human player, blue for a computer player)
// with its label, a black outline that shows on light terrain and
// glacier, and a thin white halo that shows on dark terrain and water.  The
// centre (cx, cy) is in half pixels of the image.
constexpr long MARKER_OUTLINE_HALF = 4, MARKER_HALO_HALF = 2;
void draw_start_marker(rgb_image& image, const clip_area& area, long cx, long cy, long diameter, bool human,
                       const char* label) {
  long radius = diameter, outline = MARKER_OUTLINE_HALF, halo = MARKER_HALO_HALF;  // half pixels
  long reach = radius + halo;
  for (long py = floor_div(cy - reach, 2); py <= floor_div(cy + reach, 2); ++py)
    for (long px = floor_div(cx - reach, 2); px <= floor_div(cx + reach, 2); ++px) {
      long dx = 2 * px + 1 - cx, dy = 2 * py + 1 - cy, d2 = dx * dx + dy * dy;
      if (d2 > reach * reach) continue;
      rgb colour = d2 > radius * radius                       ? HALO_COLOUR
                   : d2 > (radius - outline) * (radius - outline) ? MARKER_OUTLINE_COLOUR
                   : human                                        ? HUMAN_RING_COLOUR
                                                                  : COMPUTER_RING_COLOUR;
      put_clipped(image, area, px, py, colour);
    }
  // The label, drawn on its own and then copied in, clipped like the disc.
  unsigned dot = diameter >= 30 ? 2 : 1;
  rgb_image text;
  text.width = text_width(label, dot);
  text.height = FONT_HEIGHT * dot;
  if (text.width == 0) return;
  const rgb unset = human ? HUMAN_RING_COLOUR : COMPUTER_RING_COLOUR;
  const rgb ink = human ? HUMAN_TEXT_COLOUR : COMPUTER_TEXT_COLOUR;
  text.pixels.resize(static_cast<std::size_t>(text.width) * text.height * 3);
  fill_rect(text, 0, 0, text.width, text.height, unset);
  draw_text(text, 0, 0, label, dot, ink);
  // Centred on the height of capitals and digits.
  long left = floor_div(cx - static_cast<long>(text.width), 2), top = floor_div(cy - 7 * static_cast<long>(dot), 2);
  for (std::uint32_t y = 0; y < text.height; ++y)
    for (std::uint32_t x = 0; x < text.width; ++x)
      if (text.at(x, y) == ink) put_clipped(image, area, left + x, top + y, ink);
}

// Where a start's marker is drawn, as centres in half pixels of the map
// part's columns (`map_half` of them): at its tile, and once more a map's
// width away when it reaches over the eastern or western edge, so that it
// shows whole on both sides of the seam, as the map wraps.
std::vector<long> marker_centres(long cx, long diameter, long map_half) {
  const long reach = diameter + MARKER_HALO_HALF;
  std::vector<long> centres = {cx};
  if (cx + reach > map_half) centres.push_back(cx - map_half);
  if (cx - reach < 0) centres.push_back(cx + map_half);
  return centres;
}

// The centre of the start at `loc` in half pixels of the map part.
void start_centre(const view_map& map, unsigned scale, std::uint32_t loc, long& cx, long& cy) {
  const long n = static_cast<long>(scale);
  std::uint32_t y = loc / map.width, X = 2 * (loc % map.width) + y % 2;
  cx = static_cast<long>(X) * n + n;
  cy = static_cast<long>(y) * n + n;
}

// The pixels the markers reach beyond the map part's eastern or western
// edge: the room the image keeps on both sides of the map.
std::uint32_t seam_margin(const view_map& map, unsigned scale) {
  const long diameter = marker_diameter(scale), reach = diameter + MARKER_HALO_HALF;
  const long map_half = 2 * static_cast<long>(map.width) * static_cast<long>(scale);
  long margin = 0;
  for (std::uint32_t loc = 0; loc < map.tiles.size(); ++loc) {
    if (!is_human_start(map.tiles[loc]) && !is_computer_start(map.tiles[loc])) continue;
    long cx = 0, cy = 0;
    start_centre(map, scale, loc, cx, cy);
    for (long c : marker_centres(cx, diameter, map_half))
      margin = std::max({margin, (reach - c + 1) / 2, (c + reach - map_half + 1) / 2});
  }
  return static_cast<std::uint32_t>(margin);
}

// --- legend ------------------------------------------------------------------

// Bonus marks need room: on tiles under 8 pixels they would read as speckle,
// so they are left out there (and from the legend).
bool bonus_marks(const render_options& options) { return options.bonus && options.scale >= TEXTURE_MIN_SCALE; }

struct legend_entry {
  std::string label;
  TileWord word;      // what the swatch shows
  unsigned links;     // river links of the swatch
  std::uint32_t count;
  int marker;         // 0 none, 1 human, 2 computer
};

// Only what the map holds: its terrains in code order, then rivers, bonus
// resources (unless hidden), special resources and the starts.
std::vector<legend_entry> legend_entries(const view_map& map, const render_options& options) {
  std::uint32_t terrain[TILE_CLASS_COUNT] = {};
  std::uint32_t river = 0, bonus_1 = 0, bonus_2 = 0, dead = 0, s1 = 0, s2 = 0, s3 = 0, human = 0, computer = 0;
  for (TileWord word : map.tiles) {
    ++terrain[static_cast<int>(tile_class_of(word))];
    river += has_river(word);
    bonus_1 += has_bonus_1(word);
    bonus_2 += has_bonus_2(word);
    TileWord special = special_resource_of(word);
    dead += special == DEAD_LANDS;
    s1 += special == SPECIAL_RESOURCE_1;
    s2 += special == SPECIAL_RESOURCE_2;
    s3 += special == SPECIAL_RESOURCE_3;
    human += is_human_start(word);
    computer += is_computer_start(word) && !is_human_start(word);
  }
  std::vector<legend_entry> entries;
  for (int i = 0; i < TILE_CLASS_COUNT; ++i)
    if (terrain[i])
      entries.push_back({tile_class_name(static_cast<tile_class>(i)), tile_class_word(static_cast<tile_class>(i)), 0,
                         terrain[i], 0});
  auto add = [&](map_feature f, TileWord word, unsigned links, std::uint32_t count, int marker) {
    if (count) entries.push_back({feature_name(f), word, links, count, marker});
  };
  add(map_feature::river, GRASSLAND | RIVER, LINK_NE | LINK_SW, river, 0);
  if (bonus_marks(options)) {
    add(map_feature::bonus_1, GRASSLAND | BONUS_RESOURCE_1, 0, bonus_1, 0);
    add(map_feature::bonus_2, GRASSLAND | BONUS_RESOURCE_2, 0, bonus_2, 0);
  }
  add(map_feature::dead_lands, DESERT | DEAD_LANDS, 0, dead, 0);
  add(map_feature::special_1, DESERT | SPECIAL_RESOURCE_1, 0, s1, 0);
  add(map_feature::special_2, DESERT | SPECIAL_RESOURCE_2, 0, s2, 0);
  add(map_feature::special_3, DESERT | SPECIAL_RESOURCE_3, 0, s3, 0);
  add(map_feature::human_start, GRASSLAND, 0, human, 1);
  add(map_feature::computer_start, GRASSLAND, 0, computer, 2);
  return entries;
}

// Sizes of the legend for font dots of `dot` pixels.
struct legend_layout {
  unsigned swatch, entry_width, entry_height, columns, rows, label_width, count_width;
  std::uint32_t height;
};

legend_layout measure_legend(const std::vector<legend_entry>& entries, unsigned dot) {
  legend_layout l{};
  l.swatch = 9 * dot;
  l.entry_height = l.swatch + 3 * dot;
  for (const legend_entry& e : entries) {
    l.label_width = std::max(l.label_width, text_width(e.label.c_str(), dot));
    l.count_width = std::max(l.count_width, text_width(std::to_string(e.count).c_str(), dot));
  }
  l.entry_width = l.swatch + 4 * dot + l.label_width + 8 * dot + l.count_width + 10 * dot;
  return l;
}

void fit_legend(legend_layout& l, std::size_t entries, std::uint32_t image_width, unsigned dot) {
  std::uint32_t inner = image_width > 8 * dot ? image_width - 8 * dot : 1;
  l.columns = std::max(1u, static_cast<unsigned>(inner / l.entry_width));
  l.rows = static_cast<unsigned>((entries + l.columns - 1) / l.columns);
  l.columns = l.rows ? static_cast<unsigned>((entries + l.rows - 1) / l.rows) : 0;
  l.height = entries ? l.rows * l.entry_height + 6 * dot : 0;
}

// Column by column, so that the list reads down like the statistics.
void draw_legend(rgb_image& image, std::uint32_t top, const std::vector<legend_entry>& entries,
                 const legend_layout& l, unsigned dot) {
  std::uint32_t used = l.columns * l.entry_width;
  std::uint32_t left = image.width > used ? (image.width - used) / 2 + 5 * dot : 4 * dot;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const legend_entry& e = entries[i];
    std::uint32_t x0 = left + static_cast<std::uint32_t>(i / l.rows) * l.entry_width;
    std::uint32_t y0 = top + 3 * dot + static_cast<std::uint32_t>(i % l.rows) * l.entry_height;
    int r = static_cast<int>(l.swatch);
    wrap_area swatch{x0, l.swatch, y0, y0 + l.swatch};
    if (e.marker) {
      draw_start_marker(image,
                        {static_cast<long>(x0) - 4, static_cast<long>(x0 + l.swatch) + 4, static_cast<long>(y0) - 4,
                         static_cast<long>(y0 + l.swatch) + 4},
                        2 * static_cast<long>(x0) + r,
                        2 * static_cast<long>(y0) + r, l.swatch - 2, e.marker == 1, e.marker == 1 ? "H" : "1");
    } else {
      for (unsigned py = 0; py < l.swatch; ++py)
        for (unsigned px = 0; px < l.swatch; ++px) {
          int dx = static_cast<int>(2 * px + 1) - r, dy = static_cast<int>(2 * py + 1) - r;
          if (iabs(dx) + iabs(dy) > r) continue;
          put_wrapped(image, swatch, px, y0 + py, tile_pixel(e.word, dx, dy, r, e.links, true));
        }
    }
    std::uint32_t text_y = y0 + (l.swatch - 7 * dot) / 2;
    std::uint32_t label_x = x0 + l.swatch + 4 * dot;
    draw_text(image, label_x, text_y, e.label.c_str(), dot, TEXT_COLOUR);
    std::string count = std::to_string(e.count);
    std::uint32_t count_right = label_x + l.label_width + 8 * dot + l.count_width;
    draw_text(image, count_right - text_width(count.c_str(), dot), text_y, count.c_str(), dot, TEXT_COLOUR);
  }
}

// --- caption -----------------------------------------------------------------

// Breaks `text` at blanks into lines no wider than `width` pixels; a word
// wider than that gets a line of its own (and is clipped).
std::vector<std::string> wrap_words(const std::string& text, std::uint32_t width, unsigned dot) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && text_width(longer.c_str(), dot) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

const char* const DEBUG_CAPTION = "DEBUG\u00a0MAP \u2014 not\u00a0playable";
const char* const WATERMARK = "DEBUG MAP";

// A caption longer than this is cut, so that no text makes a huge image.
constexpr std::size_t CAPTION_MAX_LINES = 4;

std::uint32_t caption_line_height(unsigned dot) { return (FONT_HEIGHT + 2) * dot; }

// Lightens the map under large "DEBUG MAP" letters, repeated down the map.
// The letters grow with the map's width but never beyond its height, and
// each pixel looks up the dot it lies in on the text drawn once at dot size
// 1 (54 x 9 pixels): so the work and memory stay within the map part of the
// picture whatever its shape.  (Drawn at full size first, the letters of a
// 9600 x 1 map would need an image of gigabytes for a map 12 pixels high.)
void draw_watermark(rgb_image& image, const render_layout& l) {
  const std::uint32_t unit = text_width(WATERMARK, 1);
  const unsigned dot = std::max(2u, std::min(l.map_width * 2 / 3 / unit, l.map_height / FONT_HEIGHT));
  const long w = static_cast<long>(unit) * dot, h = static_cast<long>(FONT_HEIGHT) * dot;
  rgb_image small;
  small.width = unit;
  small.height = FONT_HEIGHT;
  small.pixels.assign(static_cast<std::size_t>(unit) * FONT_HEIGHT * 3, 0);
  draw_text(small, 0, 0, WATERMARK, 1, {255, 255, 255});
  const long map_top = l.map_top, map_bottom = static_cast<long>(l.map_top + l.map_height);
  unsigned copies = std::max(1u, std::min(3u, static_cast<unsigned>(l.map_height / (4 * h))));
  for (unsigned k = 0; k < copies; ++k) {
    long top = map_top + static_cast<long>(l.map_height) * (2 * k + 1) / (2 * copies) - h / 2;
    long left = static_cast<long>(l.map_left) + (static_cast<long>(l.map_width) - w) / 2;
    for (long py = std::max(top, map_top); py < std::min(top + h, map_bottom); ++py)
      for (long px = std::max(left, 0L); px < std::min(left + w, static_cast<long>(image.width)); ++px) {
        if (small.at(static_cast<std::uint32_t>((px - left) / dot), static_cast<std::uint32_t>((py - top) / dot)).r == 0)
          continue;
        std::size_t at = (static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(px)) * 3;
        for (int c = 0; c < 3; ++c) image.pixels[at + c] = static_cast<std::uint8_t>((image.pixels[at + c] + 2 * 255) / 3);
      }
  }
}

bool holds_unassigned(const view_map& map) {
  for (TileWord word : map.tiles)
    if (tile_class_of(word) == tile_class::unassigned) return true;
  return false;
}

unsigned clamp_scale(unsigned scale) { return scale < SCALE_MIN ? SCALE_MIN : scale > SCALE_MAX ? SCALE_MAX : scale; }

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

std::vector<std::string> start_markers(const view_map& map) {
  std::vector<std::string> markers;
  unsigned computers = 0;
  for (TileWord word : map.tiles) {
    if (is_human_start(word))
      markers.push_back("H");
    else if (is_computer_start(word))
      markers.push_back(std::to_string(++computers));
  }
  return markers;
}

// The font grows with the image, at least 2-pixel dots (readable below the
// smallest map); the image is at least two legend columns wide, with the map
// centred in it.
render_layout layout_render(const view_map& map, const render_options& options) {
  render_layout l;
  unsigned scale = clamp_scale(options.scale);
  l.map_width = map.width * scale;
  l.map_height = map_part_height(map, scale);
  l.dot = l.map_width >= 1100 ? 3 : 2;
  l.debug = options.debug || holds_unassigned(map);
  std::uint32_t width = l.map_width + 2 * seam_margin(map, scale);
  if (options.legend) {
    std::vector<legend_entry> entries = legend_entries(map, options);
    legend_layout legend = measure_legend(entries, l.dot);
    // Two columns keep the legend short below a small map; a map much
    // taller than wide gets one, so that its image stays narrow.
    unsigned columns = l.map_height > 2 * std::max(l.map_width, legend.entry_width) ? 1 : 2;
    width = std::max<std::uint32_t>(width, columns * legend.entry_width + 8 * l.dot);
    fit_legend(legend, entries.size(), width, l.dot);
    l.height = legend.height;
  }
  l.width = width;
  l.map_left = (width - l.map_width) / 2;
  std::uint32_t text_room = width > 8 * l.dot ? width - 8 * l.dot : 1;
  if (l.debug) l.caption_lines.push_back(DEBUG_CAPTION);
  std::vector<std::string> caption = wrap_words(options.caption, text_room, l.dot);
  if (caption.size() > CAPTION_MAX_LINES) {
    caption.resize(CAPTION_MAX_LINES);
    caption.back() += " ...";
  }
  for (std::string& line : caption) l.caption_lines.push_back(line);
  std::uint32_t band = l.caption_lines.empty()
                           ? 0
                           : static_cast<std::uint32_t>(l.caption_lines.size()) * caption_line_height(l.dot) + 4 * l.dot;
  l.map_top = band;
  l.legend_top = band + l.map_height;
  l.height += l.legend_top;
  return l;
}

std::uint64_t picture_pixels(const render_layout& layout) { return std::uint64_t{layout.width} * layout.height; }

unsigned largest_fitting_scale(const view_map& map, render_options options) {
  for (unsigned scale = clamp_scale(options.scale); scale >= SCALE_MIN; --scale) {
    options.scale = scale;
    if (picture_pixels(layout_render(map, options)) <= PICTURE_MAX_PIXELS) return scale;
  }
  return 0;
}

// Every pixel of the map part finds its tile: in half pixels the tile
// centres form a lattice of points (X * scale, y * scale) with X + y even, and
// the diamond around each is its L1 ball, which a 45-degree turn makes a
// square; so the nearest centre comes from two independent roundings.
rgb_image render_map(const view_map& map, const render_options& options) {
  render_layout l = layout_render(map, options);
  unsigned scale = clamp_scale(options.scale);
  std::vector<std::uint8_t> links = river_links(map);
  rgb_image image;
  image.width = l.width;
  image.height = l.height;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  fill_rect(image, 0, 0, image.width, image.height, BACKGROUND_COLOUR);

  fill_rect(image, 0, 0, image.width, l.map_top, CAPTION_BACKGROUND_COLOUR);
  for (std::size_t i = 0; i < l.caption_lines.size(); ++i) {
    bool warning = l.debug && i == 0;
    draw_text(image, 4 * l.dot, static_cast<std::uint32_t>(2 * l.dot + 2 * l.dot + i * caption_line_height(l.dot)),
              l.caption_lines[i].c_str(), l.dot, warning ? DEBUG_CAPTION_COLOUR : TEXT_COLOUR);
  }

  const long n = static_cast<long>(scale);
  for (std::uint32_t py = 0; py < l.map_height; ++py)
    for (std::uint32_t px = 0; px < l.map_width; ++px) {
      long a = 2 * static_cast<long>(px) + 1 - n, b = 2 * static_cast<long>(py) + 1 - n;
      long k = floor_div(a + b + n, 2 * n), m = floor_div(a - b + n, 2 * n);
      long X = k + m, y = k - m;
      const TileWord* tile = tile_at(map, X, y);
      if (!tile) continue;
      std::size_t loc = static_cast<std::size_t>(tile - map.tiles.data());
      int dx = static_cast<int>(a - X * n), dy = static_cast<int>(b - y * n);
      put_pixel(image, l.map_left + px, l.map_top + py,
                tile_pixel(*tile, dx, dy, static_cast<int>(n), links[loc], bonus_marks(options)));
    }
  if (l.debug) draw_watermark(image, l);

  // Markers may reach into the room beside the map, never into the caption
  // band or the legend.
  const clip_area area{0, static_cast<long>(image.width), static_cast<long>(l.map_top),
                       static_cast<long>(l.map_top + l.map_height)};
  std::vector<std::string> markers = start_markers(map);
  std::size_t next = 0;
  for (std::uint32_t loc = 0; loc < map.tiles.size(); ++loc) {
    TileWord word = map.tiles[loc];
    if (!is_human_start(word) && !is_computer_start(word)) continue;
    long cx = 0, cy = 0;
    start_centre(map, scale, loc, cx, cy);
    const char* label = markers[next++].c_str();
    for (long c : marker_centres(cx, marker_diameter(scale), 2 * static_cast<long>(l.map_width)))
      draw_start_marker(image, area, c + 2 * static_cast<long>(l.map_left), cy + 2 * static_cast<long>(l.map_top),
                        marker_diameter(scale), is_human_start(word), label);
  }
  if (options.legend) {
    std::vector<legend_entry> entries = legend_entries(map, options);
    legend_layout legend = measure_legend(entries, l.dot);
    fit_legend(legend, entries.size(), image.width, l.dot);
    draw_legend(image, l.legend_top, entries, legend, l.dot);
  }
  return image;
}

std::vector<std::string> legend_texts(const view_map& map, const render_options& options) {
  std::vector<std::string> texts;
  for (const legend_entry& e : legend_entries(map, options)) texts.push_back(e.label + " " + std::to_string(e.count));
  return texts;
}

rgb_image render_map(const view_map& map, unsigned scale) {
  render_options options;
  options.scale = scale;
  return render_map(map, options);
}

}  // namespace landloom
