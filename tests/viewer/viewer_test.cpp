// landloom-view: reading (and refusing) map files, the PNG and terminal
// previews of a hand-made map, its statistics, and the previews of real maps.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "viewer/viewer.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom {
namespace {

std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string header(std::uint32_t width, std::uint32_t height) {
  return std::string("tAvuMap\0", 8) + le32(0) + le32(0) + le32(width) + le32(height);
}

// A map file as the generator writes it: bits 27-30 set in every word.
std::string map_bytes(std::uint32_t width, std::uint32_t height, const std::vector<TileWord>& words) {
  std::string bytes = header(width, height);
  for (TileWord w : words) bytes += le32(w | MAP_FILE_BITS);
  return bytes;
}

// The hand-made 6 x 4 map: every terrain, every marker, a start whose
// nearest neighbour lies across the east-west wrap.
const std::vector<TileWord> FIXTURE = {
    // row 0
    COAST, OCEAN, GLACIER, DESERT | SPECIAL_RESOURCE_2, OCEAN, GRASSLAND | BONUS_RESOURCE_1,
    // row 1 (shifted half a tile east)
    OCEAN, FOREST, HILLS, MOUNTAINS, UNASSIGNED, 8,
    // row 2
    TUNDRA | COMPUTER_START, GRASSLAND | RIVER, GRASSLAND | RIVER, TERRAIN_7, PRAIRIE | HUMAN_START,
    COAST | BONUS_RESOURCE_2,
    // row 3
    OCEAN | RIVER, COAST, DESERT | DEAD_LANDS, MOUNTAINS | SPECIAL_RESOURCE_1, TERRAIN_7 | SPECIAL_RESOURCE_3,
    GRASSLAND | COMPUTER_START,
};
constexpr std::uint32_t FIXTURE_W = 6, FIXTURE_H = 4;

view_map fixture_map() {
  std::string bytes = map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE);
  view_map map;
  read_result r = parse_map_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), map);
  EXPECT_EQ(r.status, VIEW_OK) << r.reason;
  return map;
}

test::run_result run_view(const std::string& dir, const std::vector<std::string>& args) {
  return test::run_program(dir, LANDLOOM_VIEW_EXE, args);
}

// Decodes a PNG file into 8-bit RGB.
bool read_png(const std::string& path, rgb_image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
}

TEST(MapFile, FixtureKeepsEveryWordInLocationOrder) {
  view_map map = fixture_map();
  ASSERT_EQ(map.width, FIXTURE_W);
  ASSERT_EQ(map.height, FIXTURE_H);
  ASSERT_EQ(map.tiles.size(), FIXTURE.size());
  EXPECT_EQ(map.tiles[10], UNASSIGNED);
  EXPECT_EQ(tile_class_of(map.tiles[9]), tile_class::mountains);
  EXPECT_EQ(tile_class_of(map.tiles[11]), tile_class::unknown);
  EXPECT_EQ(map.tiles[16], PRAIRIE | HUMAN_START | MAP_FILE_BITS);
}

// Any width x height up to 9600 tiles is read, not only the generator's six.
TEST(MapFile, AcceptsAnyGridUpToTheLargest) {
  for (auto [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {7, 3}, {1, 9600}, {100, 96}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    std::string bytes = map_bytes(w, h, std::vector<TileWord>(w * h, GRASSLAND));
    view_map map;
    read_result r = parse_map_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), map);
    ASSERT_EQ(r.status, VIEW_OK) << r.reason;
    rgb_image image = render_map(map, SCALE_MIN);
    EXPECT_GE(image.width, w * SCALE_MIN);
  }
}

