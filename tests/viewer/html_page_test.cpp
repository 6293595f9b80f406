// landloom-view's interactive page: the facts it embeds against the
// generator's own yield model and rating, maps on which those routines would
// end the run, what the page embeds and how it is written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <dirent.h>

#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "positions/rating.h"
#include "positions/yields.h"
#include "viewer/html_page.h"
#include "viewer/viewer.h"
#include "viewer/web_page.h"
#include "world/world.h"

namespace landloom {
namespace {

using nlohmann::json;

std::string data_path(const std::string& name) { return std::string(LANDLOOM_SOURCE_DIR) + "/tests/viewer/data/" + name; }

// The browser test's fixture: Desert, map size 35, seed 3, two opponents.
view_map desert_35() {
  view_map map;
  read_result r = read_map_file(data_path("desert-35.tavu").c_str(), map);
  EXPECT_EQ(r.status, VIEW_OK) << r.reason;
  return map;
}

view_map grid_of(std::uint32_t width, std::uint32_t height, TileWord fill) {
  view_map map;
  map.width = width;
  map.height = height;
  map.tiles.assign(static_cast<std::size_t>(width) * height, fill | MAP_FILE_BITS);
  return map;
}

void put(view_map& map, std::uint32_t column, std::uint32_t row, TileWord word) {
  map.tiles[row * map.width + column] = word == UNASSIGNED ? word : word | MAP_FILE_BITS;
}

// The yield the page shows, from the yield model's description of "the tile
// as it lies": government 4, both bonuses counting, trade uncapped, nothing
// else switched on.
modifier_record as_it_lies() {
  modifier_record mod{};
  mod.resource_stage = 4;
  mod.government = 4;
  mod.trade_uncapped = TRUE_BYTE;
  return mod;
}

// The map in the world grid as the generator holds it (no file bits), with
// a captured run log, for the reference ratings.
void load_reference_grid(const view_map& map) {
  test::fresh_grid(map.width, map.height);
  for (std::size_t i = 0; i < map.tiles.size(); ++i)
    world[i] = map.tiles[i] == UNASSIGNED ? UNASSIGNED : map.tiles[i] & ~MAP_FILE_BITS;
}

json embedded_data(const std::string& page) {
  const std::string open = "<script id=\"map-data\" type=\"application/json\">";
  std::size_t from = page.find(open);
  EXPECT_NE(from, std::string::npos);
  from += open.size();
  return json::parse(page.substr(from, page.find("</script>", from) - from));
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PageFacts, EveryTileOfARealMapAsTheGeneratorsRoutinesGiveIt) {
  view_map map = desert_35();
  map_facts facts = compute_map_facts(map);
  EXPECT_EQ(facts.ratings_refused, "");
  load_reference_grid(map);
  const modifier_record mod = as_it_lies();
  unsigned rated_above_zero = 0;
  for (LocCode loc = 0; loc < total_no_of_tiles; ++loc) {
    SCOPED_TRACE("location " + std::to_string(loc));
    tile_class c = tile_class_of(map.tiles[loc]);
    const tile_facts& f = facts.tiles[loc];
    ASSERT_EQ(f.has_yield, c != tile_class::ocean);
    if (f.has_yield) {
      yield_triple y;
      tile_resources(world[loc], &mod, &y);
      EXPECT_EQ(f.yield.food, y.food);
      EXPECT_EQ(f.yield.material, y.material);
      EXPECT_EQ(f.yield.trade, y.trade);
    }
    ASSERT_EQ(f.rated, tile_class_is_land(c));
    // One site at a time, outside a rating batch: the page rates the whole
    // grid in one batch, which must give the same.
    if (f.rated) {
      EXPECT_EQ(f.rating, rate_1st_pos(loc));
    }
    if (f.rated && f.rating > 0) ++rated_above_zero;
  }
  EXPECT_GT(rated_above_zero, 5u);
  EXPECT_EQ(test::log_text(), "");
}

// A debug map of a run that stopped before the coast was made: land borders
// OCEAN, so the sites whose city areas reach it are left out, and the others
// are rated as they would be one by one.
TEST(PageFacts, DebugMapRatesTheSitesItCan) {
  view_map map;
  ASSERT_EQ(read_map_file(data_path("debug-35.tavu").c_str(), map).status, VIEW_OK);
  map_facts facts = compute_map_facts(map);
  load_reference_grid(map);
  unsigned left_out = 0, rated = 0;
  for (LocCode loc = 0; loc < total_no_of_tiles; ++loc) {
    if (!tile_class_is_land(tile_class_of(map.tiles[loc]))) continue;
    if (!facts.tiles[loc].rated) {
      ++left_out;
      continue;
    }
    ++rated;
    EXPECT_EQ(facts.tiles[loc].rating, rate_1st_pos(loc)) << "location " << loc;
  }
  EXPECT_GT(left_out, 0u);
  EXPECT_GT(rated, left_out);
  EXPECT_EQ(test::log_text(), "");
}

// What the page shows for a tile, in its words, from the viewer's classifiers
// and the generator's routines.
json shown_for(const view_map& map, std::uint32_t column, std::uint32_t row) {
  const LocCode loc = row * map.width + column;
  const TileWord word = map.tiles[loc];
  const tile_class c = tile_class_of(word);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(word));
  std::string bonus = has_bonus_1(word) && has_bonus_2(word) ? "BONUS_RESOURCE_1, BONUS_RESOURCE_2"
                      : has_bonus_1(word)                    ? "BONUS_RESOURCE_1"
                      : has_bonus_2(word)                    ? "BONUS_RESOURCE_2"
                                                             : "none";
  TileWord special = special_resource_of(word);
  std::string special_name = special == 0                    ? "none"
                             : special == DEAD_LANDS         ? "DEAD_LANDS"
                             : special == SPECIAL_RESOURCE_1 ? "SPECIAL_RESOURCE_1"
                             : special == SPECIAL_RESOURCE_2 ? "SPECIAL_RESOURCE_2"
                             : special == SPECIAL_RESOURCE_3 ? "SPECIAL_RESOURCE_3"
                                                             : "other";
  std::string start = is_human_start(word) && is_computer_start(word) ? "human + computer"
                      : is_human_start(word)                          ? "human"
                      : is_computer_start(word)                       ? "computer"
                                                                      : "none";
  if (start != "none") {
    std::vector<std::string> markers = start_markers(map);
    std::size_t index = 0;
    for (LocCode l = 0; l < loc; ++l) index += is_human_start(map.tiles[l]) || is_computer_start(map.tiles[l]);
    start += ", marker " + markers.at(index);
  }
  std::string yield = "none (not in the yield model)";
  if (c != tile_class::ocean) {
    const modifier_record mod = as_it_lies();
    yield_triple y;
    tile_resources(world[loc], &mod, &y);
    yield = std::to_string(y.food) + " / " + std::to_string(y.material) + " / " + std::to_string(y.trade);
  }
  std::string rating = "none (not land)";
  if (tile_class_is_land(c)) {
    std::uint16_t r = rate_1st_pos(loc);
    rating = std::to_string(r) + (r == 0 ? " (unusable: " + unusable_text(judge_site(loc), world[loc]) + ")" : "");
  }
  return {{"column", column}, {"row", row}, {"location", std::to_string(loc)}, {"word", hex},
          {"terrain", tile_class_name(c)}, {"river", has_river(word) ? "yes" : "no"}, {"bonus", bonus},
          {"special", special_name}, {"start", start}, {"yield", yield}, {"rating", rating}};
}

// The browser test points at these tiles and expects these values.
TEST(PageFacts, TheBrowserTestsExpectedValuesAreTheGeneratorsOwn) {
  view_map map = desert_35();
  load_reference_grid(map);
  json expected = json::parse(test::read_file(data_path("desert-35.expect.json")));
  ASSERT_GE(expected["tiles"].size(), 6u);
  for (const json& tile : expected["tiles"]) {
    json shown = shown_for(map, tile["column"], tile["row"]);
    EXPECT_EQ(tile, shown) << "expected " << tile.dump() << "\n   shown " << shown.dump();
  }
}

// Maps the viewer accepts on which the generator's routines would end the
// run (a reserved terrain code in a flood, OCEAN or an unassigned tile in a
// city area, a grid the neighbour lists are not laid out for): the page
// leaves those ratings out and says why.
struct hostile_case {
  const char* name;
  view_map map;
  const char* refused;        // expected start of ratings_refused, "" for none
  std::uint32_t column, row;  // a tile to look at
  bool has_yield, rated;
  std::uint16_t rating;
};

std::vector<hostile_case> hostile_cases() {
  std::vector<hostile_case> cases;
  view_map debug = grid_of(30, 46, OCEAN);
  put(debug, 10, 10, GRASSLAND);
  put(debug, 11, 10, UNASSIGNED);
  put(debug, 20, 20, GLACIER);
  cases.push_back({"GrasslandBesideOceanIsNotRated", debug, "", 10, 10, true, false, 0});
  cases.push_back({"UnassignedHasNoYieldNorRating", debug, "", 11, 10, false, false, 0});
  cases.push_back({"GlacierBesideOceanRatesZero", debug, "", 20, 20, true, true, 0});
  view_map reserved = grid_of(30, 46, GRASSLAND);
  put(reserved, 29, 45, 8);
  cases.push_back({"ReservedTerrainCodeStopsEveryRating", reserved, "the map holds reserved", 0, 0, true, false, 0});
  cases.push_back({"ReservedTerrainCodeHasNoYield", reserved, "the map holds reserved", 29, 45, false, false, 0});
  cases.push_back({"TallNarrowGrid", grid_of(1, 875, GRASSLAND), "the grid is not", 0, 400, true, false, 0});
  cases.push_back({"SingleTile", grid_of(1, 1, HILLS | RIVER), "the grid is not", 0, 0, true, false, 0});
  return cases;
}

class HostilePageFacts : public testing::TestWithParam<hostile_case> {};

TEST_P(HostilePageFacts, LeftOutNeverEndingTheRun) {
  const hostile_case& c = GetParam();
  map_facts facts = compute_map_facts(c.map);
  EXPECT_EQ(facts.ratings_refused.rfind(c.refused, 0), 0u) << facts.ratings_refused;
  if (!*c.refused) {
    EXPECT_EQ(facts.ratings_refused, "");
  }
  const tile_facts& f = facts.tiles[c.row * c.map.width + c.column];
  EXPECT_EQ(f.has_yield, c.has_yield);
  EXPECT_EQ(f.rated, c.rated);
  EXPECT_EQ(f.rating, c.rating);
  // The page is made from them all the same.
  std::string page = html_page(c.map, compute_stats(c.map), facts, "hostile.tavu");
  EXPECT_EQ(embedded_data(page)["ratings_refused"], facts.ratings_refused);
}

INSTANTIATE_TEST_SUITE_P(Maps, HostilePageFacts, testing::ValuesIn(hostile_cases()),
                         [](const testing::TestParamInfo<hostile_case>& info) { return std::string(info.param.name); });

TEST(Page, SelfContainedAndSafeForAnyFileName) {
  view_map map = desert_35();
  const std::string file = "</script><script>alert(1)<!--/page<b>\xff\xfe.tavu";
  std::string page = html_page(map, compute_stats(map), compute_map_facts(map), file);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(count_of(page, "</script"), 4u);  // the data's and the three scripts' own
  EXPECT_EQ(count_of(page, "<script"), 4u);
  for (const char* external : {"http:", "https:", "src=", "href=", "@import", "url("})
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'; script-src 'sha256-"),
            std::string::npos);
  EXPECT_EQ(page.find("unsafe-inline"), std::string::npos);
  json data = embedded_data(page);
  EXPECT_EQ(data["title"], "page<b>\xef\xbf\xbd\xef\xbf\xbd.tavu");
  EXPECT_EQ(data["stats"]["file"], "</script><script>alert(1)<!--/" + data["title"].get<std::string>());
  EXPECT_EQ(data["width"], 30);
  EXPECT_EQ(data["tiles"]["word"].size(), 1380u);
  // The colours are the PNG preview's.
  EXPECT_EQ(data["classes"][static_cast<int>(tile_class::desert)]["colour"].get<std::string>().size(), 7u);
  char desert[8];
  rgb d = terrain_colour(tile_class::desert);
  std::snprintf(desert, sizeof desert, "#%02x%02x%02x", d.r, d.g, d.b);
  EXPECT_EQ(data["classes"][static_cast<int>(tile_class::desert)]["colour"], desert);
  // The statistics under the keys of --json.
  map_stats stats = compute_stats(map);
  EXPECT_EQ(data["stats"]["land"]["count"], stats.land);
  EXPECT_EQ(data["stats"]["starts"].size(), stats.starts.size());
  EXPECT_EQ(data["stats"]["closest_starts"], 1450);
}

