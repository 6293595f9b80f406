// Statistics of a map: terrain shares, rivers, resources and the spacing of
// the starting positions, as text for people and as JSON for scripts.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "viewer/viewer.h"

namespace landloom {

namespace {

// Terrain classes printed always; UNASSIGNED and unknown only when present.
constexpr int TERRAIN_CLASSES = 11;

// For entries built by start_info_at from a tile that holds a start, at least one flag is set, so
// falling through to "computer" needs no check of its own.
const char* start_kind(const start_info& s) {
  if (s.human && s.computer) return "human+computer";
  return s.human ? "human" : "computer";
}

// The smallest distance between two starts, if there are two.
bool closest_starts(const map_stats& stats, std::uint32_t& distance) {
  // Callers pass a distance of 0, which no real distance could undercut, so `any` makes the first
  // one found count unconditionally. When no start has a neighbour, `distance` is left untouched
  // and only the return value tells.
  bool any = false;
  for (const start_info& s : stats.starts)
    if (s.has_nearest && (!any || s.nearest_distance < distance)) {
      distance = s.nearest_distance;
      any = true;
    }
  return any;
}

// A share in hundredths of a percent as "12.34".
void print_share(std::FILE* out, std::uint32_t count, std::uint32_t total) {
  // The fraction is padded to two digits: a share of 1205 prints as "12.05", where an unpadded 5
  // would read as "12.5".
  std::uint32_t share = share_hundredths(count, total);
  std::fprintf(out, "%lu.%02lu", static_cast<unsigned long>(share / 100), static_cast<unsigned long>(share % 100));
}

// A share in hundredths of a percent as a JSON number (12.34).
double share_percent(std::uint32_t count, std::uint32_t total) { return share_hundredths(count, total) / 100.0; }

// True when `text` is valid UTF-8, as the JSON library checks it.
bool is_utf8(const char* text) {
  // Building the json value accepts any bytes; it is dump(), with its default strict error
  // handler, that throws type_error on invalid UTF-8. The dumped text itself is not wanted.
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

// Gives two digits per byte, high half first, so byte 0xe9 becomes "e9". The bytes are read as
// unsigned because a negative char would index outside DIGITS.
std::string hex_bytes(const char* text) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    hex += DIGITS[*p >> 4];
    hex += DIGITS[*p & 15];
  }
  return hex;
}

}  // namespace

// The enum value is used directly as the index, so a new map_feature needs its name inserted here
// at the same position.
const char* feature_name(map_feature f) {
  // In the order of map_feature: the tile word's own names where it has them.
  static const char* const NAMES[] = {
      "RIVER",              // river
      "BONUS_RESOURCE_1",   // bonus_1
      "BONUS_RESOURCE_2",   // bonus_2
      "DEAD_LANDS",         // dead_lands
      "SPECIAL_RESOURCE_1", // special_1
      "SPECIAL_RESOURCE_2", // special_2
      "SPECIAL_RESOURCE_3", // special_3
      "other special",      // special_other: a value of the field no map file holds
      "human start",        // human_start
      "computer start",     // computer_start
  };
  return NAMES[static_cast<int>(f)];
}

std::uint32_t share_hundredths(std::uint32_t count, std::uint32_t total) {
  if (total == 0) return 0;
  // Adding half the total rounds to nearest: 2 of 3 gives (20000 + 1) / 3 = 6667, or 66.67 %. The
  // product needs 64 bits, since a count above 429496 times 10000 overflows 32. Each share is
  // rounded alone, so a column may not add up to exactly 100: three equal thirds give 33.33 each.
  std::uint64_t scaled = static_cast<std::uint64_t>(count) * 10000 + total / 2;
  return static_cast<std::uint32_t>(scaled / total);
}