// Every malformed file is refused by the program with one line naming the
// file and the fault, and the invalid-input status.
TEST(MapFile, MalformedFilesAreRefusedWithTheirReason) {
  const std::string valid = map_bytes(30, 46, std::vector<TileWord>(30 * 46, OCEAN));
  struct malformed {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const std::vector<malformed> cases = {
      {"empty file", "", "empty file"},
      {"half a magic", "tAvuM", "truncated header: 5 bytes, a map file starts with a 24-byte header"},
      {"header one byte short", valid.substr(0, 23), "truncated header: 23 bytes, a map file starts with a 24-byte header"},
      {"wrong magic", "tAvuMaq" + valid.substr(7), "not a map file (no tAvuMap magic)"},
      {"magic without its zero byte", "tAvuMapX" + valid.substr(8), "not a map file (no tAvuMap magic)"},
      {"text file", "[map_type]\nmap_type = Arctic\n", "not a map file (no tAvuMap magic)"},
      {"reserved word set", std::string("tAvuMap\0", 8) + le32(1) + le32(0) + valid.substr(16),
       "reserved header words are 00000001 00000000, not zero"},
      {"zero width", header(0, 46), "zero width or height (0 x 46)"},
      {"zero height", header(30, 0) + valid.substr(24), "zero width or height (30 x 0)"},
      {"one tile too many", header(97, 99), "grid of 97 x 99 tiles is larger than 9600 tiles"},
      {"size wrapping to zero in 32 bits", header(0x40000000, 4),
       "grid of 1073741824 x 4 tiles is larger than 9600 tiles"},
      {"huge size", header(0xFFFFFFFF, 0xFFFFFFFF), "grid of 4294967295 x 4294967295 tiles is larger than 9600 tiles"},
      {"last tile cut short", valid.substr(0, valid.size() - 1), "truncated: 5543 bytes, a 30 x 46 map has 5544 bytes"},
      {"header only", valid.substr(0, 24), "truncated: 24 bytes, a 30 x 46 map has 5544 bytes"},
      {"size fields of a larger grid", header(60, 70) + valid.substr(24),
       "truncated: 5544 bytes, a 60 x 70 map has 16824 bytes"},
      {"one byte too many", valid + "x", "5545 bytes, a 30 x 46 map has only 5544 bytes"},
      {"longer than any map", valid + std::string(40000, '\0'), "more than 38424 bytes, a 30 x 46 map has only 5544 bytes"},
  };
  std::string dir = test::make_temp_dir();
  for (const malformed& c : cases) {
    SCOPED_TRACE(c.name);
    view_map map;
    read_result r = parse_map_bytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), map);
    EXPECT_EQ(r.status, VIEW_INVALID_MAP);
    EXPECT_EQ(r.reason, c.reason);
    test::write_file(dir + "/bad map", c.bytes);
    test::run_result run = run_view(dir, {"bad map", "-o", "out.png", "--ascii", "--stats"});
    EXPECT_EQ(run.status, VIEW_INVALID_MAP);
    EXPECT_EQ(run.err, std::string("landloom-view: \"bad map\": ") + c.reason + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(test::file_exists(dir + "/out.png"));
  }
}

TEST(MapFile, MissingOrUnreadableFiles) {
  std::string dir = test::make_temp_dir();
  test::run_result missing = run_view(dir, {"nothing here.tavu map"});
  EXPECT_EQ(missing.status, VIEW_NO_SUCH_FILE);
  EXPECT_EQ(missing.err, "landloom-view: \"nothing here.tavu map\": no such file\n");
  test::run_result directory = run_view(dir, {"."});
  EXPECT_EQ(directory.status, VIEW_CANNOT_OPEN);
  EXPECT_EQ(directory.err, "landloom-view: \".\": cannot read: Is a directory\n");
}

// The generator's own distance on its smallest grid is the reference.
TEST(Statistics, DistanceMatchesTheGenerator) {
  test::fresh_grid(30, 46);
  for (LocCode a = 0; a < total_no_of_tiles; a += 7)
    for (LocCode b = 0; b < total_no_of_tiles; b += 13) {
      ASSERT_EQ(view_distance(30, a, b), dist_tile_to_tile(a, b)) << "tiles " << a << " and " << b;
    }
}