// A page put together from its parts: every script and style inline, in
// order and byte for byte (what their digests cover), named by digest in the
// policy and nothing else allowed; data that looks like markup stays data.
TEST(WebPage, PartsInlineAndNamedByDigestInThePolicy) {
  const web_file html{"t.html", "<head><!--@policy@--><!--@styles@--></head><body><!--@data@--><!--@scripts@--></body>",
                      "sha256-html"};
  const web_file css{"a.css", "p { color: red; }\n", "sha256-css="};
  const web_file js1{"a.js", "\"use strict\";\nlet a = 1;\n", "sha256-one="}, js2{"b.js", "a += 1;", "sha256-two="};
  page_parts parts;
  parts.html = &html;
  parts.styles = {&css};
  parts.scripts = {&js1, &js2};
  parts.data = "{\"x\": \"</script><!--@scripts@-->\"}";
  EXPECT_EQ(assemble_page(parts),
            "<head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
            "'sha256-one=' 'sha256-two='; style-src 'sha256-css='; base-uri 'none'; form-action 'none'\">"
            "<style>p { color: red; }\n</style>\n</head><body>"
            "<script id=\"map-data\" type=\"application/json\">{\"x\": \"\\u003c/script>\\u003c!--@scripts@-->\"}</script>"
            "<script>\"use strict\";\nlet a = 1;\n</script>\n<script>a += 1;</script>\n</body>");
  parts.styles.clear();
  EXPECT_NE(page_policy(parts).find("style-src 'none'"), std::string::npos);
}

