// landloom-view: reading (and refusing) map files, the PNG and terminal
// previews of a hand-made map, its statistics, and the previews of real maps.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "viewer/viewer.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom {
namespace {

// Least significant byte first, by shifting and not by copying memory, so the bytes are the same
// on a host of either byte order. 0x01020304 becomes 04 03 02 01.
std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// 24 bytes: the eight of the magic, two zero words, then width and height. The length 8 has to be
// given, because a string built from the bare literal would end before the zero byte that belongs
// to the magic. The sizes are not checked, so that tests can ask for impossible grids.
std::string header(std::uint32_t width, std::uint32_t height) {
  return std::string("tAvuMap\0", 8) + le32(0) + le32(0) + le32(width) + le32(height);
}

// A map file as the generator writes it: bits 27-30 set in every word.
std::string map_bytes(std::uint32_t width, std::uint32_t height, const std::vector<TileWord>& words) {
  // The number of words is not compared with width x height; a caller that wants a valid file
  // passes exactly that many, row after row.
  std::string bytes = header(width, height);
  // For UNASSIGNED the OR changes nothing, since that word has all its bits set already.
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
// A tile's place in FIXTURE is row * 6 + column: the human start at column 4, row 2 is word 16,
// and the UNASSIGNED tile at column 4, row 1 is word 10.
constexpr std::uint32_t FIXTURE_W = 6, FIXTURE_H = 4;

// Goes through the file bytes and the parser instead of filling the struct, so its tiles carry
// MAP_FILE_BITS as those of a real file do. The check is an EXPECT because gtest allows ASSERT
// only in functions that return void; after a failure the callers still get whatever the parser
// left in the map.
view_map fixture_map() {
  std::string bytes = map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE);
  view_map map;
  read_result r = parse_map_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), map);
  EXPECT_EQ(r.status, VIEW_OK) << r.reason;
  return map;
}

// The program runs with dir as its working directory, so tests name files relative to it, and the
// expected messages can quote those short names whatever the temporary directory is called.
test::run_result run_view(const std::string& dir, const std::vector<std::string>& args) {
  return test::run_program(dir, LANDLOOM_VIEW_EXE, args);
}

// Decodes a PNG file into 8-bit RGB.
bool read_png(const std::string& path, rgb_image& image) {
  // libpng's simplified interface wants the struct zeroed and its version set before the first
  // call.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Set after the begin call, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which works out the buffer size from it. Choosing RGB makes libpng convert whatever the file
  // holds to three bytes a pixel.
  png.format = PNG_FORMAT_RGB;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  // Row stride 0 means rows packed without padding, the layout that the comparisons with rendered
  // images rely on. If this step fails, the image already has its size but its pixels are not to
  // be used.
  return png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
}

// Words 9, 10 and 11 lie side by side in row 1 and are an ordinary terrain, the unassigned word
// and a reserved terrain code, so a shift by one tile would show. Word 16 is compared with its
// file bits still set: the parser hands words on unstripped.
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
  // 1 x 9600 and 100 x 96 both hold exactly 9600 tiles, the limit itself, in very different
  // shapes; 7 x 3 has both sides odd.
  for (auto [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {7, 3}, {1, 9600}, {100, 96}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    std::string bytes = map_bytes(w, h, std::vector<TileWord>(w * h, GRASSLAND));
    view_map map;
    read_result r = parse_map_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), map);
    // An ASSERT, so that a map that was not read is not rendered.
    ASSERT_EQ(r.status, VIEW_OK) << r.reason;
    rgb_image image = render_map(map, SCALE_MIN);
    // Each tile column takes SCALE_MIN pixels. The image may be wider than that, because a narrow
    // map still needs room for its legend.
    EXPECT_GE(image.width, w * SCALE_MIN);
  }
}

// Every malformed file is refused by the program with one line naming the
// file and the fault, and the invalid-input status.
TEST(MapFile, MalformedFilesAreRefusedWithTheirReason) {
  // 24 header bytes and 4 * 1380 tile bytes make 5544, the length quoted in the reasons below.
  // Most cases are cut from, or put together with, parts of this file, so that one thing at a time
  // is wrong.
  const std::string valid = map_bytes(30, 46, std::vector<TileWord>(30 * 46, OCEAN));
  struct malformed {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // The reasons also fix the order of the checks. Five bytes are a short header even though the
  // magic is cut too, while the text file has 29 bytes and so gets as far as the magic. 97 x 99 is
  // 9603 tiles, just over the limit. 0x40000000 x 4 is 2^32 tiles, which 32-bit arithmetic would
  // turn into 0. The longest acceptable file has 24 + 4 * 9600 = 38424 bytes; beyond that the
  // reason gives this bound instead of the true length.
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
    // The parser is called directly first and the program is run on the same bytes afterwards, so
    // a wrong reason can be told from a wrong message or exit status.
    read_result r = parse_map_bytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), map);
    EXPECT_EQ(r.status, VIEW_INVALID_MAP);
    EXPECT_EQ(r.reason, c.reason);
    test::write_file(dir + "/bad map", c.bytes);
    // Asks for all three kinds of output at once; the checks below then show that a refused map
    // produces none of them.
    test::run_result run = run_view(dir, {"bad map", "-o", "out.png", "--ascii", "--stats"});
    EXPECT_EQ(run.status, VIEW_INVALID_MAP);
    EXPECT_EQ(run.err, std::string("landloom-view: \"bad map\": ") + c.reason + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(test::file_exists(dir + "/out.png"));
  }
}

// A missing file and a path that cannot be read have different exit statuses. A directory counts
// as unreadable, with the system's own error text, and not as a malformed map.
TEST(MapFile, MissingOrUnreadableFiles) {
  std::string dir = test::make_temp_dir();
  test::run_result missing = run_view(dir, {"nothing here.tavu map"});
  EXPECT_EQ(missing.status, VIEW_NO_SUCH_FILE);
  EXPECT_EQ(missing.err, "landloom-view: \"nothing here.tavu map\": no such file\n");
  test::run_result directory = run_view(dir, {"."});
  EXPECT_EQ(directory.status, VIEW_CANNOT_OPEN);
  EXPECT_EQ(directory.err, "landloom-view: \".\": cannot read: Is a directory\n");
}

// A FIFO (no writer: reading it would wait forever) and devices that never
// end are refused at once, before anything is read.
TEST(MapFile, SpecialFilesAreRefusedWithoutWaiting) {
  std::string dir = test::make_temp_dir();
  // Nobody opens the other end, so a program that simply opened the pipe for reading would block
  // here and hang the test.
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  struct row {
    std::string path, reason;
  };
  // These paths are absolute, so the working directory plays no part. The devices come out as an
  // invalid map, not as an unreadable file: they could be opened, but they are not regular files.
  for (const row& r : {row{dir + "/pipe", "a FIFO"}, row{"/dev/zero", "a character device"},
                       row{"/dev/null", "a character device"}}) {
    SCOPED_TRACE(r.path);
    test::run_result run = run_view(dir, {r.path});
    EXPECT_EQ(run.status, VIEW_INVALID_MAP);
    EXPECT_EQ(run.err, "landloom-view: \"" + r.path + "\": not a map file: " + r.reason + ", not a regular file\n");
  }
}