// Counts every class and flag in one pass, then finds for every start the
// nearest other start by the generator's distance.
map_stats compute_stats(const view_map& map) {
  map_stats stats;
  stats.width = map.width;
  stats.height = map.height;
  stats.tiles = static_cast<std::uint32_t>(map.tiles.size());
  stats.map_size = nominal_map_size(map.width, map.height);
  // Walking the locations upwards is what leaves stats.starts in ascending order, which the marker
  // assignment below relies on.
  for (std::uint32_t loc = 0; loc < stats.tiles; ++loc) {
    TileWord word = map.tiles[loc];
    tile_class c = tile_class_of(word);
    ++stats.terrain[static_cast<int>(c)];
    if (tile_class_is_land(c)) ++stats.land;
    // These flags are counted independently of each other and of the terrain, so one tile can add
    // to several totals.
    if (has_river(word)) ++stats.river;
    if (has_bonus_1(word)) ++stats.bonus_1;
    if (has_bonus_2(word)) ++stats.bonus_2;
    // The special resource is one field holding a single value, so a tile adds to at most one of
    // these counts.
    switch (special_resource_of(word)) {
      case 0: break;
      case DEAD_LANDS: ++stats.dead_lands; break;
      case SPECIAL_RESOURCE_1: ++stats.special_1; break;
      case SPECIAL_RESOURCE_2: ++stats.special_2; break;
      case SPECIAL_RESOURCE_3: ++stats.special_3; break;
      default: ++stats.special_other; break;
    }
    // A word with both start flags still makes one entry, with both its flags set.
    if (is_human_start(word) || is_computer_start(word)) stats.starts.push_back(start_info_at(map, loc));
  }
  // Markers are matched to starts by position alone: both lists follow ascending location code and
  // must have one entry per start tile.
  std::vector<std::string> markers = start_markers(map);
  for (std::size_t i = 0; i < stats.starts.size(); ++i) stats.starts[i].marker = markers[i];
  // Runs only once the list is complete, because every start is compared with all the others.
  set_nearest_starts(map.width, stats.starts);
  return stats;
}

// Splits a row-by-row location: with width 60, location 125 is column 5, row 2. `loc` must lie
// inside the map. The marker and the nearest distance keep their defaults until compute_stats
// fills them in.
start_info start_info_at(const view_map& map, std::uint32_t loc) {
  const TileWord word = map.tiles[loc];
  start_info s;
  s.loc = loc;
  s.column = loc % map.width;
  s.row = loc / map.width;
  s.human = is_human_start(word);
  s.computer = is_computer_start(word);
  return s;
}

// Compares every pair in both directions, so the work grows with the square of the number of
// starts. A distance already present is only ever lowered, never reset, so pass entries whose
// has_nearest is still false.
void set_nearest_starts(std::uint32_t width, std::vector<start_info>& starts) {
  for (start_info& s : starts)
    for (const start_info& other : starts) {
      // A start is recognised by its location, so it is never measured against itself, which would
      // give 0.
      if (other.loc == s.loc) continue;
      std::uint32_t d = view_distance(width, s.loc, other.loc);
      if (!s.has_nearest || d < s.nearest_distance) {
        s.nearest_distance = d;
        s.has_nearest = true;
      }
    }
}

void print_stats_text(std::FILE* out, const char* path, const map_stats& stats) {
  std::fprintf(out, "map file:  %s\n", path);
  std::fprintf(out, "size:      %lu x %lu, %lu tiles", static_cast<unsigned long>(stats.width),
               static_cast<unsigned long>(stats.height), static_cast<unsigned long>(stats.tiles));
  // A map_size of 0 means the grid has no nominal size, so the text leaves it out.
  if (stats.map_size) std::fprintf(out, ", map size %u", stats.map_size);
  std::fprintf(out, "\nterrain:\n");
  for (int i = 0; i < TILE_CLASS_COUNT; ++i) {
    // Relies on unassigned and unknown being the last two values of tile_class, at 11 and 12,
    // after the eleven terrains.
    if (i >= TERRAIN_CLASSES && stats.terrain[i] == 0) continue;
    std::fprintf(out, "  %-11s %5lu  ", tile_class_name(static_cast<tile_class>(i)),
                 static_cast<unsigned long>(stats.terrain[i]));
    print_share(out, stats.terrain[i], stats.tiles);
    std::fprintf(out, "%%\n");
  }
  std::fprintf(out, "land:      %lu tiles, ", static_cast<unsigned long>(stats.land));
  print_share(out, stats.land, stats.tiles);
  std::fprintf(out, "%%\n");
  std::fprintf(out, "river:     %lu tiles\n", static_cast<unsigned long>(stats.river));
  auto name = [](map_feature f) { return feature_name(f); };
  std::fprintf(out, "bonus:     %s %lu, %s %lu\n", name(map_feature::bonus_1), static_cast<unsigned long>(stats.bonus_1),
               name(map_feature::bonus_2), static_cast<unsigned long>(stats.bonus_2));
  std::fprintf(out, "special:   %s %lu, %s %lu, %s %lu, %s %lu", name(map_feature::dead_lands),
               static_cast<unsigned long>(stats.dead_lands), name(map_feature::special_1),
               static_cast<unsigned long>(stats.special_1), name(map_feature::special_2),
               static_cast<unsigned long>(stats.special_2), name(map_feature::special_3),
               static_cast<unsigned long>(stats.special_3));
  if (stats.special_other)
    std::fprintf(out, ", %s %lu", name(map_feature::special_other), static_cast<unsigned long>(stats.special_other));
  std::fprintf(out, "\nstarts:    %zu\n", stats.starts.size());
  for (const start_info& s : stats.starts) {
    std::fprintf(out, "  %-8s  column %lu, row %lu, nearest other start ", start_kind(s),
                 static_cast<unsigned long>(s.column), static_cast<unsigned long>(s.row));
    if (s.has_nearest)
      std::fprintf(out, "%lu", static_cast<unsigned long>(s.nearest_distance));
    else
      std::fprintf(out, "-");
    std::fprintf(out, ", marker %s\n", s.marker.c_str());
  }
  // The initial value is never printed: with fewer than two starts the whole line is omitted.
  std::uint32_t closest = 0;
  if (closest_starts(stats, closest)) std::fprintf(out, "closest starts: %lu\n", static_cast<unsigned long>(closest));
}

