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
#include <cstdlib>
#include <cstring>
#include <utility>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "positions/rating.h"
#include "positions/rating_reason.h"
#include "viewer/page_files.h"
#include "viewer/web_page.h"
#include "world/geometry.h"
#include "world/grid_load.h"

namespace landloom {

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

// The statistics exactly as --json prints them, so that the page has every
// key of it.
json stats_json(const map_stats& stats, const std::string& file) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (!out) return json::object();
  print_stats_json(out, file.c_str(), stats);
  std::fclose(out);
  json j = json::parse(std::string(text, size), nullptr, false);
  std::free(text);
  return j.is_discarded() ? json::object() : j;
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

// The names the page's script gives what a map holds, by its key in the
// page data.
constexpr std::pair<const char*, map_feature> NAMED_FEATURES[] = {
    {"river", map_feature::river},
    {"bonus_1", map_feature::bonus_1},
    {"bonus_2", map_feature::bonus_2},
    {"dead_lands", map_feature::dead_lands},
    {"special_1", map_feature::special_1},
    {"special_2", map_feature::special_2},
    {"special_3", map_feature::special_3},
    {"special_other", map_feature::special_other},
    {"human_start", map_feature::human_start},
    {"computer_start", map_feature::computer_start},
};

// ---- the preview's look, as data for the page's script ----

// What the preview draws that viewer.h does not name: the light peak of a
// mountain, the ridge of a hill, the dark rim of a bonus mark or special
// square, the halo round a start marker (the tests hold them to the PNG).
constexpr rgb PEAK_COLOUR = {206, 194, 200};
constexpr rgb RIDGE_COLOUR = {166, 114, 58};
constexpr rgb RIM_COLOUR = {0, 0, 0};
constexpr rgb HALO_COLOUR = {255, 255, 255};
// Terrain textures need room: below this many pixels per tile a tile shows
// its colour only.
constexpr unsigned TEXTURE_MIN_SCALE = 8;
// Start markers: at least this many pixels across, and one and a half tiles
// at large scales; a 2-pixel outline inside and a 1-pixel halo outside.
constexpr unsigned MARKER_MIN_DIAMETER = 18;
constexpr unsigned MARKER_OUTLINE = 2, MARKER_HALO = 1;
// The label's dots are 1 pixel, 2 from a 30-pixel marker (the preview's
// largest is 48); the page zooms further, and there the label grows with the
// marker: 3 from 90 pixels, 4 from 120.
constexpr unsigned MARKER_LABEL_STEPS[][2] = {{0, 1}, {30, 2}, {90, 3}, {120, 4}};
const char* const WATERMARK = "DEBUG MAP";

}  // namespace

unsigned bonus_min_scale() {
  // The legend lists the bonus marks exactly at the scales the preview draws
  // them; the smallest such scale is the page's threshold.
  view_map probe;
  probe.width = probe.height = 1;
  probe.tiles = {GRASSLAND | BONUS_RESOURCE_1 | MAP_FILE_BITS};
  for (unsigned scale = SCALE_MIN; scale <= SCALE_MAX; ++scale) {
    render_options with, without;
    with.scale = without.scale = scale;
    without.bonus = false;
    if (legend_texts(probe, with).size() != legend_texts(probe, without).size()) return scale;
  }
  return SCALE_MAX + 1;
}

page_caption page_caption_for(const char* map_path, const view_map& map) {
  page_caption caption;
  caption.debug = is_debug_map(map_path, map);
  caption.text = caption_from_run_log(map_path, map, caption.debug);
  return caption;
}

namespace {

// Text in the viewer's font as rows of '1' (dot) and '0', one dot a pixel.
json bitmap_of(const std::string& text) {
  rgb_image image;
  image.width = text_width(text.c_str(), 1);
  image.height = FONT_HEIGHT;
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
  draw_text(image, 0, 0, text.c_str(), 1, {255, 255, 255});
  json rows = json::array();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::string row;
    for (std::uint32_t x = 0; x < image.width; ++x) row += image.at(x, y).r ? '1' : '0';
    rows.push_back(row);
  }
  return {{"width", image.width}, {"height", image.height}, {"rows", rows}};
}

json look_json(const view_map& map) {
  json steps = json::array();
  for (const auto& step : MARKER_LABEL_STEPS) steps.push_back({{"from", step[0]}, {"dot", step[1]}});
  render_options debug;
  debug.debug = true;
  debug.legend = false;
  return {{"bonus_min_scale", bonus_min_scale()},
          {"texture_min_scale", TEXTURE_MIN_SCALE},
          {"marker",
           {{"min_diameter", MARKER_MIN_DIAMETER},
            {"tiles_across", 1.5},
            {"outline", MARKER_OUTLINE},
            {"halo", MARKER_HALO},
            {"label_steps", steps}}},
          {"debug_notice", layout_render(map, debug).caption_lines.at(0)},
          {"watermark", bitmap_of(WATERMARK)},
          {"watermark_share", 2.0 / 3.0},
          {"watermark_alpha", 2.0 / 3.0},
          {"watermark_copies", 3}};
}