// The flags of an unassigned word (all bits set) must not count as river,
// resources or starts.
TEST(Statistics, CountsOfTheFixture) {
  map_stats s = compute_stats(fixture_map());
  EXPECT_EQ(s.tiles, 24u);
  EXPECT_EQ(s.map_size, 0u);
  const std::uint32_t expected_terrain[TILE_CLASS_COUNT] = {4, 3, 4, 2, 1, 1, 1, 2, 1, 1, 2, 1, 1};
  for (int i = 0; i < TILE_CLASS_COUNT; ++i) {
    SCOPED_TRACE(tile_class_name(static_cast<tile_class>(i)));
    EXPECT_EQ(s.terrain[i], expected_terrain[i]);
  }
  EXPECT_EQ(s.land, 15u);
  EXPECT_EQ(share_hundredths(s.land, s.tiles), 6250u);
  EXPECT_EQ(s.river, 3u);
  EXPECT_EQ(s.bonus_1, 1u);
  EXPECT_EQ(s.bonus_2, 1u);
  EXPECT_EQ(s.dead_lands, 1u);
  EXPECT_EQ(s.special_1, 1u);
  EXPECT_EQ(s.special_2, 1u);
  EXPECT_EQ(s.special_3, 1u);
  EXPECT_EQ(s.special_other, 0u);
  ASSERT_EQ(s.starts.size(), 3u);
  // (0,2) is 100 from (5,3) across the wrap; (4,2) is 250 from (5,3).
  struct expected_start {
    std::uint32_t column, row;
    bool human;
    std::uint16_t nearest;
  };
  const expected_start expected[3] = {{0, 2, false, 100}, {4, 2, true, 250}, {5, 3, false, 100}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.starts[i].column, expected[i].column);
    EXPECT_EQ(s.starts[i].row, expected[i].row);
    EXPECT_EQ(s.starts[i].human, expected[i].human);
    EXPECT_EQ(s.starts[i].computer, !expected[i].human);
    EXPECT_TRUE(s.starts[i].has_nearest);
    EXPECT_EQ(s.starts[i].nearest_distance, expected[i].nearest);
  }
}

TEST(Statistics, TextAndJsonOfTheFixture) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/fixture.tavu map", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  test::run_result text = run_view(dir, {"fixture.tavu map"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err, "landloom-view: \"fixture.tavu map\": warning: 1 tile words with a reserved terrain code\n");
  for (const char* line : {"size:      6 x 4, 24 tiles\n", "  GRASSLAND       4  16.67%\n", "  UNASSIGNED      1  4.17%\n",
                           "land:      15 tiles, 62.50%\n", "river:     3 tiles\n",
                           "  computer  column 0, row 2, nearest other start 100\n",
                           "  human     column 4, row 2, nearest other start 250\n", "closest starts: 100\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << text.out;
  }
  test::run_result json = run_view(dir, {"fixture.tavu map", "--stats", "--json"});
  EXPECT_EQ(json.status, 0);
  for (const char* part : {"\"file\": \"fixture.tavu map\"", "\"width\": 6", "\"map_size\": null",
                           "\"GRASSLAND\": {\"count\": 4, \"percent\": 16.67}", "\"land\": {\"count\": 15, \"percent\": 62.50}",
                           "\"river_tiles\": 3", "\"BONUS_RESOURCE_2\": 1",
                           "{\"kind\": \"human\", \"column\": 4, \"row\": 2, \"location\": 16, \"nearest\": 250}",
                           "\"closest_starts\": 100\n}\n"}) {
    EXPECT_NE(json.out.find(part), std::string::npos) << "missing: " << part << "in:\n" << json.out;
  }
}

TEST(Statistics, LoneStartAndNoStarts) {
  view_map map;
  map.width = 3;
  map.height = 2;
  map.tiles = {OCEAN, GRASSLAND | HUMAN_START, OCEAN, OCEAN, OCEAN, OCEAN};
  map_stats one = compute_stats(map);
  ASSERT_EQ(one.starts.size(), 1u);
  EXPECT_FALSE(one.starts[0].has_nearest);
  std::FILE* out = std::tmpfile();
  print_stats_json(out, "x", one);
  map.tiles[1] = GRASSLAND;
  print_stats_json(out, "x", compute_stats(map));
  std::rewind(out);
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), out));
  std::fclose(out);
  EXPECT_NE(text.find("\"nearest\": null}\n  ],\n  \"closest_starts\": null\n}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"starts\": [],\n  \"closest_starts\": null\n}\n"), std::string::npos) << text;
}

