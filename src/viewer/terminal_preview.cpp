// The terminal preview: one character per tile, every tile followed by a
// blank so that odd rows can start half a tile (one column) further east.
#include <cstdio>

#include "viewer/viewer.h"

namespace landloom {

namespace {

struct terrain_look {
  char letter;       // without river
  char river_letter; // with river
  int background;    // xterm 256-colour index
  int foreground;
};

// Indexed by tile_class.
constexpr terrain_look LOOKS[TILE_CLASS_COUNT] = {
    {'~', '=', 18, 231},   // OCEAN
    {'.', '=', 25, 231},   // COAST
    {'g', 'G', 70, 16},    // GRASSLAND
    {'d', 'D', 186, 16},   // DESERT
    {'p', 'P', 143, 16},   // PRAIRIE
    {'t', 'T', 108, 16},   // TUNDRA
    {'i', 'I', 231, 16},   // GLACIER
    {'v', 'V', 66, 231},   // TERRAIN_7
    {'f', 'F', 22, 231},   // FOREST
    {'h', 'H', 137, 16},   // HILLS
    {'m', 'M', 95, 231},   // MOUNTAINS
    {'?', '?', 201, 16},   // UNASSIGNED
    {'!', '!', 16, 231},   // unknown
};

constexpr int RIVER_FOREGROUND = 51;
constexpr int SPECIAL_BACKGROUND = 220;

// Background and foreground of a tile's cell.
void colours_of(TileWord word, int& background, int& foreground) {
  const terrain_look& look = LOOKS[static_cast<int>(tile_class_of(word))];
  background = look.background;
  foreground = look.foreground;
  if (is_human_start(word)) {
    background = 231;
    foreground = 16;
  } else if (is_computer_start(word)) {
    background = 196;
    foreground = 231;
  } else if (special_resource_of(word)) {
    background = SPECIAL_BACKGROUND;
    foreground = 16;
  } else if (has_river(word)) {
    foreground = RIVER_FOREGROUND;
  }
}

void print_cell(std::FILE* out, TileWord word, const char* text, bool colour) {
  if (colour) {
    int background = 0, foreground = 0;
    colours_of(word, background, foreground);
    std::fprintf(out, "\033[1;38;5;%d;48;5;%dm%s", foreground, background, text);
  } else {
    std::fputs(text, out);
  }
}

}  // namespace

// Starts first, then special resources, then the terrain letter, upper case
// (or '=' on water) where a river runs.
char ascii_char_of(TileWord word) {
  if (is_human_start(word)) return '@';
  if (is_computer_start(word)) return '&';
  switch (special_resource_of(word)) {
    case 0: break;
    case DEAD_LANDS: return 'x';
    case SPECIAL_RESOURCE_1: return '1';
    case SPECIAL_RESOURCE_2: return '2';
    case SPECIAL_RESOURCE_3: return '3';
    default: return '*';
  }
  const terrain_look& look = LOOKS[static_cast<int>(tile_class_of(word))];
  return has_river(word) ? look.river_letter : look.letter;
}

// Even rows: "c c c ... c "; odd rows: " c c ... c", where the leading blank
// is the eastern half of the row's last tile, wrapped round.
void print_ascii(std::FILE* out, const view_map& map, bool colour) {
  for (std::uint32_t y = 0; y < map.height; ++y) {
    const TileWord* row = map.tiles.data() + static_cast<std::size_t>(y) * map.width;
    bool odd = (y % 2) != 0;
    if (odd) print_cell(out, row[map.width - 1], " ", colour);
    for (std::uint32_t x = 0; x < map.width; ++x) {
      char cell[3] = {ascii_char_of(row[x]), ' ', 0};
      if (odd && x + 1 == map.width) cell[1] = 0;
      print_cell(out, row[x], cell, colour);
    }
    std::fputs(colour ? "\033[0m\n" : "\n", out);
  }
  std::fputs(
      "legend: ~ OCEAN  . COAST  g GRASSLAND  d DESERT  p PRAIRIE  t TUNDRA  i GLACIER  v TERRAIN_7  "
      "f FOREST  h HILLS  m MOUNTAINS  (upper case, = on water: RIVER)  @ human start  & computer start  "
      "x DEAD_LANDS  1 2 3 SPECIAL_RESOURCE_1-3  ? UNASSIGNED  ! unknown tile word\n",
      out);
}

}  // namespace landloom