// ---- the preview's look ----

rgb colour_of(const json& text) {
  unsigned r = 0, g = 0, b = 0;
  std::sscanf(text.get<std::string>().c_str(), "#%02x%02x%02x", &r, &g, &b);
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

bool image_holds(const rgb_image& image, rgb colour) {
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x)
      if (image.at(x, y) == colour) return true;
  return false;
}

rgb_image map_only(const view_map& map, unsigned scale) {
  render_options options;
  options.scale = scale;
  options.legend = false;
  return render_map(map, options);
}

// The page's caption and debug notice are the preview's: from the run log
// beside the map, and for a map named as the debug map.
TEST(PageLook, CaptionAndDebugNoticeAsThePreviewHasThem) {
  view_map map = desert_35();
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/desert-35.tavu", test::read_file(data_path("desert-35.tavu")));
  test::write_file(dir + "/landloom.log", test::read_file(data_path("desert-35.run.log")));
  json expected = json::parse(test::read_file(data_path("desert-35.expect.json")));
  json data = embedded_data(html_page(map, compute_stats(map), compute_map_facts(map), dir + "/desert-35.tavu"));
  EXPECT_EQ(data["caption"], expected["caption"]);
  EXPECT_EQ(data["caption"], caption_from_run_log((dir + "/desert-35.tavu").c_str(), map, false));
  EXPECT_EQ(data["debug"], false);

  view_map debug_map;
  ASSERT_EQ(read_map_file(data_path("debug-35.tavu").c_str(), debug_map).status, VIEW_OK);
  page_caption caption = page_caption_for((dir + "/debug.tavu map").c_str(), debug_map);
  EXPECT_TRUE(caption.debug);
  json debug = embedded_data(html_page(debug_map, compute_stats(debug_map), compute_map_facts(debug_map),
                                       dir + "/debug.tavu map", caption));
  EXPECT_EQ(debug["debug"], true);
  EXPECT_EQ(debug["caption"], caption.text);
  render_options options;
  options.debug = true;
  EXPECT_EQ(debug["look"]["debug_notice"], layout_render(debug_map, options).caption_lines.at(0));
}