// Centres (in pixels at scale 12) of tiles of both row parities: column x of
// row y sits at ((2x + y mod 2 + 1) * 6, (y + 1) * 6).
TEST(PngPreview, ColoursAtKnownTilePositions) {
  rgb_image image = render_map(fixture_map(), 12);
  ASSERT_GE(image.width, 72u);
  ASSERT_EQ(map_part_height(fixture_map(), 12), 30u);
  struct probe {
    const char* what;
    std::uint32_t px, py;
    rgb colour;
  };
  const std::vector<probe> probes = {
      {"GLACIER (2,0), even row", 30, 6, {255, 255, 255}},
      {"COAST (0,0)", 6, 6, terrain_colour(tile_class::coast)},
      {"OCEAN (0,1), odd row", 12, 12, terrain_colour(tile_class::ocean)},
      {"MOUNTAINS (3,1), odd row", 48, 12, terrain_colour(tile_class::mountains)},
      {"HILLS (2,1), odd row", 36, 12, terrain_colour(tile_class::hills)},
      {"river through GRASSLAND (1,2)", 18, 18, RIVER_COLOUR},
      {"SPECIAL_RESOURCE_2 on (3,0)", 42, 6, SPECIAL_2_COLOUR},
      {"DEAD_LANDS on (2,3)", 36, 24, DEAD_LANDS_COLOUR},
      {"SPECIAL_RESOURCE_3 on (4,3), odd row", 60, 24, SPECIAL_3_COLOUR},
      {"BONUS_RESOURCE_1 west of the centre of (5,0)", 63, 6, BONUS_1_COLOUR},
      {"BONUS_RESOURCE_2 east of the centre of (5,2)", 69, 18, BONUS_2_COLOUR},
      {"human ring east of (4,2)", 58, 18, HUMAN_RING_COLOUR},
      {"computer ring below (5,3), wrapped to the western edge", 0, 28, COMPUTER_RING_COLOUR},
      {"computer ring below (5,3), eastern edge", 71, 28, COMPUTER_RING_COLOUR},
      {"background north of row 0", 0, 0, BACKGROUND_COLOUR},
      {"background south of row 3", 6, 29, BACKGROUND_COLOUR},
  };
  for (const probe& p : probes) {
    SCOPED_TRACE(p.what);
    rgb got = image.at(p.px, p.py);
    EXPECT_EQ(got, p.colour) << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
  rgb unassigned = image.at(60, 12);
  EXPECT_TRUE(unassigned == terrain_colour(tile_class::unassigned) || unassigned == HATCH_COLOUR);
  std::uint32_t px = 0, py = 0;
  tile_centre_pixel(fixture_map(), 12, 5, 3, px, py);
  EXPECT_EQ(px, 0u);
  EXPECT_EQ(py, 24u);
}

TEST(PngPreview, ProgramWritesTheRenderedImage) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/fixture.tavu map", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  test::run_result run = run_view(dir, {"fixture.tavu map", "-o", "preview.png", "--scale", "9"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  rgb_image decoded;
  ASSERT_TRUE(read_png(dir + "/preview.png", decoded));
  rgb_image expected = render_map(fixture_map(), 9);
  EXPECT_EQ(decoded.width, expected.width);
  EXPECT_EQ(decoded.height, expected.height);
  EXPECT_TRUE(decoded.pixels == expected.pixels);

  test::run_result unwritable = run_view(dir, {"fixture.tavu map", "-o", "no such dir/p.png"});
  EXPECT_EQ(unwritable.status, VIEW_CANNOT_OPEN);
  EXPECT_NE(unwritable.err.find("landloom-view: cannot open \"no such dir/p.png\": No such file or directory\n"),
            std::string::npos) << unwritable.err;
}

TEST(TerminalPreview, OneCharacterPerTileOddRowsShifted) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/fixture.tavu map", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  test::run_result run = run_view(dir, {"fixture.tavu map", "--ascii"});
  ASSERT_EQ(run.status, 0);
  // Standard output is a file, so no colours even without --no-color.
  std::string map_rows = run.out.substr(0, run.out.find("legend: "));
  EXPECT_EQ(map_rows,
            ". ~ i 2 ~ g \n"
            " ~ f h m ? !\n"
            "& G G v @ . \n"
            " = . x 1 3 &\n");
  EXPECT_EQ(run.out.find('\033'), std::string::npos);
  EXPECT_EQ(run.out.rfind("legend: ~ OCEAN  . COAST", map_rows.size()), map_rows.size());
}

TEST(TerminalPreview, ColoursOnlyWhenAsked) {
  std::FILE* out = std::tmpfile();
  print_ascii(out, fixture_map(), true);
  std::rewind(out);
  std::string text(8192, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), out));
  std::fclose(out);
  EXPECT_NE(text.find("\033[1;38;5;16;48;5;231m@"), std::string::npos);  // human start on white
  EXPECT_NE(text.find("\033[0m\n"), std::string::npos);
}