// Keys in the order they always had (the ordered variant keeps insertion
// order); the library does the escaping.
void print_stats_json(std::FILE* out, const char* path, const map_stats& stats) {
  using json = nlohmann::ordered_json;
  json doc;
  if (is_utf8(path)) {
    doc["file"] = path;
  } else {
    // Dumped with every invalid byte replaced, the name is a valid JSON
    // string again; "file_bytes" keeps it exactly.
    doc["file"] = json::parse(json(path).dump(-1, ' ', false, json::error_handler_t::replace));
    // Every byte of the name is written here, the valid ones too, so a script can rebuild the
    // exact path from this key alone.
    doc["file_bytes"] = hex_bytes(path);
  }
  doc["width"] = stats.width;
  doc["height"] = stats.height;
  doc["tiles"] = stats.tiles;
  // Null, not 0, marks a grid without a nominal size, so scripts cannot take it for a real one.
  doc["map_size"] = stats.map_size ? json(stats.map_size) : json(nullptr);
  json terrain = json::object();
  // Unlike the text form, this lists every class even at count 0, so the set of keys stays the
  // same from map to map. The keys come from tile_class_name, so renaming a terrain there changes
  // this output.
  for (int i = 0; i < TILE_CLASS_COUNT; ++i)
    terrain[tile_class_name(static_cast<tile_class>(i))] = {{"count", stats.terrain[i]},
                                                            {"percent", share_percent(stats.terrain[i], stats.tiles)}};
  doc["terrain"] = terrain;
  doc["land"] = {{"count", stats.land}, {"percent", share_percent(stats.land, stats.tiles)}};
  doc["river_tiles"] = stats.river;
  // These keys are spelled out instead of taken from feature_name, so rewording the display names
  // leaves them alone; "other" already differs from the displayed "other special".
  doc["bonus_resources"] = {{"BONUS_RESOURCE_1", stats.bonus_1}, {"BONUS_RESOURCE_2", stats.bonus_2}};
  doc["special_resources"] = {{"DEAD_LANDS", stats.dead_lands},
                              {"SPECIAL_RESOURCE_1", stats.special_1},
                              {"SPECIAL_RESOURCE_2", stats.special_2},
                              {"SPECIAL_RESOURCE_3", stats.special_3},
                              {"other", stats.special_other}};
  // Created explicitly as an array so that a map without starts gives [] and not null.
  json starts = json::array();
  for (const start_info& s : stats.starts)
    starts.push_back({{"kind", start_kind(s)},
                      {"column", s.column},
                      {"row", s.row},
                      {"location", s.loc},
                      {"nearest", s.has_nearest ? json(s.nearest_distance) : json(nullptr)},
                      {"marker", s.marker}});
  doc["starts"] = starts;
  std::uint32_t closest = 0;
  doc["closest_starts"] = closest_starts(stats, closest) ? json(closest) : json(nullptr);
  // This dump is strict about UTF-8 again, which is why an invalid path had to be replaced before
  // it went into the document.
  std::string text = doc.dump(2);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace landloom