// The markers' labels, the legend's entries and the zoom of the bonus marks
// come from the preview's own routines.
TEST(PageLook, MarkersLegendAndBonusZoomAreThePreviews) {
  view_map map = desert_35();
  json data = embedded_data(html_page(map, compute_stats(map), compute_map_facts(map), "x.tavu", {}));
  std::vector<std::string> markers = start_markers(map);
  ASSERT_EQ(data["starts"].size(), markers.size());
  for (std::size_t i = 0; i < markers.size(); ++i) {
    EXPECT_EQ(data["starts"][i]["label"], markers[i]);
    EXPECT_EQ(data["starts"][i]["location"], compute_stats(map).starts[i].loc);
    EXPECT_EQ(data["starts"][i]["bitmap"]["width"], text_width(markers[i].c_str(), 1));
  }
  unsigned threshold = bonus_min_scale();
  EXPECT_EQ(data["look"]["bonus_min_scale"], threshold);
  render_options at, below, hidden;
  at.scale = threshold;
  below.scale = threshold - 1;
  hidden.scale = threshold;
  hidden.bonus = false;
  EXPECT_GT(legend_texts(map, at).size(), legend_texts(map, hidden).size());
  EXPECT_EQ(legend_texts(map, below).size(), legend_texts(map, hidden).size());
  std::vector<std::string> texts = legend_texts(map, at);
  ASSERT_EQ(data["legend"].size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const json& e = data["legend"][i];
    EXPECT_EQ(e["label"].get<std::string>() + " " + std::to_string(e["count"].get<unsigned>()), texts[i]);
    EXPECT_FALSE(e["swatch"].is_null()) << texts[i];
  }
  EXPECT_EQ(data["legend"].back()["swatch"]["marker"], "computer");
  // Every kind of entry finds its swatch on a map that holds them all.
  view_map all = grid_of(30, 46, DESERT);
  const TileWord words[] = {COAST, GRASSLAND | RIVER, PRAIRIE | BONUS_RESOURCE_1, TUNDRA | BONUS_RESOURCE_2,
                            GLACIER | DEAD_LANDS, TERRAIN_7 | SPECIAL_RESOURCE_1, FOREST | SPECIAL_RESOURCE_2,
                            HILLS | SPECIAL_RESOURCE_3, MOUNTAINS | HUMAN_START, GRASSLAND | COMPUTER_START, UNASSIGNED};
  for (std::uint32_t i = 0; i < std::size(words); ++i) put(all, 2 * i, 3, words[i]);
  json legend = embedded_data(html_page(all, compute_stats(all), compute_map_facts(all), "x.tavu", {}))["legend"];
  ASSERT_EQ(legend.size(), legend_texts(all, at).size());
  for (const json& e : legend) EXPECT_FALSE(e["swatch"].is_null()) << e.dump();
}