// Every start in ascending location code with its marker and label.
json starts_json(const view_map& map) {
  json starts = json::array();
  std::vector<std::string> markers = start_markers(map);
  std::size_t next = 0;
  for (std::uint32_t loc = 0; loc < map.tiles.size(); ++loc) {
    TileWord word = map.tiles[loc];
    if (!is_human_start(word) && !is_computer_start(word)) continue;
    const std::string& label = markers[next++];
    starts.push_back({{"location", loc}, {"human", is_human_start(word)}, {"label", label},
                      {"bitmap", bitmap_of(label)}});
  }
  return starts;
}

// A legend swatch: a tile to draw (class, flags, special index, river
// links NE 1, SE 2, SW 4, NW 8) or a start marker.
json swatch_tile(tile_class c, int flags, int special, int links) {
  return {{"class", static_cast<int>(c)}, {"flags", flags}, {"special", special}, {"links", links}};
}
json swatch_marker(bool human) {
  const char* label = human ? "H" : "1";
  return {{"marker", human ? "human" : "computer"}, {"label", label}, {"bitmap", bitmap_of(label)}};
}

// The preview's legend, its labels and counts from legend_texts (what the
// map holds, bonus marks included), each with the swatch the preview draws
// for it.  The swatches follow the legend's order: the terrains held, then
// river, the two bonus resources, dead lands, the three special resources,
// the human and the computer starts.
json legend_json(const view_map& map, const map_stats& stats) {
  constexpr int RIVER_FLAG = 1, BONUS_1_FLAG = 2, BONUS_2_FLAG = 4;
  std::uint32_t human = 0, computer = 0;
  for (const start_info& s : stats.starts) {
    human += s.human;
    computer += s.computer && !s.human;
  }
  std::vector<std::pair<std::uint32_t, json>> swatches;
  for (int i = 0; i < TILE_CLASS_COUNT; ++i) swatches.push_back({stats.terrain[i], swatch_tile(static_cast<tile_class>(i), 0, 0, 0)});
  swatches.push_back({stats.river, swatch_tile(tile_class::grassland, RIVER_FLAG, 0, 1 | 4)});
  swatches.push_back({stats.bonus_1, swatch_tile(tile_class::grassland, BONUS_1_FLAG, 0, 0)});
  swatches.push_back({stats.bonus_2, swatch_tile(tile_class::grassland, BONUS_2_FLAG, 0, 0)});
  swatches.push_back({stats.dead_lands, swatch_tile(tile_class::desert, 0, 1, 0)});
  swatches.push_back({stats.special_1, swatch_tile(tile_class::desert, 0, 2, 0)});
  swatches.push_back({stats.special_2, swatch_tile(tile_class::desert, 0, 3, 0)});
  swatches.push_back({stats.special_3, swatch_tile(tile_class::desert, 0, 4, 0)});
  swatches.push_back({human, swatch_marker(true)});
  swatches.push_back({computer, swatch_marker(false)});
  render_options options;
  options.scale = std::max(bonus_min_scale(), options.scale);
  std::vector<std::string> texts = legend_texts(map, options);
  json legend = json::array();
  std::size_t next = 0;
  for (const std::string& text : texts) {
    std::size_t blank = text.rfind(' ');
    std::string label = text.substr(0, blank);
    std::uint32_t count = static_cast<std::uint32_t>(std::stoul(text.substr(blank + 1)));
    while (next < swatches.size() && swatches[next].first == 0) ++next;
    // A swatch of another count would be another entry's: leave it out.
    json swatch = next < swatches.size() && swatches[next].first == count ? swatches[next++].second : json(nullptr);
    legend.push_back({{"label", label}, {"count", count}, {"swatch", swatch}});
  }
  return legend;
}