TEST(CommandLine, UsageErrorsAndHelp) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/m", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  struct usage_case {
    std::vector<std::string> args;
    const char* first_line;
  };
  const std::vector<usage_case> cases = {
      {{}, "landloom-view: no map file given"},
      {{"m", "m"}, "landloom-view: more than one map file given (\"m\")"},
      {{"m", "--bogus"}, "landloom-view: unknown option \"--bogus\""},
      {{"m", "-o"}, "landloom-view: -o needs a file name"},
      {{"m", "-o", "p.png", "--scale", "3"}, "landloom-view: --scale needs a number from 4 to 32, not \"3\""},
      {{"m", "-o", "p.png", "--scale=33"}, "landloom-view: --scale needs a number from 4 to 32, not \"33\""},
      {{"m", "--scale", "12x"}, "landloom-view: --scale needs a number from 4 to 32, not \"12x\""},
      {{"m", "--scale"}, "landloom-view: --scale needs a number from 4 to 32, not \"\""},
  };
  for (const usage_case& c : cases) {
    SCOPED_TRACE(c.first_line);
    test::run_result run = run_view(dir, c.args);
    EXPECT_EQ(run.status, VIEW_USAGE);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
    EXPECT_NE(run.err.find("usage: landloom-view MAP"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  test::run_result help = run_view(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: landloom-view MAP", 0), 0u);
  test::run_result version = run_view(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "landloom-view Version 1.1.0, a viewer for landloom map files\n");
  // A map name that starts with a minus sign follows "--".
  test::write_file(dir + "/-m", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  EXPECT_EQ(run_view(dir, {"--stats", "--", "-m"}).status, 0);
}

// Every map type of the sample configuration, generated by the real program,
// gives a preview and statistics (Fjords leaves only its debug map).
TEST(RealMaps, EveryMapTypePreviewed) {
  const std::string ini = test::read_file(std::string(LANDLOOM_SOURCE_DIR) + "/landloom.ini");
  ASSERT_FALSE(ini.empty());
  for (const char* type : {"Navigation_required", "Hard_fight", "Micronesia", "Mountains", "Desert", "Arctic",
                           "The_big_river", "Great_Plains", "Volcano_Islands", "Fjords"}) {
    SCOPED_TRACE(type);
    std::string dir = test::make_temp_dir();
    std::string config = ini;
    if (std::string(type) != "Navigation_required") {
      std::size_t active = config.find("\nmap_type = Navigation_required\n");
      ASSERT_NE(active, std::string::npos);
      config.replace(active, std::string("\nmap_type = Navigation_required\n").size(), "\n#\n");
      std::size_t wanted = config.find(std::string("\n#map_type = ") + type + "\n");
      ASSERT_NE(wanted, std::string::npos);
      config.erase(wanted + 1, 1);
    }
    test::write_file(dir + "/x.ini", config);
    test::run_result gen = test::run_landloom(dir, {"-g", "-i", "x.ini", "-1234"});
    // A run that aborts (Fjords always does) leaves the debug map instead.
    std::string map = test::file_exists(dir + "/landloom.tavu map") ? "landloom.tavu map" : "debug.tavu map";
    ASSERT_TRUE(test::file_exists(dir + "/" + map)) << gen.out << gen.err;

    test::run_result view = run_view(dir, {map, "-o", "preview.png", "--stats", "--json"});
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(view.err, "");
    EXPECT_NE(view.out.find("\"width\": 60,\n  \"height\": 70,\n  \"tiles\": 4200,\n  \"map_size\": 100,"),
              std::string::npos) << view.out;
    rgb_image png;
    ASSERT_TRUE(read_png(dir + "/preview.png", png));
    EXPECT_EQ(png.width, 60u * SCALE_DEFAULT);
    if (map == "landloom.tavu map") {
      EXPECT_NE(view.out.find("{\"kind\": \"human\""), std::string::npos);
      EXPECT_NE(view.out.find("{\"kind\": \"computer\""), std::string::npos);
    }
    test::run_result ascii = run_view(dir, {map, "--ascii"});
    EXPECT_EQ(ascii.status, 0);
    EXPECT_EQ(std::count(ascii.out.begin(), ascii.out.end(), '\n'), 71);
  }
}

}  // namespace
}  // namespace landloom