// The colours and sizes the page has of its own are those the preview draws.
TEST(PageLook, TexturesRimsAndMarkersAsThePreviewDrawsThem) {
  view_map map = desert_35();
  json data = embedded_data(html_page(map, compute_stats(map), compute_map_facts(map), "x.tavu", {}));
  const json& colours = data["colours"];
  const json& look = data["look"];
  unsigned textured = look["texture_min_scale"];
  struct case_ {
    TileWord word;
    const char* colour;
  } cases[] = {{MOUNTAINS, "peak"}, {HILLS, "ridge"}, {GRASSLAND | BONUS_RESOURCE_1, "rim"}, {DESERT | DEAD_LANDS, "rim"}};
  for (const case_& c : cases) {
    SCOPED_TRACE(c.colour);
    view_map tile = grid_of(1, 1, c.word);
    EXPECT_TRUE(image_holds(map_only(tile, textured), colour_of(colours[c.colour])));
    if (c.word == MOUNTAINS || c.word == HILLS) {
      EXPECT_FALSE(image_holds(map_only(tile, textured - 1), colour_of(colours[c.colour])));
    }
  }
  // A marker is as wide as the page draws it, its halo included.
  view_map one = grid_of(30, 46, DESERT);
  put(one, 10, 10, DESERT | COMPUTER_START);
  const rgb desert = terrain_colour(tile_class::desert);
  for (unsigned scale : {4u, 12u, 20u, 32u}) {
    SCOPED_TRACE(scale);
    rgb_image image = map_only(one, scale);
    EXPECT_TRUE(image_holds(image, colour_of(colours["halo"])));
    std::uint32_t cx = 0, cy = 0;
    tile_centre_pixel(one, scale, 10, 10, cx, cy);
    unsigned across = 0;
    for (std::uint32_t x = 0; x < image.width; ++x) across += !(image.at(x, cy) == desert);
    double diameter = std::max(look["marker"]["min_diameter"].get<double>(), look["marker"]["tiles_across"].get<double>() * scale);
    EXPECT_NEAR(across, diameter + 2 * look["marker"]["halo"].get<double>(), 1.0);
  }
}

