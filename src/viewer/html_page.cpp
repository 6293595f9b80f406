// The interactive page: the facts of every tile from the generator's yield
// model and first-city rating, the statistics and the preview's colours, all
// embedded as JSON in one HTML file with the script that draws them.
#include "viewer/html_page.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "positions/rating.h"
#include "world/geometry.h"
#include "world/grid_load.h"

namespace landloom {

// The page's markup, style and script (html_page_assets.cpp).
extern const char* const HTML_PAGE_HEAD;
extern const char* const HTML_PAGE_SCRIPT;

namespace {

using nlohmann::json;

// The word as the generator's grid holds it: without the bits every word of
// a map file carries; an unassigned tile keeps all its bits.
TileWord grid_word(TileWord file_word) { return file_word == UNASSIGNED ? file_word : file_word & ~MAP_FILE_BITS; }

// Terrains the yield model knows: COAST up to MOUNTAINS.
bool yield_known(tile_class c) { return c >= tile_class::coast && c <= tile_class::mountains; }

// Whether the yield model takes the grid word without ending the run: a word
// with the dead-lands bit, or one of a terrain it knows.
bool word_has_yield(TileWord word) {
  return (word & DEAD_LANDS) != 0 || (word != UNASSIGNED && yield_known(tile_class_of(word)));
}

// Why no tile of this grid can be rated, or nullptr.  The rating's land-mass
// flood stops the run on a reserved terrain code anywhere on the grid, and
// its neighbour lists are laid out for the grids the generator makes.
const char* why_no_ratings(const view_map& map) {
  if (nominal_map_size(map.width, map.height) == 0) return "the grid is not one of the sizes the generator makes";
  for (TileWord word : map.tiles)
    if (tile_class_of(word) == tile_class::unknown) return "the map holds reserved terrain codes";
  return nullptr;
}

// Whether every tile of the site's city area has a yield: the rating of a
// site of a rated terrain ends the run on any other (a finished map has only
// COAST water there; a debug map may have OCEAN or unassigned tiles).
bool city_area_has_yields(LocCode code) {
  city_record city;
  set_city_tiles(code, &city);
  for (int i = 0; i < 20; ++i)
    if (on_grid(city.loc[i]) && !word_has_yield(city.tile[i])) return false;
  return true;
}

std::string colour_text(rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// Hundredths as a number with two decimals (1234 -> 12.34).
double hundredths(std::uint32_t share) { return share / 100.0; }

json count_and_percent(std::uint32_t count, std::uint32_t total) {
  return {{"count", count}, {"percent", hundredths(share_hundredths(count, total))}};
}

// The statistics under the keys of --json.
json stats_json(const map_stats& stats, const std::string& title) {
  json j;
  j["file"] = title;
  j["width"] = stats.width;
  j["height"] = stats.height;
  j["tiles"] = stats.tiles;
  j["map_size"] = stats.map_size ? json(stats.map_size) : json(nullptr);
  json terrain = json::object();
  for (int i = 0; i < TILE_CLASS_COUNT; ++i)
    terrain[tile_class_name(static_cast<tile_class>(i))] = count_and_percent(stats.terrain[i], stats.tiles);
  j["terrain"] = terrain;
  j["land"] = count_and_percent(stats.land, stats.tiles);
  j["river_tiles"] = stats.river;
  j["bonus_resources"] = {{"BONUS_RESOURCE_1", stats.bonus_1}, {"BONUS_RESOURCE_2", stats.bonus_2}};
  j["special_resources"] = {{"DEAD_LANDS", stats.dead_lands},
                            {"SPECIAL_RESOURCE_1", stats.special_1},
                            {"SPECIAL_RESOURCE_2", stats.special_2},
                            {"SPECIAL_RESOURCE_3", stats.special_3},
                            {"other", stats.special_other}};
  json starts = json::array();
  bool any = false;
  std::uint16_t closest = 0;
  for (const start_info& s : stats.starts) {
    const char* kind = s.human && s.computer ? "human+computer" : s.human ? "human" : "computer";
    starts.push_back({{"kind", kind},
                      {"column", s.column},
                      {"row", s.row},
                      {"location", s.loc},
                      {"nearest", s.has_nearest ? json(s.nearest_distance) : json(nullptr)}});
    if (s.has_nearest && (!any || s.nearest_distance < closest)) {
      closest = s.nearest_distance;
      any = true;
    }
  }
  j["starts"] = starts;
  j["closest_starts"] = any ? json(closest) : json(nullptr);
  return j;
}

// Index of the special-resource field's value in SPECIAL_NAMES.
int special_index(TileWord word) {
  switch (special_resource_of(word)) {
    case 0: return 0;
    case DEAD_LANDS: return 1;
    case SPECIAL_RESOURCE_1: return 2;
    case SPECIAL_RESOURCE_2: return 3;
    case SPECIAL_RESOURCE_3: return 4;
    default: return 5;
  }
}

// Tile flags as the page reads them.
constexpr int FLAG_RIVER = 1, FLAG_BONUS_1 = 2, FLAG_BONUS_2 = 4, FLAG_HUMAN = 8, FLAG_COMPUTER = 16;

int flags_of(TileWord word) {
  return (has_river(word) ? FLAG_RIVER : 0) | (has_bonus_1(word) ? FLAG_BONUS_1 : 0) |
         (has_bonus_2(word) ? FLAG_BONUS_2 : 0) | (is_human_start(word) ? FLAG_HUMAN : 0) |
         (is_computer_start(word) ? FLAG_COMPUTER : 0);
}

json page_data(const view_map& map, const map_stats& stats, const map_facts& facts, const std::string& file) {
  json j;
  std::size_t slash = file.find_last_of('/');
  j["title"] = slash == std::string::npos || slash + 1 == file.size() ? file : file.substr(slash + 1);
  j["width"] = map.width;
  j["height"] = map.height;
  j["map_size"] = stats.map_size ? json(stats.map_size) : json(nullptr);
  json classes = json::array();
  for (int i = 0; i < TILE_CLASS_COUNT; ++i) {
    auto c = static_cast<tile_class>(i);
    classes.push_back({{"name", tile_class_name(c)},
                       {"colour", colour_text(terrain_colour(c))},
                       {"land", tile_class_is_land(c)},
                       {"water", c == tile_class::ocean || c == tile_class::coast},
                       {"hatched", c == tile_class::unassigned}});
  }
  j["classes"] = classes;
  j["colours"] = {{"river", colour_text(RIVER_COLOUR)},           {"bonus_1", colour_text(BONUS_1_COLOUR)},
                  {"bonus_2", colour_text(BONUS_2_COLOUR)},       {"dead_lands", colour_text(DEAD_LANDS_COLOUR)},
                  {"special_1", colour_text(SPECIAL_1_COLOUR)},   {"special_2", colour_text(SPECIAL_2_COLOUR)},
                  {"special_3", colour_text(SPECIAL_3_COLOUR)},
                  {"special_other", colour_text(terrain_colour(tile_class::unknown))},
                  {"human", colour_text(HUMAN_RING_COLOUR)},      {"computer", colour_text(COMPUTER_RING_COLOUR)},
                  {"background", colour_text(BACKGROUND_COLOUR)}, {"hatch", colour_text(HATCH_COLOUR)}};
  j["special_names"] = {"", "DEAD_LANDS", "SPECIAL_RESOURCE_1", "SPECIAL_RESOURCE_2", "SPECIAL_RESOURCE_3",
                        "other"};
  json words = json::array(), cls = json::array(), flags = json::array(), special = json::array(),
       yields = json::array(), ratings = json::array();
  for (std::size_t loc = 0; loc < map.tiles.size(); ++loc) {
    TileWord word = map.tiles[loc];
    words.push_back(word);
    cls.push_back(static_cast<int>(tile_class_of(word)));
    flags.push_back(flags_of(word));
    special.push_back(special_index(word));
    const tile_facts& f = facts.tiles[loc];
    yields.push_back(f.has_yield ? json{f.yield.food, f.yield.material, f.yield.trade} : json(nullptr));
    ratings.push_back(f.rated ? json(f.rating) : json(nullptr));
  }
  j["tiles"] = {{"word", words}, {"class", cls},     {"flags", flags},
                {"special", special}, {"yield", yields}, {"rating", ratings}};
  j["ratings_refused"] = facts.ratings_refused;
  j["stats"] = stats_json(stats, file);
  return j;
}

// JSON text safe inside a <script> element: '<' only occurs inside strings,
// where its escape means the same, so no "</script" can end the element.
std::string script_safe(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 64);
  std::size_t from = 0;
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', from)) {
    out.append(text, from, at - from);
    out += "\\u003c";
    from = at + 1;
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

modifier_record plain_tile_switches() {
  modifier_record mod{};
  mod.resource_stage = 4;
  mod.government = 4;
  mod.trade_uncapped = TRUE_BYTE;
  return mod;
}

map_facts compute_map_facts(const view_map& map) {
  map_facts facts;
  facts.tiles.resize(map.tiles.size());
  const modifier_record plain = plain_tile_switches();
  std::vector<TileWord> words(map.tiles.size());
  for (std::size_t loc = 0; loc < map.tiles.size(); ++loc) {
    words[loc] = grid_word(map.tiles[loc]);
    tile_facts& f = facts.tiles[loc];
    if (words[loc] != UNASSIGNED && yield_known(tile_class_of(words[loc]))) {
      tile_resources(words[loc], &plain, &f.yield);
      f.has_yield = true;
    }
  }
  if (const char* why = why_no_ratings(map)) {
    facts.ratings_refused = why;
    return facts;
  }
  load_grid_words(map.width, map.height, words.data());
  open_rating_batch();
  for (LocCode loc = 0; loc < total_no_of_tiles; ++loc) {
    if (!tile_class_is_land(tile_class_of(world[loc]))) continue;
    if (site_terrain_is_rated(world[loc]) && !city_area_has_yields(loc)) continue;
    facts.tiles[loc].rating = rate_1st_pos(loc);
    facts.tiles[loc].rated = true;
  }
  close_rating_batch();
  return facts;
}

std::string html_page(const view_map& map, const map_stats& stats, const map_facts& facts,
                      const std::string& file) {
  std::string data =
      page_data(map, stats, facts, file).dump(-1, ' ', false, json::error_handler_t::replace);
  std::string page = HTML_PAGE_HEAD;
  page += "<script id=\"map-data\" type=\"application/json\">";
  page += script_safe(data);
  page += "</script>\n<script>\n";
  page += HTML_PAGE_SCRIPT;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

bool is_html_path(const char* path) {
  std::size_t n = std::strlen(path);
  auto ends_with = [&](const char* suffix) {
    std::size_t k = std::strlen(suffix);
    return n >= k && strncasecmp(path + n - k, suffix, k) == 0;
  };
  return ends_with(".html") || ends_with(".htm");
}

}  // namespace landloom