// The generator's own distance on its smallest grid is the reference.
TEST(Statistics, DistanceMatchesTheGenerator) {
  // Has to come first: the loop bound and dist_tile_to_tile take no grid argument and work on the
  // generator's current grid, while view_distance is told the width.
  test::fresh_grid(30, 46);
  // Steps of 7 and 13 keep this to 198 * 107 = 21186 pairs instead of 1.9 million. Neither shares
  // a factor with the width 30, so both loops still pass through every column and through rows of
  // both parities.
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
  // 0 stands for a grid that is none of the generator's map sizes; the JSON gives null for it.
  EXPECT_EQ(s.map_size, 0u);
  // In the order of tile_class, ending with the unassigned and the unknown word. The numbers add
  // up to the 24 tiles. Land is what remains without ocean (4), coast (3) and the last two: 24 - 9
  // = 15.
  const std::uint32_t expected_terrain[TILE_CLASS_COUNT] = {4, 3, 4, 2, 1, 1, 1, 2, 1, 1, 2, 1, 1};
  for (int i = 0; i < TILE_CLASS_COUNT; ++i) {
    SCOPED_TRACE(tile_class_name(static_cast<tile_class>(i)));
    EXPECT_EQ(s.terrain[i], expected_terrain[i]);
  }
  EXPECT_EQ(s.land, 15u);
  // Hundredths of a percent, kept as an integer: 15 / 24 is 62.50 %, so 6250.
  EXPECT_EQ(share_hundredths(s.land, s.tiles), 6250u);
  // Two grassland tiles and the ocean tile at (0,3): a river flag on water counts too.
  EXPECT_EQ(s.river, 3u);
  EXPECT_EQ(s.bonus_1, 1u);
  EXPECT_EQ(s.bonus_2, 1u);
  EXPECT_EQ(s.dead_lands, 1u);
  EXPECT_EQ(s.special_1, 1u);
  EXPECT_EQ(s.special_2, 1u);
  EXPECT_EQ(s.special_3, 1u);
  EXPECT_EQ(s.special_other, 0u);
  // An ASSERT, since the loop below indexes three starts.
  ASSERT_EQ(s.starts.size(), 3u);
  // (0,2) is 100 from (5,3) across the wrap; (4,2) is 250 from (5,3).
  struct expected_start {
    std::uint32_t column, row;
    bool human;
    std::uint16_t nearest;
  };
  // The numbers agree with 75 times the larger plus 25 times the smaller of the row distance and
  // the column distance in half tiles. (5,3) to (0,2) is one row and, across the wrap, one half
  // tile: 75 + 25 = 100. (5,3) to (4,2) is one row and three half tiles: 225 + 25 = 250. Starts
  // come in location order.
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

// Runs the program twice on one file, once for the text and once for JSON. The text is searched
// line by line, spacing and newline included, so that lines added elsewhere do not break the test.
TEST(Statistics, TextAndJsonOfTheFixture) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/fixture.tavu map", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  test::run_result text = run_view(dir, {"fixture.tavu map"});
  EXPECT_EQ(text.status, 0);
  // The warning is for the tile word 8 at (5,1). It goes to standard error and leaves the exit
  // status 0.
  EXPECT_EQ(text.err, "landloom-view: \"fixture.tavu map\": warning: 1 tile words with a reserved terrain code\n");
  for (const char* line : {"size:      6 x 4, 24 tiles\n", "  GRASSLAND       4  16.67%\n", "  UNASSIGNED      1  4.17%\n",
                           "land:      15 tiles, 62.50%\n", "river:     3 tiles\n",
                           "  computer  column 0, row 2, nearest other start 100, marker 1\n",
                           "  human     column 4, row 2, nearest other start 250, marker H\n",
                           "  computer  column 5, row 3, nearest other start 100, marker 2\n", "closest starts: 100\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << text.out;
  }
  test::run_result run = run_view(dir, {"fixture.tavu map", "--stats", "--json"});
  EXPECT_EQ(run.status, 0);
  // parse() throws on malformed output, which fails the test.
  nlohmann::json json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["file"], "fixture.tavu map");
  EXPECT_FALSE(json.contains("file_bytes"));
  EXPECT_EQ(json["width"], 6);
  EXPECT_TRUE(json["map_size"].is_null());
  // Objects are compared as parsed values, so neither the order of keys nor the spacing counts
  // here; the raw text is looked at separately below.
  EXPECT_EQ(json["terrain"]["GRASSLAND"], nlohmann::json::parse(R"({"count": 4, "percent": 16.67})"));
  EXPECT_EQ(json["land"], nlohmann::json::parse(R"({"count": 15, "percent": 62.5})"));
  EXPECT_EQ(json["river_tiles"], 3);
  EXPECT_EQ(json["bonus_resources"]["BONUS_RESOURCE_2"], 1);
  // The second start in location order: location 16 is 2 * 6 + 4. Computer starts are numbered,
  // the human one has the letter H.
  EXPECT_EQ(json["starts"][1], nlohmann::json::parse(
                                   R"({"kind": "human", "column": 4, "row": 2, "location": 16, "nearest": 250, "marker": "H"})"));
  EXPECT_EQ(json["closest_starts"], 100);
  // The keys keep their order, and scripts that read the last line by
  // pattern still find it.
  EXPECT_EQ(run.out.rfind("{\n  \"file\": ", 0), 0u);
  // Demands that closest_starts is the last key, alone on its line, with the closing brace and one
  // newline after it.
  EXPECT_NE(run.out.find("\n  \"closest_starts\": 100\n}\n"), std::string::npos) << run.out;
}

// With fewer than two starts there is no distance to give, so both the closest distance and a lone
// start's nearest one must be null and not some number. The map is filled in by hand, without a
// file or its MAP_FILE_BITS.
TEST(Statistics, LoneStartAndNoStarts) {
  view_map map;
  map.width = 3;
  map.height = 2;
  map.tiles = {OCEAN, GRASSLAND | HUMAN_START, OCEAN, OCEAN, OCEAN, OCEAN};
  // The order matters: the second round removes the start from the same map, and nothing puts it
  // back.
  for (bool lone : {true, false}) {
    SCOPED_TRACE(lone ? "one start" : "no start");
    if (!lone) map.tiles[1] = GRASSLAND;
    std::FILE* out = std::tmpfile();
    print_stats_json(out, "x", compute_stats(map));
    // A stream that was written needs repositioning before it is read; this also flushes the
    // output and goes back to its beginning.
    std::rewind(out);
    // Room for the whole output, cut down to the bytes really read on the next line. Output longer
    // than this would be cut short and fail to parse.
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_TRUE(json["closest_starts"].is_null());
    ASSERT_EQ(json["starts"].size(), lone ? 1u : 0u);
    if (lone) {
      EXPECT_TRUE(json["starts"][0]["nearest"].is_null());
    }
  }
}