// ---- writing the page ----

mode_t mode_of(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? s.st_mode & 07777 : 0;
}

TEST(PageFile, WrittenWholeWithTheModeOfTheFileItReplaces) {
  std::string dir = test::make_temp_dir(), path = dir + "/page.html";
  mode_t old_mask = umask(022);
  EXPECT_EQ(write_file_atomically("first", path.c_str()).status, VIEW_OK);
  EXPECT_EQ(test::read_file(path), "first");
  EXPECT_EQ(mode_of(path), 0644u);
  chmod(path.c_str(), 0640);
  EXPECT_EQ(write_file_atomically("second", path.c_str()).status, VIEW_OK);
  EXPECT_EQ(test::read_file(path), "second");
  EXPECT_EQ(mode_of(path), 0640u);
  umask(old_mask);
  EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"page.html"});
}

struct write_failure_case {
  const char* name;
  std::string path;
  int status;
  const char* reason;
};

class PageFileFailure : public testing::TestWithParam<write_failure_case> {};

TEST_P(PageFileFailure, ReportedWithTheViewersStatus) {
  const write_failure_case& c = GetParam();
  read_result r = write_file_atomically(std::string(5000, 'x'), c.path.c_str());
  EXPECT_EQ(r.status, c.status);
  EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
  EXPECT_NE(r.reason.find(c.path), std::string::npos) << r.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PageFileFailure,
    testing::Values(write_failure_case{"NoSuchDirectory", "/nonexistent-landloom-dir/page.html", VIEW_CANNOT_OPEN,
                                       "cannot open"},
                    write_failure_case{"DiskFull", "/dev/full", VIEW_CANNOT_OPEN, "No space left on device"},
                    write_failure_case{"Directory", "/tmp", VIEW_CANNOT_OPEN, "cannot open"}),
    [](const testing::TestParamInfo<write_failure_case>& info) { return std::string(info.param.name); });

TEST(PageFile, DeviceIsWrittenInPlaceNeverReplaced) {
  EXPECT_EQ(write_file_atomically("page", "/dev/null").status, VIEW_OK);
  struct stat s {};
  ASSERT_EQ(::stat("/dev/null", &s), 0);
  EXPECT_TRUE(S_ISCHR(s.st_mode));
  ASSERT_EQ(::stat("/dev/full", &s), 0);
  EXPECT_TRUE(S_ISCHR(s.st_mode));
}

// In a death test's child: 100,000 bytes under a 1,000-byte file-size limit.
[[noreturn]] void write_under_size_limit(const std::string& path) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  read_result r = write_file_atomically(std::string(100000, 'x'), path.c_str());
  std::fprintf(stderr, "%s\n", r.reason.c_str());
  std::exit(r.status);
}

// A write cut short (here by a file-size limit) leaves the previous page as
// it was and no temporary file behind.
TEST(PageFile, FailedWriteKeepsThePreviousPage) {
  std::string dir = test::make_temp_dir(), path = dir + "/page.html";
  test::write_file(path, "previous page");
  EXPECT_EXIT(write_under_size_limit(path), testing::ExitedWithCode(VIEW_CANNOT_OPEN),
              "cannot write .*File too large");
  EXPECT_EQ(test::read_file(path), "previous page");
  EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"page.html"});
}

TEST(PageCommandLine, HtmlOutputIsThePageAndFailuresUseTheViewersStatuses) {
  std::string dir = test::make_temp_dir();
  std::string map = data_path("desert-35.tavu");
  test::run_result ok = test::run_program(dir, LANDLOOM_VIEW_EXE, {map, "-o", "Page.HTML"});
  EXPECT_EQ(ok.status, VIEW_OK) << ok.err;
  EXPECT_EQ(ok.out, "");
  std::string page = test::read_file(dir + "/Page.HTML");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(embedded_data(page)["title"], "desert-35.tavu");
  test::run_result missing = test::run_program(dir, LANDLOOM_VIEW_EXE, {map, "-o", "no/such/dir/page.html"});
  EXPECT_EQ(missing.status, VIEW_CANNOT_OPEN);
  EXPECT_NE(missing.err.find("landloom-view: cannot open \"no/such/dir/page.html\""), std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace landloom
