// The terminal preview: one character per tile, every tile followed by a
// blank so that odd rows can start half a tile (one column) further east;
// a map too wide for the terminal is shrunk by whole tiles per character.
#include <cstdio>
#include <string>
#include <vector>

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

// The sign of each special resource, none of them a digit (the digits
// number the computer starts) nor a terrain letter.
char special_sign(TileWord special) {
  switch (special) {
    case DEAD_LANDS: return 'x';
    case SPECIAL_RESOURCE_1: return '$';
    case SPECIAL_RESOURCE_2: return '%';
    case SPECIAL_RESOURCE_3: return '#';
    default: return '*';
  }
}

// Shown for a computer start whose number does not fit its character.
constexpr char UNNUMBERED_START = '+';
constexpr char HUMAN_SIGN = '@';

}  // namespace

// A start by its marker's label as the PNG and the page have it ('@' for the
// human player, whose PNG label H is a terrain letter here), then the
// special resource's sign, then the terrain letter, upper case (or '=' on
// water) where a river runs.
std::string ascii_mark(TileWord word, const std::string& marker) {
  if (is_human_start(word)) return std::string(1, HUMAN_SIGN);
  if (is_computer_start(word)) return marker;
  if (TileWord special = special_resource_of(word)) return std::string(1, special_sign(special));
  const terrain_look& look = LOOKS[static_cast<int>(tile_class_of(word))];
  return std::string(1, has_river(word) ? look.river_letter : look.letter);
}

unsigned ascii_shrink(const view_map& map, unsigned columns) {
  if (columns == 0 || 2ull * map.width <= columns) return 0;
  unsigned k = 1;
  while ((map.width + k - 1) / k > columns) ++k;
  return k;
}

namespace {

// The word that stands for a block of tiles: a start, else a special
// resource, else the commonest terrain (the first of equals in code order),
// with a river when any tile of the block has one.  `start` gets the
// location of the start that stands for it.
TileWord block_word(const view_map& map, std::uint32_t x0, std::uint32_t y0, unsigned k, std::size_t& start) {
  std::uint32_t counts[TILE_CLASS_COUNT] = {};
  TileWord human = 0, computer = 0, special = 0;
  std::size_t human_at = 0, computer_at = 0;
  bool river = false;
  for (std::uint32_t y = y0; y < y0 + 2 * k && y < map.height; ++y)
    for (std::uint32_t x = x0; x < x0 + k && x < map.width; ++x) {
      std::size_t loc = static_cast<std::size_t>(y) * map.width + x;
      TileWord word = map.tiles[loc];
      ++counts[static_cast<int>(tile_class_of(word))];
      if (!human && is_human_start(word)) human = word, human_at = loc;
      if (!computer && is_computer_start(word)) computer = word, computer_at = loc;
      if (!special && special_resource_of(word)) special = word;
      river = river || has_river(word);
    }
  start = human ? human_at : computer_at;
  if (human) return human;
  if (computer) return computer;
  if (special) return special;
  int best = 0;
  for (int i = 1; i < TILE_CLASS_COUNT; ++i)
    if (counts[i] > counts[best]) best = i;
  TileWord word = tile_class_word(static_cast<tile_class>(best));
  return river && word != UNASSIGNED ? word | RIVER : word;
}

// One piece of a wrapped paragraph and the blanks put before it on a line.
struct piece {
  std::string text;
  const char* gap;
};

// Prints the pieces in lines of at most `width` columns, the first line
// starting with `lead`, the others indented (eight blanks, two when narrow).
void print_pieces(std::FILE* out, const std::string& lead, const std::vector<piece>& pieces, unsigned width) {
  const std::string indent(width < 40 ? 2 : 8, ' ');
  std::string line = lead;
  bool empty = true;  // nothing but the lead or the indent yet
  for (const piece& p : pieces) {
    std::string next = line + (empty ? " " : p.gap) + p.text;
    if (lead.empty() && empty) next = p.text;
    if ((!empty || !lead.empty()) && next.size() > width) {
      std::fprintf(out, "%s\n", line.c_str());
      line = indent + p.text;
    } else {
      line = next;
    }
    empty = false;
  }
  std::fprintf(out, "%s\n", line.c_str());
}

// Breaks `text` into words for print_pieces.
void add_words(std::vector<piece>& pieces, const std::string& text, const char* first_gap) {
  std::size_t at = 0;
  const char* gap = first_gap;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) pieces.push_back({text.substr(at, end - at), gap});
    gap = " ";
    at = end + 1;
  }
}

// Prints `text` broken at blanks into lines of at most `width` columns.
void print_wrapped(std::FILE* out, const std::string& text, unsigned width) {
  std::vector<piece> pieces;
  add_words(pieces, text, " ");
  print_pieces(out, "", pieces, width);
}