json page_data(const view_map& map, const map_stats& stats, const map_facts& facts, const std::string& file,
               const page_caption& caption) {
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
                       {"hatched", c == tile_class::unassigned},
                       {"texture", c == tile_class::mountains ? "peak" : c == tile_class::hills ? "dome" : ""}});
  }
  j["classes"] = classes;
  j["colours"] = {{"river", colour_text(RIVER_COLOUR)},           {"bonus_1", colour_text(BONUS_1_COLOUR)},
                  {"bonus_2", colour_text(BONUS_2_COLOUR)},       {"dead_lands", colour_text(DEAD_LANDS_COLOUR)},
                  {"special_1", colour_text(SPECIAL_1_COLOUR)},   {"special_2", colour_text(SPECIAL_2_COLOUR)},
                  {"special_3", colour_text(SPECIAL_3_COLOUR)},
                  {"special_other", colour_text(terrain_colour(tile_class::unknown))},
                  {"human", colour_text(HUMAN_RING_COLOUR)},      {"computer", colour_text(COMPUTER_RING_COLOUR)},
                  {"human_text", colour_text(HUMAN_TEXT_COLOUR)}, {"computer_text", colour_text(COMPUTER_TEXT_COLOUR)},
                  {"marker_outline", colour_text(MARKER_OUTLINE_COLOUR)}, {"halo", colour_text(HALO_COLOUR)},
                  {"peak", colour_text(PEAK_COLOUR)},             {"ridge", colour_text(RIDGE_COLOUR)},
                  {"rim", colour_text(RIM_COLOUR)},               {"text", colour_text(TEXT_COLOUR)},
                  {"caption_background", colour_text(CAPTION_BACKGROUND_COLOUR)},
                  {"debug_caption", colour_text(DEBUG_CAPTION_COLOUR)},
                  {"background", colour_text(BACKGROUND_COLOUR)}, {"hatch", colour_text(HATCH_COLOUR)}};
  j["special_names"] = {"", feature_name(map_feature::dead_lands), feature_name(map_feature::special_1),
                        feature_name(map_feature::special_2), feature_name(map_feature::special_3),
                        feature_name(map_feature::special_other)};
  json names = json::object();
  for (const auto& [key, feature] : NAMED_FEATURES) names[key] = feature_name(feature);
  j["names"] = names;
  json words = json::array(), cls = json::array(), flags = json::array(), special = json::array(),
       yields = json::array(), ratings = json::array(), reasons = json::array();
  // Each reason's text once, the tiles point to it.
  std::vector<std::string> reason_texts;
  for (std::size_t loc = 0; loc < map.tiles.size(); ++loc) {
    TileWord word = map.tiles[loc];
    words.push_back(word);
    cls.push_back(static_cast<int>(tile_class_of(word)));
    flags.push_back(flags_of(word));
    special.push_back(special_index(word));
    const tile_facts& f = facts.tiles[loc];
    yields.push_back(f.has_yield ? json{f.yield.food, f.yield.material, f.yield.trade} : json(nullptr));
    ratings.push_back(f.rated ? json(f.rating) : json(nullptr));
    if (f.rated && f.rating == 0) {
      std::string text = unusable_text(f.verdict, grid_word(word));
      auto at = std::find(reason_texts.begin(), reason_texts.end(), text);
      if (at == reason_texts.end()) at = reason_texts.insert(at, text);
      reasons.push_back(at - reason_texts.begin());
    } else {
      reasons.push_back(nullptr);
    }
  }
  j["rating_reasons"] = reason_texts;
  j["tiles"] = {{"word", words}, {"class", cls},     {"flags", flags},
                {"special", special}, {"yield", yields}, {"rating", ratings}, {"reason", reasons}};
  j["ratings_refused"] = facts.ratings_refused;
  j["caption"] = caption.text;
  j["debug"] = caption.debug;
  j["look"] = look_json(map);
  j["starts"] = starts_json(map);
  j["legend"] = legend_json(map, stats);
  j["stats"] = stats_json(stats, file);
  return j;
}

}  // namespace

std::string unusable_text(const site_verdict& verdict, TileWord word) {
  switch (verdict.why) {
    case unusable_site::usable: break;
    case unusable_site::site_terrain:
      return std::string("no first city may stand on ") + tile_class_name(tile_class_of(word));
    case unusable_site::little_food:
      return "food " + std::to_string(verdict.food) + " from the site and its best three tiles unimproved, " +
             std::to_string(FIRST_FOOD_REFUSED + 1) + " needed";
    case unusable_site::no_material:
      return "no shield from the site and its best three tiles, even improved";
    case unusable_site::water_out_of_reach:
      return "inland, the " + std::to_string(verdict.water_tiles) +
             " water tiles of its city area cost all it scored";
  }
  return "";
}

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
  for (LocCode loc = 0; loc < total_no_of_tiles; ++loc)
    if (facts.tiles[loc].rated && facts.tiles[loc].rating == 0) facts.tiles[loc].verdict = judge_site(loc);
  return facts;
}

std::string page_data_text(const view_map& map, const map_stats& stats, const map_facts& facts,
                           const std::string& file, const page_caption& caption) {
  return page_data(map, stats, facts, file, caption).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string html_page(const view_map& map, const map_stats& stats, const map_facts& facts,
                      const std::string& file) {
  return html_page(map, stats, facts, file, page_caption_for(file.c_str(), map));
}

std::string html_page(const view_map& map, const map_stats& stats, const map_facts& facts, const std::string& file,
                      const page_caption& caption) {
  page_parts parts;
  parts.html = &page_files::viewer_html;
  parts.styles = {&page_files::map_view_css, &page_files::viewer_css};
  parts.scripts = {&page_files::map_view_js, &page_files::tile_facts_js, &page_files::viewer_js};
  parts.data = page_data_text(map, stats, facts, file, caption);
  return assemble_page(parts);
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