// A start at each end of a tall grid the viewer accepts: 874 rows apart is
// 65,550, more than 16 bits hold.
TEST(Statistics, DistancesOnTallGridsDoNotOverflow) {
  // One column and 875 rows, so words 0 and 874 are both in even rows with no sideways distance:
  // 874 * 75 = 65550. Kept in 16 bits this would come out as 14.
  std::vector<TileWord> words(875, OCEAN);
  words.front() = GRASSLAND | HUMAN_START;
  words.back() = GRASSLAND | COMPUTER_START;
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/tall", map_bytes(1, 875, words));
  test::run_result text = run_view(dir, {"tall"});
  EXPECT_NE(text.out.find("nearest other start 65550, marker H\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("closest starts: 65550\n"), std::string::npos) << text.out;
  test::run_result json = run_view(dir, {"tall", "--json"});
  EXPECT_EQ(nlohmann::json::parse(json.out)["closest_starts"], 65550);
  // The largest distance on the tallest grid, 1 x 9600: 9599 rows and one half tile, 719950.
  EXPECT_EQ(view_distance(1, 0, 9599), 75u * 9599 + 25);  // the odd last row is half a tile east
}

// Any file name gives valid JSON: a UTF-8 name exactly, another with each
// invalid byte replaced by U+FFFD and its exact bytes in "file_bytes".
TEST(Statistics, JsonIsValidForAnyFileName) {
  // file is the expected value of that key after parsing, file_bytes the name in lower-case
  // hexadecimal. An empty file_bytes means that the key must be absent, because the name is valid
  // UTF-8 and the first key already gives it exactly.
  struct name_case {
    std::string name, file, file_bytes;
  };
  const std::vector<name_case> cases = {
      {"plain.map", "plain.map", ""},
      {"quote\" back\\slash\ttab", "quote\" back\\slash\ttab", ""},
      {"kartta \xc3\xa4", "kartta \xc3\xa4", ""},
      {"latin1 \xe4", "latin1 \xef\xbf\xbd", "6c6174696e3120e4"},
      {"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd", "fffe"},
  };
  std::string dir = test::make_temp_dir();
  for (const name_case& c : cases) {
    // Names that are not UTF-8 are traced by their hexadecimal form, so that a failure message
    // stays readable.
    SCOPED_TRACE(c.file_bytes.empty() ? c.name : c.file_bytes);
    // Needs a file system that takes arbitrary bytes in names.
    test::write_file(dir + "/" + c.name, map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
    test::run_result run = run_view(dir, {c.name, "--json"});
    ASSERT_EQ(run.status, 0);
    nlohmann::json json = nlohmann::json::parse(run.out);  // throws on invalid UTF-8 or syntax
    EXPECT_EQ(json["file"], c.file);
    if (c.file_bytes.empty())
      EXPECT_FALSE(json.contains("file_bytes"));
    else
      EXPECT_EQ(json["file_bytes"], c.file_bytes);
  }
}

// The fixture without its UNASSIGNED tile, so that it is no debug map and
// carries no watermark.
view_map playable_fixture() {
  view_map map = fixture_map();
  // Word 10 is the fixture's one UNASSIGNED tile, at column 4, row 1. The tile with the reserved
  // code next to it stays; that one does not make a map a debug map.
  map.tiles[10] = OCEAN;
  return map;
}

// The same without its starts, whose markers cover the tiles around them.
view_map bare_fixture() {
  view_map map = playable_fixture();
  // Clears the two start bits and nothing else, so terrain, rivers and resources stay where the
  // probes expect them.
  for (TileWord& word : map.tiles) word &= ~(HUMAN_START | COMPUTER_START);
  return map;
}

// Takes coordinates within the map part, so callers need not know about the caption above it or
// the margin beside it. x wraps round as the map does: with 72 pixels, -1 reads column 71 and 72
// reads column 0. The cast keeps the arithmetic signed, and the addition is needed because % keeps
// the sign of a negative x. y does not wrap and has to lie inside the image.
rgb map_pixel(const rgb_image& image, const render_layout& l, long x, long y) {
  x %= static_cast<long>(l.map_width);
  if (x < 0) x += l.map_width;
  return image.at(l.map_left + static_cast<std::uint32_t>(x), l.map_top + static_cast<std::uint32_t>(y));
}

// Centres (in pixels of the map part at scale 12) of tiles of both row
// parities: column x of row y sits at ((2x + y mod 2 + 1) * 6, (y + 1) * 6).
TEST(PngPreview, ColoursAtKnownTilePositions) {
  // The default options draw at scale 12, so six columns give 72 pixels and four rows, each
  // overlapping the next by half, give (4 + 1) * 6 = 30.
  render_options options;
  rgb_image image = render_map(bare_fixture(), options);
  rgb_image starts = render_map(playable_fixture(), options);
  // One layout for each picture: without starts the legend has fewer entries, so the map part need
  // not sit at the same place in both images.
  render_layout l = layout_render(bare_fixture(), options), ls = layout_render(playable_fixture(), options);
  ASSERT_EQ(l.map_width, 72u);
  ASSERT_EQ(l.map_height, 30u);
  ASSERT_EQ(map_part_height(fixture_map(), 12), 30u);
  EXPECT_EQ(l.map_left, (l.width - 72) / 2);
  EXPECT_EQ(l.width, image.width);
  EXPECT_EQ(l.height, image.height);
  EXPECT_EQ(ls.width, starts.width);
  struct probe {
    const char* what;
    long px, py;
    rgb colour;
    bool with_starts = false;
  };
  // Worked from the formula above: MOUNTAINS (3,1) is at ((6 + 1 + 1) * 6, 2 * 6) = (48, 12).
  // Bonus marks sit 4 pixels to the side of the centre, at 66 - 4 = 62 and 66 + 4 = 70. The human
  // start (4,2) has its centre at (54, 18), so its disc is probed 5, its outline 8 and its halo 9
  // pixels east. The computer start (5,3) falls on x = 72, which is 0, so its marker is cut in two
  // and shows at 5 and at 72 - 5 = 67.
  const std::vector<probe> probes = {
      {"GLACIER (2,0), even row", 30, 6, terrain_colour(tile_class::glacier)},
      {"COAST (0,0)", 6, 6, terrain_colour(tile_class::coast)},
      {"OCEAN (0,1), odd row", 12, 12, terrain_colour(tile_class::ocean)},
      {"MOUNTAINS (3,1), odd row", 48, 12, terrain_colour(tile_class::mountains)},
      {"HILLS (2,1), odd row", 36, 12, terrain_colour(tile_class::hills)},
      {"river through GRASSLAND (1,2)", 18, 18, RIVER_COLOUR},
      {"SPECIAL_RESOURCE_2 on (3,0)", 42, 6, SPECIAL_2_COLOUR},
      {"DEAD_LANDS on (2,3)", 36, 24, DEAD_LANDS_COLOUR},
      {"SPECIAL_RESOURCE_3 on (4,3), odd row", 60, 24, SPECIAL_3_COLOUR},
      {"BONUS_RESOURCE_1 in the western corner of (5,0)", 62, 6, BONUS_1_COLOUR},
      {"BONUS_RESOURCE_2 in the eastern corner of (5,2)", 70, 18, BONUS_2_COLOUR},
      {"human marker's disc east of its label", 59, 18, HUMAN_RING_COLOUR, true},
      {"human marker's outline", 62, 18, MARKER_OUTLINE_COLOUR, true},
      {"human marker's halo", 63, 18, {255, 255, 255}, true},
      {"human marker's label H (its bar)", 54, 17, HUMAN_TEXT_COLOUR, true},
      {"computer marker of (5,3), wrapped to the western edge", 5, 24, COMPUTER_RING_COLOUR, true},
      {"computer marker of (5,3), eastern edge", 67, 24, COMPUTER_RING_COLOUR, true},
      {"background north of row 0", 0, 0, BACKGROUND_COLOUR},
      {"background south of row 3", 30, 29, BACKGROUND_COLOUR},
  };
  for (const probe& p : probes) {
    SCOPED_TRACE(p.what);
    rgb got = p.with_starts ? map_pixel(starts, ls, p.px, p.py) : map_pixel(image, l, p.px, p.py);
    // The casts print the components as numbers; a uint8_t would come out as a character.
    EXPECT_EQ(got, p.colour) << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
  std::uint32_t px = 0, py = 0;
  // (2 * 5 + 1 + 1) * 6 is 72, the width itself, so the centre must be given as 0 and not one
  // pixel outside the map.
  tile_centre_pixel(fixture_map(), 12, 5, 3, px, py);
  EXPECT_EQ(px, 0u);
  EXPECT_EQ(py, 24u);

  // Hidden bonus resources leave their terrain.
  options.bonus = false;
  // The same layout l is used for this picture, which holds only as long as dropping the two bonus
  // entries from the legend does not move the map part.
  rgb_image plain = render_map(bare_fixture(), options);
  EXPECT_EQ(map_pixel(plain, l, 62, 6), terrain_colour(tile_class::grassland));
  EXPECT_EQ(map_pixel(plain, l, 70, 18), terrain_colour(tile_class::coast));
}

// Relative luminance and contrast ratio (sRGB), and CIELAB distances for
// normal vision and simulated red-green colour blindness (full-strength
// deuteranopia and protanopia).
double linear(std::uint8_t c) {
  // The sRGB transfer curve turned back into linear light: a straight piece for the darkest
  // values, a power above it. 10 / 255 = 0.039 is still on the straight piece, 11 / 255 = 0.043 no
  // longer.
  double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
// The weights add up to 1, so black gives 0 and white 1.
double luminance(rgb c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }
// The same whichever colour comes first; it runs from 1 for equal luminances to 1.05 / 0.05 = 21
// for black and white.
double contrast(rgb a, rgb b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// Chooses the matrix that lab() applies before it converts a colour; normal applies none.
enum class vision { normal, deuteranopia, protanopia };
// Linear light, then the simulated loss of colour if asked for, then XYZ, then CIELAB. The
// simulation has to work on linear values, so it comes after linear() and before the change of
// colour space.
std::array<double, 3> lab(rgb c, vision v) {
  // The rows of both matrices add up to 1, within rounding, so greys and white pass through
  // unchanged and only hues move together.
  static const double DEUTAN[3][3] = {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413},
                                      {-0.011820, 0.042940, 0.968881}};
  static const double PROTAN[3][3] = {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216},
                                      {-0.003882, -0.048116, 1.051998}};
  double in[3] = {linear(c.r), linear(c.g), linear(c.b)}, l[3] = {in[0], in[1], in[2]};
  if (v != vision::normal) {
    const double(*m)[3] = v == vision::deuteranopia ? DEUTAN : PROTAN;
    // Negative coefficients can push a result out of range: pure blue would get a red of -0.228
    // under DEUTAN. Clamping brings it back to something a screen can show.
    for (int i = 0; i < 3; ++i) l[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
  }
  // Divided by the XYZ of white, the sums of the coefficients: 0.4124 + 0.3576 + 0.1805 = 0.9505
  // here and 1.089 for z. White thus becomes 1, 1, 1 and ends up as L = 100 with a and b zero.
  double x = (0.4124 * l[0] + 0.3576 * l[1] + 0.1805 * l[2]) / 0.9505;
  double y = 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
  double z = (0.0193 * l[0] + 0.1192 * l[1] + 0.9505 * l[2]) / 1.089;
  // A cube root with a straight piece near zero, where the root would be infinitely steep. The two
  // meet at 0.008856 with a value of about 0.207.
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}
// The plain Euclidean distance in CIELAB. Both colours must be seen with the same vision, so there
// is one parameter for the two.
double delta_e(rgb a, rgb b, vision v) {
  std::array<double, 3> p = lab(a, v), q = lab(b, v);
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Every two terrains that can meet stay apart for normal and red-green
// colour-blind vision, hills and mountains the most; the human and the
// computer markers too.
TEST(PngPreview, PaletteKeepsNeighboursApartForColourBlindViewers) {
  for (vision v : {vision::normal, vision::deuteranopia, vision::protanopia}) {
    SCOPED_TRACE(static_cast<int>(v));
    // Simulated vision loses most of one colour axis, so less distance is asked for than with
    // normal vision.
    double least = v == vision::normal ? 25 : 12;
    // Relies on the order of tile_class: the terrains run from 0 up to mountains, and the
    // unassigned and unknown classes come after it and are left out. Starting b at a + 1 compares
    // each pair once, 55 pairs for each vision.
    for (int a = 0; a <= static_cast<int>(tile_class::mountains); ++a)
      for (int b = a + 1; b <= static_cast<int>(tile_class::mountains); ++b) {
        SCOPED_TRACE(std::string(tile_class_name(static_cast<tile_class>(a))) + " / " +
                     tile_class_name(static_cast<tile_class>(b)));
        EXPECT_GE(delta_e(terrain_colour(static_cast<tile_class>(a)), terrain_colour(static_cast<tile_class>(b)), v), least);
      }
    EXPECT_GE(delta_e(terrain_colour(tile_class::hills), terrain_colour(tile_class::mountains), v), 35);
    EXPECT_GE(delta_e(HUMAN_RING_COLOUR, COMPUTER_RING_COLOUR, v), 60);
  }
  // The labels are checked outside the loop, since contrast depends on luminance alone and takes
  // no vision.
  EXPECT_GE(contrast(HUMAN_RING_COLOUR, HUMAN_TEXT_COLOUR), 7);
  EXPECT_GE(contrast(COMPUTER_RING_COLOUR, COMPUTER_TEXT_COLOUR), 4.5);
}

// On every terrain and at every scale a start marker is at least 10 pixels
// across, carries its label, and has an edge (black outline or white halo)
// that stands out from the terrain around it.
TEST(PngPreview, StartMarkersReadOnEveryTerrainAtEveryScale) {
  // All eleven terrains, each filling a whole map, so that the ground around both markers is a
  // single known colour.
  const TileWord terrains[] = {OCEAN, COAST, GRASSLAND, DESERT, PRAIRIE, TUNDRA, GLACIER, TERRAIN_7, FOREST, HILLS, MOUNTAINS};
  for (TileWord terrain : terrains) {
    view_map map;
    map.width = 12;
    map.height = 14;
    map.tiles.assign(12 * 14, terrain);
    // (3,4) and (8,10) are away from the edges and far enough apart that the markers do not touch,
    // even at the smallest scale.
    map.tiles[4 * 12 + 3] = terrain | HUMAN_START;
    map.tiles[10 * 12 + 8] = terrain | COMPUTER_START;
    rgb ground = terrain_colour(tile_class_of(terrain));
    for (unsigned scale : {SCALE_MIN, SCALE_DEFAULT, SCALE_MAX}) {
      SCOPED_TRACE(std::string(tile_class_name(tile_class_of(terrain))) + " at scale " + std::to_string(scale));
      render_options options;
      options.scale = scale;
      rgb_image image = render_map(map, options);
      render_layout l = layout_render(map, options);
      struct start {
        std::uint32_t column, row;
        rgb fill, ink;
      };
      for (const start& s : {start{3, 4, HUMAN_RING_COLOUR, HUMAN_TEXT_COLOUR}, start{8, 10, COMPUTER_RING_COLOUR, COMPUTER_TEXT_COLOUR}}) {
        std::uint32_t cx = 0, cy = 0;
        // The walk starts where the renderer itself puts the centre, so the test needs no geometry
        // of its own for each scale.
        tile_centre_pixel(map, scale, s.column, s.row, cx, cy);
        // Walk east from the centre: fill (or label), outline, halo, terrain.
        long x = cx;
        while (map_pixel(image, l, x, cy) == s.fill || map_pixel(image, l, x, cy) == s.ink) ++x;
        // x is now the first pixel that is neither fill nor label. Label pixels count as part of
        // the disc, because the row through the centre crosses the letter or digit.
        long fill_reach = x - static_cast<long>(cx);
        EXPECT_EQ(map_pixel(image, l, x, cy), MARKER_OUTLINE_COLOUR);
        while (map_pixel(image, l, x, cy) == MARKER_OUTLINE_COLOUR) ++x;
        // The first pixel after the outline, so x - cx is the radius with the outline but without
        // the halo. At scale 12 the human marker's halo begins 9 pixels out, which makes it 18
        // across.
        rgb halo = map_pixel(image, l, x, cy);
        EXPECT_EQ(halo, rgb({255, 255, 255}));
        EXPECT_GE(2 * (x - static_cast<long>(cx)), 10) << "marker diameter";
        EXPECT_GE(fill_reach, 4);
        // One edge is enough: the black outline does the work on light ground and the white halo
        // on dark ground.
        EXPECT_GE(std::max(contrast(MARKER_OUTLINE_COLOUR, ground), contrast(halo, ground)), 3.0);
        // Counts label pixels in the 11 x 11 square round the centre, to show that a label was
        // drawn at all; its shape is not checked.
        int ink = 0;
        for (long dy = -5; dy <= 5; ++dy)
          for (long dx = -5; dx <= 5; ++dx) ink += map_pixel(image, l, cx + dx, cy + dy) == s.ink;
        EXPECT_GE(ink, 8) << "label";
      }
    }
  }
}

// A start on the east-west seam shows whole on both sides of it, as the map
// wraps: its marker has twice the pixels of the same marker inside the map,
// and none spill into the caption band.
TEST(PngPreview, MarkerOnTheSeamDrawnWholeAtBothEdges) {
  auto ring_pixels = [](std::uint32_t column, unsigned scale, std::uint32_t& width) {
    view_map map;
    map.width = 10;
    map.height = 8;
    map.tiles.assign(80, GRASSLAND);
    map.tiles[1 * 10 + column] |= COMPUTER_START;  // row 1: odd, so the last tile's centre is on the seam
    render_options options;
    options.scale = scale;
    options.legend = false;
    rgb_image image = render_map(map, options);
    render_layout l = layout_render(map, options);
    width = image.width;
    unsigned n = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 0; x < image.width; ++x) {
        bool ring = image.at(x, y) == COMPUTER_RING_COLOUR;
        EXPECT_FALSE(ring && y < l.map_top) << "in the caption band at " << x << ", " << y;
        n += ring;
      }
    return n;
  };
  for (unsigned scale : {SCALE_MIN, 7u, SCALE_DEFAULT, SCALE_MAX}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    std::uint32_t inside_width = 0, seam_width = 0;
    const unsigned inside = ring_pixels(4, scale, inside_width), seam = ring_pixels(9, scale, seam_width);
    EXPECT_GT(inside, 50u);
    EXPECT_EQ(seam, 2 * inside);
    EXPECT_GT(seam_width, 10 * scale) << "room beside the map for the overhanging markers";
  }
}

// The legend lists only what the map holds, with the tile counts, in the
// order of the statistics; its font has dots of at least 2 pixels.
TEST(PngPreview, LegendOfWhatTheMapHolds) {
  render_options options;
  EXPECT_EQ(legend_texts(fixture_map(), options),
            (std::vector<std::string>{"OCEAN 4", "COAST 3", "GRASSLAND 4", "DESERT 2", "PRAIRIE 1", "TUNDRA 1",
                                      "GLACIER 1", "TERRAIN_7 2", "FOREST 1", "HILLS 1", "MOUNTAINS 2", "UNASSIGNED 1",
                                      "unknown 1", "RIVER 3", "BONUS_RESOURCE_1 1", "BONUS_RESOURCE_2 1",
                                      "DEAD_LANDS 1", "SPECIAL_RESOURCE_1 1", "SPECIAL_RESOURCE_2 1",
                                      "SPECIAL_RESOURCE_3 1", "human start 1", "computer start 2"}));
  view_map small;
  small.width = 3;
  small.height = 2;
  small.tiles = {OCEAN, GRASSLAND | BONUS_RESOURCE_1, OCEAN, OCEAN, OCEAN, GRASSLAND | COMPUTER_START};
  EXPECT_EQ(legend_texts(small, options),
            (std::vector<std::string>{"OCEAN 4", "GRASSLAND 2", "BONUS_RESOURCE_1 1", "computer start 1"}));
  options.bonus = false;
  EXPECT_EQ(legend_texts(small, options), (std::vector<std::string>{"OCEAN 4", "GRASSLAND 2", "computer start 1"}));
  // Below scale 8 bonus marks would be speckle: left out, from the legend too.
  options.bonus = true;
  options.scale = 7;
  EXPECT_EQ(legend_texts(small, options), (std::vector<std::string>{"OCEAN 4", "GRASSLAND 2", "computer start 1"}));
  for (unsigned scale : {SCALE_MIN, SCALE_DEFAULT, SCALE_MAX}) {
    options.scale = scale;
    render_layout l = layout_render(fixture_map(), options);
    EXPECT_GE(l.dot, 2u);
    EXPECT_GE(l.width, 2 * text_width("Computer starts", l.dot)) << "two legend columns fit";
  }
  options.legend = false;
  EXPECT_EQ(layout_render(small, options).height, layout_render(small, options).legend_top);
}

// The caption comes from the run log beside the map: the last run that wrote
// a map for a map, the last run that did not for a debug map, and only a run
// whose map size fits the grid.
TEST(Caption, FromTheRunLogBesideTheMap) {
  const std::string log =
      "########   Separator line between landloom runs   ###########################\n"
      "2026-12-24 10:00:00: generated by \"landloom\" Version 1.1.0\nsignature=0x1\nSeed value 0x04d2=1234\n"
      "map_type_name = Mountains\nmap_size = 100\ncomp_opponents = 3\n2026-12-24 10:00:01: Map written\n"
      "########   Separator line between landloom runs   ###########################\n"
      "2026-12-24 10:01:00: generated by \"landloom\" Version 1.1.0\nsignature=0x1\nSeed value 0x0007=7\n"
      "map_type_name = Fjords\nmap_size = 100\ncomp_opponents = 3\nadd_rivers: erosion cycle = 0\n"
      "########   Separator line between landloom runs   ###########################\n"
      "2026-12-24 10:02:00: generated by \"landloom\" Version 1.1.0\nsignature=0x1\nSeed value 0x0009=9\n"
      "map_type_name = Desert\nmap_size = 35\ncomp_opponents = 3\n2026-12-24 10:02:01: Map written\n";
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/landloom.log", log);
  view_map size_100, size_35, odd;
  size_100.width = 60, size_100.height = 70;
  size_35.width = 30, size_35.height = 46;
  odd.width = 7, odd.height = 3;
  const std::string nb = "\u00a0", dot = " \u00b7 ";
  struct caption_case {
    const char* what;
    const view_map& map;
    bool debug;
    std::string caption;
  };
  const std::vector<caption_case> cases = {
      {"map of size 100", size_100, false, "Mountains" + dot + "60" + nb + "\u00d7" + nb + "70" + dot + "map" + nb + "size" + nb + "100" + dot + "seed" + nb + "1234"},
      {"debug map of size 100", size_100, true, "Fjords" + dot + "60" + nb + "\u00d7" + nb + "70" + dot + "map" + nb + "size" + nb + "100" + dot + "seed" + nb + "7"},
      {"map of size 35", size_35, false, "Desert" + dot + "30" + nb + "\u00d7" + nb + "46" + dot + "map" + nb + "size" + nb + "35" + dot + "seed" + nb + "9"},
      {"debug map of size 35: no such run", size_35, true, "30" + nb + "\u00d7" + nb + "46" + dot + "map" + nb + "size" + nb + "35" + dot + "no run log of this map beside it"},
      {"grid of no map size", odd, false, "7" + nb + "\u00d7" + nb + "3" + dot + "no run log of this map beside it"},
  };
  for (const caption_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(caption_from_run_log((dir + "/some.tavu map").c_str(), c.map, c.debug), c.caption);
  }
  // A map's own run log beside it comes first ("some.log" for "some.tavu
  // map", as landloom-pick keeps them); a map without a run in it falls back
  // to landloom.log.
  test::write_file(dir + "/some.log",
                   "2026-12-24 11:00:00: generated by \"landloom\" Version 1.1.0\nsignature=0x1\nSeed value 0x002a=42\n"
                   "map_type_name = Desert\nmap_size = 35\n2026-12-24 11:00:01: Map written\n");
  EXPECT_EQ(caption_from_run_log((dir + "/some.tavu map").c_str(), size_35, false),
            "Desert" + dot + "30" + nb + "\u00d7" + nb + "46" + dot + "map" + nb + "size" + nb + "35" + dot + "seed" + nb + "42");
  EXPECT_EQ(caption_from_run_log((dir + "/some.tavu").c_str(), size_100, false), cases[0].caption);
  // No log at all, and a map named without a directory (the log is looked
  // for in the working directory).
  std::string empty = test::make_temp_dir();
  EXPECT_EQ(caption_from_run_log((empty + "/m").c_str(), size_35, false), cases[3].caption);
  EXPECT_TRUE(is_debug_map("x/debug.tavu map", size_35));
  EXPECT_FALSE(is_debug_map("x/landloom.tavu map", size_35));
  EXPECT_TRUE(is_debug_map("x/landloom.tavu map", fixture_map()));  // holds an UNASSIGNED tile
}

// A debug map says so first in its caption and carries a watermark that
// only lightens the map; an empty caption of a playable map leaves no band.
TEST(Caption, DebugMapCaptionAndWatermark) {
  render_options options;
  // options.debug is not set; the fixture's UNASSIGNED tile alone makes this a debug map.
  render_layout debug = layout_render(fixture_map(), options);
  ASSERT_FALSE(debug.caption_lines.empty());
  EXPECT_EQ(debug.caption_lines[0], "DEBUG\u00a0MAP \u2014 not\u00a0playable");
  EXPECT_GT(debug.map_top, 0u);
  render_layout plain = layout_render(playable_fixture(), options);
  EXPECT_TRUE(plain.caption_lines.empty());
  EXPECT_EQ(plain.map_top, 0u);
  // However long the caption, the band stays small.
  std::string endless;
  for (int i = 0; i < 5000; ++i) endless += "word ";
  render_options talkative = options;
  talkative.caption = endless;
  render_layout capped = layout_render(fixture_map(), talkative);
  EXPECT_EQ(capped.caption_lines.size(), 5u);  // the debug line and four of the caption
  // The cut is marked at the end of the last line that is kept.
  EXPECT_EQ(capped.caption_lines.back().substr(capped.caption_lines.back().size() - 4), " ...");

  view_map map;
  map.width = 40;
  map.height = 40;
  // One terrain and no UNASSIGNED tile, so the two pictures differ only through options.debug.
  map.tiles.assign(1600, FOREST);
  rgb_image normal = render_map(map, options);
  options.debug = true;
  rgb_image marked = render_map(map, options);
  render_layout l = layout_render(map, options);
  // Equal widths mean the map part starts at the same x in both, so the one map_left serves for
  // both below.
  ASSERT_EQ(marked.width, normal.width);
  int lighter = 0;
  for (std::uint32_t y = 0; y < l.map_height; ++y)
    for (std::uint32_t x = 0; x < l.map_width; ++x) {
      // The plain picture has no caption band, so its map begins at y = 0, while the marked one is
      // read from below its band.
      rgb before = normal.at(l.map_left + x, y), after = marked.at(l.map_left + x, l.map_top + y);
      if (before == after) continue;
      ++lighter;
      EXPECT_GT(luminance(after), luminance(before));
    }
  // Guards against a watermark that is missing, since the loop passes when no pixel differs at
  // all.
  EXPECT_GT(lighter, 200);
}

// The virtual memory of this process, in bytes (0 when unknown).
std::uint64_t address_space_in_use() {
  std::string status = test::read_file("/proc/self/status");
  std::string::size_type at = status.find("VmSize:");
  return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 7, nullptr, 10) * 1024;
}

// One row of 9600 tiles named as the debug map.  Its watermark once took an
// image as wide as the picture and about as tall (2.9 GB at the default
// scale for a picture 12 pixels high); now each scale is drawn within its
// own picture's bytes a few times over, which a child holds to with a limit
// on its address space.
TEST(PngPreview, WideDebugMapStaysWithinItsPictureAtEveryScale) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
  view_map map;
  map.width = 9600;
  map.height = 1;
  map.tiles.assign(9600, GRASSLAND);
  render_options options;
  options.debug = true;
  options.caption = "Hand-made \u00b7 9600 \u00d7 1";
  for (unsigned scale = SCALE_MIN; scale <= SCALE_MAX; ++scale) {
    SCOPED_TRACE(scale);
    options.scale = scale;
    const render_layout layout = layout_render(map, options);
    const std::uint64_t picture = picture_pixels(layout) * 3;
    ASSERT_LE(picture_pixels(layout), PICTURE_MAX_PIXELS);
    pid_t child = fork();
    if (child == 0) {
      const rlim_t limit = address_space_in_use() + 3 * picture + (64u << 20);
      rlimit space{limit, limit};
      if (setrlimit(RLIMIT_AS, &space) != 0) _exit(2);
      rgb_image image = render_map(map, options);
      _exit(image.width == layout.width && image.height == layout.height ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  // The watermark still shows on it.
  options.scale = SCALE_DEFAULT;
  render_options plain = options;
  plain.debug = false;
  const rgb_image marked = render_map(map, options), unmarked = render_map(map, plain);
  EXPECT_NE(marked.pixels, unmarked.pixels);
#endif
}

// Beyond the limit a picture is refused before anything is drawn, with the
// largest scale that fits.
TEST(PngPreview, PictureBeyondTheLimitIsRefused) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/debug.tavu map", map_bytes(9600, 1, std::vector<TileWord>(9600, GRASSLAND)));
  std::string caption;
  for (int i = 0; i < 20000; ++i) caption += "word ";
  test::run_result run = run_view(dir, {"debug.tavu map", "-o", "p.png", "--scale", "32", "--caption", caption});
  EXPECT_EQ(run.status, VIEW_INVALID_MAP);
  EXPECT_EQ(run.err,
            "landloom-view: \"debug.tavu map\": at scale 32 the picture would be 307200 x 263 pixels, more than the "
            "viewer's limit of 64 million pixels; --scale 25 or less fits\n");
  EXPECT_FALSE(test::file_exists(dir + "/p.png"));
  view_map map;
  map.width = 9600;
  map.height = 1;
  map.tiles.assign(9600, GRASSLAND);
  render_options options;
  options.debug = true;
  options.caption = caption;
  options.scale = 32;
  EXPECT_EQ(largest_fitting_scale(map, options), 25u);
  options.scale = 12;
  EXPECT_EQ(largest_fitting_scale(map, options), 12u);
}

// A character is 5 dots wide with one dot between neighbours: "AB" at dot size 2 is (5 + 1 + 5) *
// 2 = 22. Widths count characters and not bytes, so the multiplication sign and the dash are as
// wide as x and -.
TEST(PngPreview, TextWidthAndUtf8) {
  EXPECT_EQ(text_width("", 2), 0u);
  EXPECT_EQ(text_width("A", 1), 5u);
  EXPECT_EQ(text_width("AB", 2), 22u);
  EXPECT_EQ(text_width("60 \u00d7 70 \u2014 ok", 1), text_width("60 x 70 - ok", 1));
  EXPECT_EQ(text_width("\xff\xc3", 1), text_width("??", 1));  // bytes that are not UTF-8 count one each
  rgb_image image;
  image.width = 20;
  image.height = 12;
  image.pixels.assign(20 * 12 * 3, 0);
  // Only two columns and two rows of the image remain at this place. The part of the text that
  // fits must still be drawn, beginning with the corner of the first H.
  draw_text(image, 18, 10, "HH", 1, {1, 2, 3});  // clipped, no write outside
  EXPECT_EQ(image.at(18, 10), rgb({1, 2, 3}));
  // The bar of the minus sign is in the fourth row of dots, so at dot size 2 it begins at pixel
  // row 6 and row 5 stays black.
  draw_text(image, 0, 0, "-", 2, {9, 9, 9});
  EXPECT_EQ(image.at(0, 6), rgb({9, 9, 9}));
  EXPECT_EQ(image.at(0, 5), rgb({0, 0, 0}));
}

// Compares the program's PNG, decoded again, with render_map called here. The options must
// therefore repeat what the program works out for itself: the fixture is a debug map, and without
// --caption the text comes from caption_from_run_log.
TEST(PngPreview, ProgramWritesTheRenderedImage) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/fixture.tavu map", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  struct program_case {
    std::vector<std::string> extra;
    render_options options;
  };
  render_options scaled;
  scaled.scale = 9;
  scaled.debug = true;
  // There is no log in this directory, so this is the text with the grid and the note that no log
  // was found.
  scaled.caption = caption_from_run_log((dir + "/fixture.tavu map").c_str(), fixture_map(), true);
  render_options captioned = scaled;
  captioned.caption = "Hand-made \u00b7 six by four";
  captioned.bonus = false;
  // Covers both spellings of an option with a value. Scale 9 is large enough for bonus marks, so
  // --no-bonus does change the picture.
  const std::vector<program_case> cases = {
      {{"--scale", "9"}, scaled},
      {{"--scale=9", "--caption", "Hand-made \u00b7 six by four", "--no-bonus"}, captioned},
  };
  for (const program_case& c : cases) {
    SCOPED_TRACE(test::name_of_args(c.extra));
    std::vector<std::string> args = {"fixture.tavu map", "-o", "preview.png"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    test::run_result run = run_view(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    rgb_image decoded;
    ASSERT_TRUE(read_png(dir + "/preview.png", decoded));
    rgb_image expected = render_map(fixture_map(), c.options);
    EXPECT_EQ(decoded.width, expected.width);
    EXPECT_EQ(decoded.height, expected.height);
    // EXPECT_TRUE on the comparison, so that a failure does not print the pixel arrays.
    EXPECT_TRUE(decoded.pixels == expected.pixels);
  }

  test::run_result unwritable = run_view(dir, {"fixture.tavu map", "-o", "no such dir/p.png"});
  EXPECT_EQ(unwritable.status, VIEW_CANNOT_OPEN);
  EXPECT_NE(unwritable.err.find("landloom-view: cannot open \"no such dir/p.png\": No such file or directory\n"),
            std::string::npos) << unwritable.err;
}

// The names in a directory but "." and "..".
std::vector<std::string> directory_names(const std::string& dir) {
  // The shell creates the listing file in the directory before ls runs, so it appears in its own
  // list and is filtered out. -A shows names with a leading dot, which a temporary file may have.
  // The directory must be writable and its path free of single quotes. If the command fails the
  // result is empty, which does not match the one name the callers expect.
  std::vector<std::string> names;
  std::string listing = dir + "/.listing";
  std::string command = "ls -A '" + dir + "' > '" + listing + "'";
  if (std::system(command.c_str()) != 0) return names;
  std::string text = test::read_file(listing);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // Without a final newline end is npos; the count is then very large and substr stops at the
    // end of the text.
    std::string name = text.substr(at, end - at);
    if (name != ".listing") names.push_back(name);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return names;
}

// A write that fails part way (the file-size limit stands in for a full
// disk) keeps the previous preview and leaves no temporary file; a preview
// that is replaced keeps its mode.
TEST(PngOutput, FailedWriteKeepsThePreviousPreview) {
  std::string dir = test::make_temp_dir();
  const std::string path = dir + "/preview.png";
  test::write_file(path, "the previous preview");
  // A mode other than the usual default, so that the check at the end can tell a kept mode from a
  // fresh one.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // The largest scale, to make the PNG bigger than the 1000 bytes that the child may write.
  rgb_image image = render_map(fixture_map(), SCALE_MAX);
  // In a child process, because the lowered limit would stay in force for the rest of the tests:
  // an ordinary user cannot raise a hard limit again.
  pid_t child = fork();
  if (child == 0) {
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // fail with the error "File too large", which write_png can handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    read_result r = write_png(image, path.c_str());
    // The exit status carries the verdict, since a failed EXPECT in the child would not reach the
    // parent. _exit leaves without flushing buffers copied from the parent or running its exit
    // handlers.
    _exit(r.status == VIEW_CANNOT_OPEN && r.reason.find("File too large") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail as a full disk does";
  EXPECT_EQ(test::read_file(path), "the previous preview");
  EXPECT_EQ(directory_names(dir), std::vector<std::string>{"preview.png"});

  // The same write without the limit, in the parent, over the old file that the failed attempt
  // left intact.
  ASSERT_EQ(write_png(image, path.c_str()).status, VIEW_OK);
  rgb_image decoded;
  ASSERT_TRUE(read_png(path, decoded));
  EXPECT_TRUE(decoded.pixels == image.pixels);
  struct stat written {};
  ASSERT_EQ(stat(path.c_str(), &written), 0);
  // The mask drops the file type and keeps the permission bits.
  EXPECT_EQ(written.st_mode & 07777, 0640u);
  EXPECT_EQ(directory_names(dir), std::vector<std::string>{"preview.png"});
}

// Devices are written in place and never removed, whatever the outcome;
// a link another user owns is not followed.
TEST(PngOutput, DevicesAndLinks) {
  rgb_image image = render_map(fixture_map(), SCALE_MIN);
  struct device_case {
    const char* path;
    int status;
  };
  for (const device_case& c : {device_case{"/dev/null", VIEW_OK}, device_case{"/dev/full", VIEW_CANNOT_OPEN}}) {
    SCOPED_TRACE(c.path);
    read_result r = write_png(image, c.path);
    EXPECT_EQ(r.status, c.status) << r.reason;
    if (c.status != VIEW_OK) {
      EXPECT_EQ(r.reason, std::string("cannot write \"") + c.path + "\": No space left on device");
    }
    struct stat device {};
    ASSERT_EQ(stat(c.path, &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
  }

  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/target", "keep me");
  ASSERT_EQ(symlink("target", (dir + "/mine.png").c_str()), 0);
  ASSERT_EQ(write_png(image, (dir + "/mine.png").c_str()).status, VIEW_OK);
  rgb_image decoded;
  EXPECT_TRUE(read_png(dir + "/target", decoded)) << "a link of one's own is followed";
  struct stat link {};
  ASSERT_EQ(lstat((dir + "/mine.png").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));

  // /dev/stdout on a pipe: a chain of trusted links into /proc/self/fd that
  // ends in a pipe, written through.
  test::write_file(dir + "/m", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  test::run_result piped = run_view(dir, {"m", "-o", "/dev/stdout"});
  EXPECT_EQ(piped.status, VIEW_OK) << piped.err;
  EXPECT_EQ(piped.out.substr(0, 8), "\x89PNG\r\n\x1a\n");

  if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user needs root to make";
  test::write_file(dir + "/victim", "keep me");
  ASSERT_EQ(symlink("victim", (dir + "/planted.png").c_str()), 0);
  ASSERT_EQ(lchown((dir + "/planted.png").c_str(), 65534, 65534), 0);
  read_result planted = write_png(image, (dir + "/planted.png").c_str());
  EXPECT_EQ(planted.status, VIEW_CANNOT_OPEN);
  EXPECT_NE(planted.reason.find("belongs to another user (uid 65534) and is not followed"), std::string::npos) << planted.reason;
  EXPECT_EQ(test::read_file(dir + "/victim"), "keep me");
}

// Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of the calling
// process's capability sets, so that root meets file permissions as any
// owner does; false when the kernel refuses.
bool drop_permission_overrides() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const std::uint32_t overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  data[0].effective &= ~overrides;
  data[0].permitted &= ~overrides;
  data[0].inheritable &= ~overrides;
  return syscall(SYS_capset, &header, data) == 0;
}

// A directory where no temporary file can be made (read-only for the user)
// still lets the user's own preview in it be replaced in place.  As root the
// child gives up the capabilities that override file permissions (it stays
// the same user, so it still reaches a private TMPDIR), and then the
// directory is read-only for it too.
TEST(PngOutput, ReadOnlyDirectoryWritesInPlace) {
  std::string dir = test::make_temp_dir();
  const std::string path = dir + "/preview.png";
  test::write_file(path, "old");
  rgb_image image = render_map(fixture_map(), SCALE_MIN);
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && !drop_permission_overrides()) _exit(2);
    read_result replaced = write_png(image, path.c_str());
    read_result created = write_png(image, (dir + "/new.png").c_str());
    _exit(replaced.status == VIEW_OK && created.status == VIEW_CANNOT_OPEN ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(dir.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  rgb_image decoded;
  ASSERT_TRUE(read_png(path, decoded));
  EXPECT_TRUE(decoded.pixels == image.pixels);
  EXPECT_EQ(directory_names(dir), std::vector<std::string>{"preview.png"});

  // A file there with a second name elsewhere is not rewritten: that name
  // could be one of the user's files that another user linked in.
  const std::string other = test::make_temp_dir();
  test::write_file(other + "/mine", "keep me");
  ASSERT_EQ(link((other + "/mine").c_str(), (dir + "/twin.png").c_str()), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  child = fork();
  if (child == 0) {
    if (geteuid() == 0 && !drop_permission_overrides()) _exit(2);
    read_result twin = write_png(image, (dir + "/twin.png").c_str());
    _exit(twin.status == VIEW_CANNOT_OPEN && twin.reason.find("more than one name") != std::string::npos ? 0 : 1);
  }
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(dir.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(test::read_file(other + "/mine"), "keep me");
}

// Ends the calling (forked) process's privileges: it becomes user `id`.
bool become_user(unsigned id) { return setgroups(0, nullptr) == 0 && setgid(id) == 0 && setuid(id) == 0; }

// A write the user makes into another user's directory, where only an
// existing file may be rewritten in place, while that user swaps the file
// with a link to one of the writer's own files as fast as the kernel allows
// (an exchange of the two names, so one of them is always the link).  The
// writer's file must never change; the writes themselves land in the
// other user's file or are refused.
TEST(PngOutput, SwappedLinkNeverRedirectsTheWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "two users need root to set up";
  constexpr unsigned VICTIM = 4242, ATTACKER = 4243;
  constexpr int RUNS = 500;
  const std::string base = test::make_temp_dir();
  ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  const std::string home = base + "/victim", shared = base + "/attacker";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  test::write_file(home + "/secret", "the victim's own file");
  test::write_file(shared + "/out.png", "the attacker's file");
  ASSERT_EQ(chmod((home + "/secret").c_str(), 0600), 0);
  ASSERT_EQ(chmod((shared + "/out.png").c_str(), 0666), 0);
  ASSERT_EQ(symlink((home + "/secret").c_str(), (shared + "/swap").c_str()), 0);
  for (const std::string& path : {home, home + "/secret"}) ASSERT_EQ(chown(path.c_str(), VICTIM, VICTIM), 0);
  for (const std::string& path : {shared, shared + "/out.png", shared + "/swap"})
    ASSERT_EQ(lchown(path.c_str(), ATTACKER, ATTACKER), 0);

  pid_t attacker = fork();
  if (attacker == 0) {
    if (!become_user(ATTACKER)) _exit(2);
    const std::string a = shared + "/out.png", b = shared + "/swap";
    for (;;) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  }
  const std::string bytes = "PNG bytes of the preview";
  pid_t victim = fork();
  if (victim == 0) {
    if (!become_user(VICTIM)) _exit(2);
    int hits = 0, written = 0;
    for (int run = 0; run < RUNS; ++run) {
      written += write_output_file((shared + "/out.png").c_str(), bytes).status == VIEW_OK;
      if (test::read_file(home + "/secret") != "the victim's own file") {
        ++hits;
        test::write_file(home + "/secret", "the victim's own file");
      }
    }
    std::printf("%d hits, %d of %d writes done\n", hits, written, RUNS);
    std::fflush(stdout);
    _exit(hits == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(victim, &status, 0), victim);
  kill(attacker, SIGKILL);
  waitpid(attacker, nullptr, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the victim's file was overwritten";
  EXPECT_EQ(test::read_file(home + "/secret"), "the victim's own file");
}

// Interrupted runs per signal: a few in the suite, the full count with
// tools/signal-soak.sh (LANDLOOM_SIGNAL_RUNS=1000).
int signal_runs() {
  const char* runs = std::getenv("LANDLOOM_SIGNAL_RUNS");
  return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 40;
}

// Whether the run in `child` ended by `sig`, after `delay_us` microseconds.
bool ended_by(pid_t child, int sig, unsigned delay_us) {
  usleep(delay_us);
  kill(child, sig);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

// SIGINT, SIGTERM and SIGHUP at any moment of a write leave the file or its
// previous state and nothing else: the writer's loop in a child (half the
// runs through a named temporary file, as on a file system without unnamed
// files), and the program itself writing a PNG and a page.
TEST(PngOutput, SignalsWhileWritingLeaveNoTemporaryFile) {
  const int runs = signal_runs();
  const std::string dir = test::make_temp_dir();
  const std::string bytes(1 << 20, 'x');
  view_map big;
  big.width = 100;
  big.height = 96;
  for (std::uint32_t i = 0; i < 9600; ++i) big.tiles.push_back(i % 7 ? GRASSLAND : (i % 3 ? OCEAN : HILLS | RIVER));
  test::write_file(dir + "/m.tavu map", map_bytes(100, 96, big.tiles));
  std::srand(7);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    int ended = 0;
    for (int run = 0; run < runs; ++run) {
      pid_t child = fork();
      if (child == 0) {
        output_files_use_unnamed_files_for_test(run % 2 != 0);
        for (;;) write_output_file((dir + "/p.bin").c_str(), bytes);
      }
      ended += ended_by(child, sig, static_cast<unsigned>(std::rand() % 4000));
      std::vector<std::string> left = directory_names(dir);
      left.erase(std::remove_if(left.begin(), left.end(), [](const std::string& n) { return n.rfind(".landloom-view-", 0) != 0; }),
                 left.end());
      ASSERT_TRUE(left.empty()) << "run " << run << " left " << left[0];
    }
    EXPECT_EQ(ended, runs);
    for (int run = 0; run < runs / 4; ++run) {
      const char* out = run % 2 ? "p.html" : "p.png";
      pid_t child = fork();
      if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(2);
        execl(LANDLOOM_VIEW_EXE, LANDLOOM_VIEW_EXE, "m.tavu map", "--scale", "32", "-o", out, static_cast<char*>(nullptr));
        _exit(127);
      }
      ended_by(child, sig, static_cast<unsigned>(std::rand() % 150000));
      for (const std::string& name : directory_names(dir))
        ASSERT_NE(name.rfind(".landloom-view-", 0), 0u) << "run " << run << " of the program left " << name;
    }
  }
}

// Standard output on a full device: the output is checked at the end, so
// every mode that prints fails with 29 and says why.
TEST(TextOutput, FullDeviceIsAnError) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/m", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--json"}, {"--stats"}, {"--ascii"}, {"--ascii", "--width", "20"}, {"--help"}}) {
    SCOPED_TRACE(test::name_of_args(options));
    // The shell is there only to redirect the output. The program's path becomes $0 and the other
    // arguments "$@", so none needs quoting, and exec makes the exit status the program's own.
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > /dev/full", LANDLOOM_VIEW_EXE};
    // --help prints without a map, so it is given none.
    if (options[0] != "--help") args.push_back("m");
    args.insert(args.end(), options.begin(), options.end());
    test::run_result run = test::run_program(dir, "/bin/sh", args);
    EXPECT_EQ(run.status, VIEW_CANNOT_OPEN);
    // Searched for and not compared whole, because the fixture's warning about its reserved word
    // may stand in the same stream.
    EXPECT_NE(run.err.find("landloom-view: cannot write standard output: No space left on device\n"), std::string::npos)
        << run.err;
  }
}

TEST(TerminalPreview, OneCharacterPerTileOddRowsShifted) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/fixture.tavu map", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  test::run_result run = run_view(dir, {"fixture.tavu map", "--ascii"});
  ASSERT_EQ(run.status, 0);
  // Standard output is a file, so no colours even without --no-color, and
  // no width limit.
  EXPECT_EQ(run.out,
            ". ~ i % ~ g \n"
            " ~ f h m ? !\n"
            "1 G G v @ . \n"
            " = . x $ # 2\n"
            "scale: 1 tile per character, odd rows one column east\n"
            "legend: ~ OCEAN 4  . COAST 3  g GRASSLAND 4  d DESERT 2  p PRAIRIE 1  t TUNDRA 1\n"
            "        i GLACIER 1  v TERRAIN_7 2  f FOREST 1  h HILLS 1  m MOUNTAINS 2\n"
            "        ? UNASSIGNED 1  ! unknown 1  G = RIVER (upper case, = on water) 3\n"
            "        @ human start 1  1-2 computer start 2  x DEAD_LANDS 1\n"
            "        $ SPECIAL_RESOURCE_1 1  % SPECIAL_RESOURCE_2 1  # SPECIAL_RESOURCE_3 1\n");
}

// Computer starts are numbered as on the PNG; a two-digit number takes its
// tile's blank, on an odd row's last tile the row's leading one.  Shrunk to
// one character a block, such a start shows as '+'.
TEST(TerminalPreview, ComputerStartsNumberedAsOnThePicture) {
  std::vector<TileWord> words(6 * 4, OCEAN);
  for (int loc : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13}) words[loc] = GRASSLAND | COMPUTER_START;
  words[23] = GRASSLAND | COMPUTER_START;  // the 12th, last tile of odd row 3
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/m", map_bytes(6, 4, words));
  test::run_result full = run_view(dir, {"m", "--ascii"});
  ASSERT_EQ(full.status, 0);
  EXPECT_EQ(full.out.substr(0, full.out.find("scale:")),
            "1 2 3 4 5 6 \n"
            " 7 8 9 ~ ~ ~\n"
            "1011~ ~ ~ ~ \n"
            "2~ ~ ~ ~ ~ 1\n");
  EXPECT_NE(full.out.find("1-12 computer start 12"), std::string::npos) << full.out;
  std::vector<TileWord> wide(30 * 4, OCEAN);
  for (int loc = 0; loc < 12; ++loc) wide[loc] = GRASSLAND | COMPUTER_START;
  test::write_file(dir + "/wide", map_bytes(30, 4, wide));
  test::run_result shrunk = run_view(dir, {"wide", "--ascii", "--width", "20"});
  ASSERT_EQ(shrunk.status, 0);
  EXPECT_EQ(shrunk.out.substr(0, shrunk.out.find('\n')), "13579+~~~~~~~~~") << "two columns a character";
  std::string legend;  // its wrapped lines joined again
  for (char c : shrunk.out.substr(shrunk.out.find("legend:")))
    if (c != ' ' && c != '\n') legend += c;
  EXPECT_NE(legend.find("1-12computerstart12+computerstart10andabove3"), std::string::npos) << shrunk.out;
}

// A map too wide for the terminal shrinks by whole tiles per character until
// it fits; every line (legend included) fits the width.
TEST(TerminalPreview, FitsTheWidth) {
  std::vector<TileWord> words(60 * 70, GRASSLAND);
  words[35 * 60 + 31] = GRASSLAND | HUMAN_START;
  words[2 * 60 + 59] = FOREST | COMPUTER_START;
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/m", map_bytes(60, 70, words));
  struct width_case {
    std::vector<std::string> args;
    unsigned width, shrink, map_lines;
  };
  const std::vector<width_case> cases = {
      {{"--width", "120"}, 120, 0, 70}, {{"--width=119"}, 119, 1, 35}, {{"--width", "80"}, 80, 1, 35},
      {{"--width", "59"}, 59, 2, 18},   {{"--width", "20"}, 20, 3, 12},  {{"COLUMNS=30"}, 30, 2, 18},
  };
  for (const width_case& c : cases) {
    SCOPED_TRACE(test::name_of_args(c.args));
    bool env = c.args[0].rfind("COLUMNS=", 0) == 0;
    std::vector<std::string> args = {"-c", (env ? c.args[0] + " " : std::string()) + "exec \"$0\" \"$@\"", LANDLOOM_VIEW_EXE, "m", "--ascii"};
    if (!env) args.insert(args.end(), c.args.begin(), c.args.end());
    test::run_result run = test::run_program(dir, "/bin/sh", args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < run.out.size();) {
      std::size_t end = run.out.find('\n', at);
      lines.push_back(run.out.substr(at, end - at));
      at = end + 1;
    }
    std::size_t scale_line = 0;
    while (scale_line < lines.size() && lines[scale_line].rfind("scale: ", 0) != 0) ++scale_line;
    EXPECT_EQ(scale_line, c.map_lines);
    for (const std::string& line : lines) EXPECT_LE(line.size(), c.width) << line;
    view_map map;
    parse_map_bytes(reinterpret_cast<const unsigned char*>(map_bytes(60, 70, words).data()), 24 + 4 * words.size(), map);
    EXPECT_EQ(ascii_shrink(map, c.width), c.shrink);
    if (c.shrink) {
      // The scale line, its wrapped continuation joined again.
      std::string scale;
      for (std::size_t i = scale_line; i < lines.size() && lines[i].rfind("legend:", 0) != 0; ++i)
        scale += lines[i].substr(lines[i].find_first_not_of(' ')) + " ";
      std::string k = std::to_string(c.shrink), rows = std::to_string(2 * c.shrink);
      EXPECT_EQ(scale.rfind("scale: 1 character = " + k + " x " + rows + " tiles", 0), 0u) << scale;
      // Both starts survive the shrinking.
      EXPECT_NE(run.out.find('@'), std::string::npos);
      EXPECT_NE(run.out.substr(0, run.out.find("scale:")).find('1'), std::string::npos) << "computer start 1";
    }
  }
  test::run_result bad = run_view(dir, {"m", "--ascii", "--width", "19"});
  EXPECT_EQ(bad.status, VIEW_USAGE);
}

// On a terminal the width comes from the terminal itself (a pseudo-terminal
// of 50 columns made by script(1)).
TEST(TerminalPreview, ReadsTheTerminalWidth) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) is not installed";
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/m", map_bytes(60, 70, std::vector<TileWord>(60 * 70, GRASSLAND)));
  // -c runs the command, -q drops script's own messages and -e passes on the exit status;
  // /dev/null takes the transcript. COLUMNS is unset so that the width can only come from the
  // terminal, which stty has set to 50.
  test::run_result run = test::run_program(
      dir, "/usr/bin/script",
      {"-qec", std::string("stty cols 50 rows 30; unset COLUMNS; exec '") + LANDLOOM_VIEW_EXE + "' m --ascii --no-color",
       "/dev/null"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string out = run.out;
  // The pseudo-terminal turns each newline into carriage return and newline; without this the
  // search for 30 letters and a newline would fail.
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  EXPECT_NE(out.find("to fit 50 columns"), std::string::npos) << out;
  EXPECT_EQ(out.find(std::string(60, 'g')), std::string::npos);
  EXPECT_NE(out.find(std::string(30, 'g') + "\n"), std::string::npos) << "60 columns at 2 tiles per character";
}

// Calls print_ascii directly with colours on, since a program whose output goes to a file uses
// none by itself.
TEST(TerminalPreview, ColoursOnlyWhenAsked) {
  std::FILE* out = std::tmpfile();
  print_ascii(out, fixture_map(), true);
  std::rewind(out);
  std::string text(8192, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), out));
  std::fclose(out);
  // Bold, colour 16 (black) on colour 231 (white) of the 256-colour palette, directly before the
  // marker.
  EXPECT_NE(text.find("\033[1;38;5;16;48;5;231m@"), std::string::npos);  // human start on white
  // Colours are reset before the newline, so they do not run on into the next line.
  EXPECT_NE(text.find("\033[0m\n"), std::string::npos);
}

// The map file exists and is valid, so each failure comes from the arguments alone. A usage error
// prints its reason, then the usage, all on standard error, while --help prints the usage on
// standard output with status 0.
TEST(CommandLine, UsageErrorsAndHelp) {
  std::string dir = test::make_temp_dir();
  test::write_file(dir + "/m", map_bytes(FIXTURE_W, FIXTURE_H, FIXTURE));
  struct usage_case {
    std::vector<std::string> args;
    const char* first_line;
  };
  // 3 and 33 lie just outside the range, 12x is a number with something after it, and a missing
  // value is reported as an empty one. --scale is checked even without -o, where it would have no
  // picture to act on.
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
  // Without the "--" this name would be taken for an option.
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
    // The map, and room for a marker beside it when a start lies near the seam.
    EXPECT_GE(png.width, 60u * SCALE_DEFAULT);
    EXPECT_LE(png.width, 64u * SCALE_DEFAULT);
    // The caption band comes first, and a playable map's caption names it.
    EXPECT_EQ(png.at(0, 0), CAPTION_BACKGROUND_COLOUR);
    render_options look;
    look.debug = map == "debug.tavu map";
    look.caption = caption_from_run_log((dir + "/" + map).c_str(), view_map{60, 70, {}}, look.debug);
    EXPECT_EQ(look.caption.rfind(type, 0), 0u) << look.caption;
    if (map == "landloom.tavu map") {
      nlohmann::json starts = nlohmann::json::parse(view.out)["starts"];
      ASSERT_GE(starts.size(), 2u);
      EXPECT_EQ(std::count_if(starts.begin(), starts.end(), [](const nlohmann::json& s) { return s["kind"] == "human"; }), 1);
      EXPECT_EQ(std::count_if(starts.begin(), starts.end(), [](const nlohmann::json& s) { return s["marker"] == "1"; }), 1);
    }
    test::run_result ascii = run_view(dir, {map, "--ascii"});
    EXPECT_EQ(ascii.status, 0);
    EXPECT_EQ(ascii.out.find("\nscale: 1 tile per character"), 70 * 121u - 1) << "70 rows of 60 tiles";
  }
}

}  // namespace
}  // namespace landloom