// Appends the legend entries to `out`, each "<char> NAME count", broken into
// lines no wider than `width` columns.  `unnumbered`: some computer start
// was shown as UNNUMBERED_START.
void print_legend(std::FILE* out, const view_map& map, unsigned width, bool unnumbered) {
  map_stats stats = compute_stats(map);
  std::vector<std::string> entries;
  auto add = [&](const std::string& text, std::uint32_t count) {
    if (count) entries.push_back(text + " " + std::to_string(count));
  };
  auto name = [](map_feature f) { return std::string(feature_name(f)); };
  for (int i = 0; i < TILE_CLASS_COUNT; ++i)
    add(std::string(1, LOOKS[i].letter) + " " + tile_class_name(static_cast<tile_class>(i)), stats.terrain[i]);
  add("G = " + name(map_feature::river) + " (upper case, = on water)", stats.river);
  std::uint32_t humans = 0;
  for (const start_info& s : stats.starts) humans += s.human;
  const std::uint32_t computers = static_cast<std::uint32_t>(stats.starts.size()) - humans;
  add(std::string(1, HUMAN_SIGN) + " " + name(map_feature::human_start), humans);
  add((computers > 1 ? "1-" + std::to_string(computers) : std::string("1")) + " " + name(map_feature::computer_start),
      computers);
  if (unnumbered)
    add(std::string(1, UNNUMBERED_START) + " " + name(map_feature::computer_start) + " 10 and above",
        computers - 9);
  add(std::string(1, special_sign(DEAD_LANDS)) + " " + name(map_feature::dead_lands), stats.dead_lands);
  add(std::string(1, special_sign(SPECIAL_RESOURCE_1)) + " " + name(map_feature::special_1), stats.special_1);
  add(std::string(1, special_sign(SPECIAL_RESOURCE_2)) + " " + name(map_feature::special_2), stats.special_2);
  add(std::string(1, special_sign(SPECIAL_RESOURCE_3)) + " " + name(map_feature::special_3), stats.special_3);
  add(std::string(1, special_sign(0)) + " " + name(map_feature::special_other), stats.special_other);
  // An entry stays on one line, unless it is too long for any line.
  std::vector<piece> pieces;
  unsigned room = width - (width < 40 ? 2 : 8);
  for (const std::string& entry : entries) {
    if (entry.size() <= room)
      pieces.push_back({entry, "  "});
    else
      add_words(pieces, entry, "  ");
  }
  print_pieces(out, "legend:", pieces, width);
}

}  // namespace

// Full size: even rows "c c c ... c "; odd rows " c c ... c", where the
// leading blank is the eastern half of the row's last tile, wrapped round
// (a two-digit start number fills its tile's blank, there too).
// Shrunk: one character per block of k columns by 2k rows.
void print_ascii(std::FILE* out, const view_map& map, bool colour, unsigned columns) {
  unsigned k = ascii_shrink(map, columns);
  const std::vector<std::string> markers = start_markers(map);
  std::vector<std::string> marks(map.tiles.size());
  for (std::size_t loc = 0, next = 0; loc < map.tiles.size(); ++loc) {
    TileWord word = map.tiles[loc];
    marks[loc] = ascii_mark(word, is_human_start(word) || is_computer_start(word) ? markers[next++] : "");
    marks[loc].resize(2, ' ');
  }
  bool unnumbered = false;
  if (k == 0) {
    for (std::uint32_t y = 0; y < map.height; ++y) {
      const std::size_t first = static_cast<std::size_t>(y) * map.width, last = first + map.width - 1;
      bool odd = (y % 2) != 0;
      if (odd) print_cell(out, map.tiles[last], marks[last].substr(1).c_str(), colour);
      for (std::size_t loc = first; loc <= last; ++loc)
        print_cell(out, map.tiles[loc], (odd && loc == last ? marks[loc].substr(0, 1) : marks[loc]).c_str(), colour);
      std::fputs(colour ? "\033[0m\n" : "\n", out);
    }
  } else {
    for (std::uint32_t y = 0; y < map.height; y += 2 * k) {
      for (std::uint32_t x = 0; x < map.width; x += k) {
        std::size_t start = 0;
        TileWord word = block_word(map, x, y, k, start);
        char cell[2] = {marks[start][0], 0};
        if (!is_human_start(word) && !is_computer_start(word)) {
          cell[0] = ascii_mark(word, "")[0];
        } else if (marks[start][1] != ' ') {
          cell[0] = UNNUMBERED_START;
          unnumbered = true;
        }
        print_cell(out, word, cell, colour);
      }
      std::fputs(colour ? "\033[0m\n" : "\n", out);
    }
  }
  unsigned width = columns ? columns : 80;
  if (width < 20) width = 20;
  if (k == 0) {
    print_wrapped(out, "scale: 1 tile per character, odd rows one column east", width);
  } else {
    std::string scale = "scale: 1 character = " + std::to_string(k) + " x " + std::to_string(2 * k) + " tiles (" +
                        std::to_string(k) + (k == 1 ? " column, " : " columns, ") + std::to_string(2 * k) +
                        " rows) to fit " + std::to_string(columns) +
                        " columns; a start, then a special resource, then the commonest terrain stands for a block";
    print_wrapped(out, scale, width);
  }
  print_legend(out, map, width, unnumbered);
}

}  // namespace landloom
