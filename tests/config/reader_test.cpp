// The configuration reader end to end: small configuration files, the values
// and found flags they leave, and the exact messages and statuses of errors.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "config/config_helpers.h"
#include "config/keys.h"
#include "config/reader.h"
#include "support/process_exit.h"

namespace landloom {
namespace {

using test::child_result;
using test::run_in_child;
using test::with_path;
using test::write_config;

// Runs small configuration texts through the reader and compares the resulting globals, found
// flags, messages and exit statuses with exact expectations. Reads meant to succeed run in this
// process through read_here. Failing ones run in a child, under a handler that turns the exit into
// an exception, or through read_ini_reporting, which returns the error instead. The reader keeps
// its results in process-wide variables, so tests that read in this process depend on a reset
// before the read or after it. One table of failure cases feeds three tests, which holds the
// different ways of running the reader to the same words and statuses.
const std::string ARCTIC = "[map_type]\nmap_type = Arctic\n[Arctic]\n";

// Thrown by the handlers installed below, so that an exit requested deep inside read_ini unwinds
// to the test with its status instead of ending the process.
struct exit_status {
  int status;
};

// Reads `contents` in this process from fresh defaults; an unexpected exit
// fails the test instead of ending the test program.
void read_here(const std::string& contents) {
  // The configuration lives in globals, so values and flags of an earlier read would otherwise
  // show up in this one.
  reset_reader_for_test();
  const std::string path = write_config(contents);
  // Installed only around the read and cleared below on both paths; left in place, it would throw
  // exit_status in later tests that have no catch for it.
  set_exit_handler([](int status) { throw exit_status{status}; });
  try {
    EXPECT_EQ(read_ini(path.c_str()), 0);
  } catch (const exit_status& e) {
    ADD_FAILURE() << "read_ini ended the process with status " << e.status;
  }
  set_exit_handler(nullptr);
}

// Reads `contents` in a child process from fresh defaults.
child_result read_in_child(const std::string& path) {
  // The parameter is a path, so callers write the file first and can put the same path into the
  // expected message. Whatever the read sets stays in the child; the caller gets only status,
  // output and error text.
  return run_in_child([&] {
    reset_config_for_test();
    read_ini(path.c_str());
  });
}

std::uint8_t found_count() {
  unsigned n = 0;
  // A set flag holds 0xFF, so flags are counted by comparison, not summed: six set flags give 6,
  // where their sum would be 1530.
  for (unsigned i = 0; i < ri_entries; ++i) n += *ri_table[i].found != 0;
  return static_cast<std::uint8_t>(n);
}

TEST(ReadIni, ActiveMapTypeLineSelectsSectionAndValuesAreParsed) {
  read_here(
      "# settings for every map type\n"
      "[Desert]\nmap_size = 35\n"
      "[map_type]\n"
      "# map_type = Desert\n"
      "  #map_type = Mountains\n"
      "map_size = 50\n"               // keys in [map_type] are ignored
      "unknown_key\t=\tx\n"
      "map_type\t=  Arctic   # the chosen one\n"
      "\n"
      "[Arctic]\n"
      "comp_opponents = 7 # seven\n"
      "startpos_min_rating = 60#x\n"
      "land_percentage = 12abc\n"
      "starting_pos_dist\t=\t2500\n"
      "mapfile = \"my map.tavu map\" trailing words\n"
      "   \t\n"
      "  # indented comment\n"
      "river_visibility = 77");      // last line without a line feed
  EXPECT_STREQ(map_type_name, "Arctic");
  // Neither the 35 under [Desert] nor the 50 under [map_type] may arrive here: 100 is the default,
  // and the clear flag below confirms that no line set it.
  EXPECT_EQ(map_size, 100);
  EXPECT_EQ(found_map_size, 0);
  EXPECT_EQ(comp_opponents, 7);
  EXPECT_EQ(startpos_min_rating, 60);
  // Digits are taken up to the first other character, so "12abc" gives 12, just as "60#x" above
  // gives 60 without a blank before the comment.
  EXPECT_EQ(land_percentage, 12);
  EXPECT_EQ(starting_pos_dist, 2500);
  EXPECT_STREQ(mapfile, "my map.tavu map");
  EXPECT_EQ(river_visibility, 77);
  EXPECT_EQ(found_comp_opponents, 0xFF);
  EXPECT_EQ(found_river_visibility, 0xFF);
  // The six are comp_opponents, startpos_min_rating, land_percentage, starting_pos_dist, mapfile
  // and river_visibility; unknown_key and map_size in [map_type] add nothing.
  EXPECT_EQ(found_count(), 6);
}

TEST(ReadIni, NumberWrapsModulo2To32BeforeTheRangeCheck) {
  // 4294967396 is 2^32 + 100, so it wraps to 100, inside the range 35 to 230. As 100 is also the
  // default, only the found flag shows that the line was accepted.
  read_here(ARCTIC + "map_size = 4294967396\n");
  EXPECT_EQ(map_size, 100);
  EXPECT_EQ(found_map_size, 0xFF);
}

TEST(ReadIni, FileSettingNoKeyLeavesDefaultsAndFlagsClear) {
  read_here(ARCTIC + "# nothing here\n\n");
  EXPECT_EQ(found_count(), 0);
  EXPECT_STREQ(mapfile, "landloom.tavu map");
  EXPECT_EQ(map_size, 100);
  EXPECT_EQ(startpos_min_rating, 41);
  EXPECT_EQ(basic_probability_grassland, 0);
}

TEST(ReadIni, OnlyTheFirstOfTwoSectionsWithOneNameIsRead) {
  // The second header ends the section, so 70 neither replaces 50 nor counts as a redefinition,
  // which would end the read with status 44.
  read_here(ARCTIC + "map_size = 50\n[Arctic]\nmap_size = 70\n");
  EXPECT_EQ(map_size, 50);
}

TEST(ReadIni, HeaderDirectlyFollowedByHeaderIsEmpty) {
  read_here("[map_type]\nmap_type = Arctic\n[Arctic]\n[Desert]\nmap_size = 50\n");
  EXPECT_EQ(found_count(), 0);
  EXPECT_EQ(map_size, 100);
}

TEST(ReadIni, QuotedMapTypeNameMayHoldBlanks) {
  read_here("[map_type]\nmap_type = \"Two words\"\n[Two words]\nmap_size = 70\n");
  EXPECT_STREQ(map_type_name, "Two words");
  EXPECT_EQ(map_size, 70);
}

TEST(ReadIni, LongestLineFitsTheBuffer) {
  // "mapfile = " takes 10 characters, which leaves 387 for the name and makes the line exactly 397
  // long. The comment line is 1 + 396, also 397; one character more is the error that LONG_LINE
  // provokes.
  const std::string name(397 - std::strlen("mapfile = "), 'x');
  read_here(ARCTIC + "mapfile = " + name + "\n" + "#" + std::string(396, '-') + "\n");
  EXPECT_STREQ(mapfile, name.c_str());
}

TEST(ReadIni, CarriageReturnLineFeedReadsTheSameAndSignsTheSame) {
  const std::string lf = ARCTIC + "map_size = 70\nmapfile = \"a b\"\n# comment\nwater_width = 5\n";
  std::string crlf;
  // Each line feed becomes a carriage return and a line feed; all other characters stay as they
  // are.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  read_here(lf);
  // Copied now, because the second read resets and sets mapfile again.
  const std::string lf_name = mapfile;
  read_here(crlf);
  EXPECT_EQ(map_size, 70);
  EXPECT_EQ(water_width, 5);
  EXPECT_EQ(mapfile, lf_name);
  EXPECT_EQ(found_count(), 3);
  EXPECT_EQ(read_ini_checksum(write_config(lf).c_str(), 2), read_ini_checksum(write_config(crlf).c_str(), 2));
}

TEST(ReadIniChecksum, KnownSignatures) {
  // With no bytes to mix in, the result is the start value passed as second argument.
  EXPECT_EQ(read_ini_checksum(write_config("").c_str(), 2), 0x00000002u);
  EXPECT_EQ(read_ini_checksum(write_config("abc").c_str(), 2), 0xEE820150u);
  // Line feeds, carriage returns and the byte 0x1A leave the signature untouched, so this equals
  // "abc"; the next line shows that a blank does count.
  EXPECT_EQ(read_ini_checksum(write_config("a\nb\r\nc\x1a").c_str(), 2), 0xEE820150u);
  EXPECT_NE(read_ini_checksum(write_config("abc ").c_str(), 2), 0xEE820150u);
  // A NUL byte is not skipped: it adds nothing but still multiplies the start value 2 once. The
  // length argument is needed, since a plain "\0" literal would give an empty string.
  EXPECT_EQ(read_ini_checksum(write_config(std::string("\0", 1)).c_str(), 2), 2u * 1103515245u);
}

// The signature treats a missing file as an error of its own, with status 20 on standard error,
// whereas read_ini reports the same situation as a missing section with status 44.
TEST(ReadIniChecksum, MissingFileEndsWithStatus20) {
  const std::string path = test::make_temp_dir() + "/none.ini";
  const child_result r = run_in_child([&] { read_ini_checksum(path.c_str(), 2); });
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.err, "cannot open \"" + path + "\": doesn't exist\n");
}

// One row of the table shared by three tests. At most one of out and err is filled: the reporting
// test picks the expected text by error.to_stderr and requires the other to be empty.
struct failure_case {
  const char* name;
  std::string contents;
  int status;
  std::string out;  // "%P" stands for the file's path
  std::string err;
};

// One over the limit of 397, and a comment on purpose: the length limit holds for comment lines
// too.
const std::string LONG_LINE = "#" + std::string(397, '-');  // 398 characters

// The texts are compared whole, so line feeds matter: a quoted line keeps its own, and "map_size =
// -5" therefore ends with one fewer when it is the last line of the file. "section []" appears
// while the map type is still unknown. A key alone on its line gives status 1, but a key followed
// by blanks gives 44. The value 66536 is 65536 + 1000; cut to 16 bits first, it would pass as
// 1000, so the row proves that the range check comes before the narrowing.
const std::vector<failure_case> failure_cases = {
    {"no map_type section", "[Arctic]\nmap_size = 50\n", 44,
     "section \"map_type\" in file \"%P\" not found\n", ""},
    {"map_type header on last line without line feed", "[Arctic]\n[map_type]", 44,
     "section \"map_type\" in file \"%P\" not found\n", ""},
    {"indented map_type header", " [map_type]\nmap_type = Arctic\n[Arctic]\n", 44,
     "section \"map_type\" in file \"%P\" not found\n", ""},
    {"two active map_type lines", "[map_type]\nmap_type = Arctic\nmap_type = Desert\n[Arctic]\n", 44,
     "[map_type]: more than one map_type enabled\n", ""},
    {"only commented map_type lines", "[map_type]\n# map_type = Arctic\n\t#map_type = Desert\n[Arctic]\n", 44,
     "[map_type]: no map_type definition found\n", ""},
    {"map type section missing", "[map_type]\nmap_type = Arctic\n[Desert]\n", 44,
     "section [Arctic] in file \"%P\" not found\n", ""},
    {"map type header on last line without line feed", "[map_type]\nmap_type = Arctic\n[Arctic]", 44,
     "section [Arctic] in file \"%P\" not found\n", ""},
    {"blank before key in map_type, before the name is known", "[map_type]\n map_type = Arctic\n", 44,
     "Line is: \" map_type = Arctic\n\n\"\n\"%P\": section []: equal sign missing after \"\"\n", ""},
    {"malformed line in map_type after the name is known", "[map_type]\nmap_type = Arctic\nbar baz\n", 44,
     "Line is: \"bar baz\n\n\"\n\"%P\": section [Arctic]: equal sign missing after \"bar\"\n", ""},
    {"blank before key", ARCTIC + " map_size = 50\n", 44,
     "Line is: \" map_size = 50\n\n\"\n\"%P\": section [Arctic]: equal sign missing after \"\"\n", ""},
    {"indented header inside the section", ARCTIC + " [Desert]\n", 44,
     "Line is: \" [Desert]\n\n\"\n\"%P\": section [Arctic]: equal sign missing after \"\"\n", ""},
    {"key followed by blanks only", ARCTIC + "map_size   \n", 44,
     "Line is: \"map_size   \n\n\"\n\"%P\": section [Arctic]: equal sign missing after \"map_size\"\n", ""},
    {"key alone on its line", ARCTIC + "map_size\n", 1, "",
     "landloom::read_ini::set_var_and_value: empty line -- aborting\n"},
    {"key alone on the last line", ARCTIC + "map_size", 1, "",
     "landloom::read_ini::set_var_and_value: empty line -- aborting\n"},
    {"unknown key", ARCTIC + "mapsize = 50\n", 44, "\"%P\": section [Arctic]: Identifier \"mapsize\" unknown\n", ""},
    {"map_type inside the map type section", ARCTIC + "map_type = Arctic\n", 44,
     "\"%P\": section [Arctic]: Identifier \"map_type\" unknown\n", ""},
    {"blank key with an equal sign", ARCTIC + " = 5\n", 44, "\"%P\": section [Arctic]: Identifier \"\" unknown\n", ""},
    {"redefinition", ARCTIC + "map_size = 50\nmap_size = 70\n", 44,
     "\"%P\": section [Arctic]: Redefinition of \"map_size\"\n", ""},
    {"negative number", ARCTIC + "map_size = -5\n", 44,
     "\"%P\": section [Arctic]: Expected numerical value, found:\nmap_size = -5\n\n\n", ""},
    {"negative number on the last line", ARCTIC + "map_size = -5", 44,
     "\"%P\": section [Arctic]: Expected numerical value, found:\nmap_size = -5\n\n", ""},
    {"empty value", ARCTIC + "map_size =   # none\n", 44,
     "\"%P\": section [Arctic]: Expected numerical value, found:\nmap_size =   # none\n\n\n", ""},
    {"below range", ARCTIC + "map_size = 34\n", 44, "\"%P\": section [Arctic]: \"map_size\" must be between 35 and 230\n",
     ""},
    {"above range before truncation", ARCTIC + "starting_pos_dist = 66536\n", 44,
     "\"%P\": section [Arctic]: \"starting_pos_dist\" must be between 100 and 10000\n", ""},
    {"BIT above 1", ARCTIC + "no_southern_land = 2\n", 44,
     "\"%P\": section [Arctic]: \"no_southern_land\" must be between 0 and 1\n", ""},
    {"empty quotes", ARCTIC + "mapfile = \"\"\n", 44, "", "scanm_string: no string found\n"},
    {"missing closing quote", ARCTIC + "mapfile = \"my map\n", 44, "", "scanm_string: missing double quote\n"},
    {"over-long line in the map type section", ARCTIC + LONG_LINE + "\n", 44,
     "\"%P\": section [Arctic]: Line longer than 397 characters\n", ""},
    {"over-long last line without line feed", ARCTIC + "mapfile = " + std::string(388, 'x'), 44,
     "\"%P\": section [Arctic]: Line longer than 397 characters\n", ""},
    {"over-long line in map_type", "[map_type]\n" + LONG_LINE + "\nmap_type = Arctic\n", 44,
     "\"%P\": section []: Line longer than 397 characters\n", ""},
    {"NUL byte inside the key", std::string("[map_type]\nmap") + '\0' + "_type = Arctic\n", 1, "",
     "landloom::read_ini::set_var_and_value: empty line -- aborting\n"},
};

TEST(ReadIniFailures, MessagesAndStatuses) {
  for (const failure_case& c : failure_cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_config(c.contents);
    // A child for each row lets the real exit happen and gives the row fresh defaults.
    const child_result r = read_in_child(path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, with_path(c.out, path));
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ReadIniFailures, MissingFileIsReportedAsMissingSection) {
  const std::string path = test::make_temp_dir() + "/none.ini";
  const child_result r = read_in_child(path);
  EXPECT_EQ(r.status, 44);
  EXPECT_EQ(r.out, "section \"map_type\" in file \"" + path + "\" not found\n");
}

// A harness that intercepts the exit (a throwing handler) can read file after
// file in one process: after any failure, also one in the middle of a section,
// the reset leaves the reader as good as new.
TEST(ReadIniFailures, InterceptedExitsLeaveAResettableReader) {
  // This file sets both a number and a text, so leftovers of either kind from the failed read
  // would show.
  const std::string good = write_config(ARCTIC + "map_size = 70\nmapfile = \"after\"\n");
  set_exit_handler([](int status) { throw exit_status{status}; });
  for (const failure_case& c : failure_cases) {
    SCOPED_TRACE(c.name);
    // Needed for each row, since the previous round ended with a successful read whose values are
    // still set.
    reset_reader_for_test();
    const std::string path = write_config(c.contents);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = 0;
    try {
      read_ini(path.c_str());
    } catch (const exit_status& e) {
      status = e.status;
    }
    // Fetched after the catch, so the capture also ends when the read was cut short by the
    // exception; a capture left open would block the next one.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, with_path(c.out, path));
    EXPECT_EQ(err, c.err);

    // The step under test: the read above may have stopped with the file half read, and the next
    // one must still start at the top of another file.
    reset_reader_for_test();
    try {
      EXPECT_EQ(read_ini(good.c_str()), 0);
    } catch (const exit_status& e) {
      ADD_FAILURE() << "the read after the failure ended with status " << e.status;
    }
    EXPECT_EQ(map_size, 70);
    EXPECT_STREQ(mapfile, "after");
    EXPECT_STREQ(map_type_name, "Arctic");
  }
  set_exit_handler(nullptr);
  reset_reader_for_test();
  // The last good read left "after" here, so the default shows that the reset restores text values
  // as well as numbers.
  EXPECT_STREQ(mapfile, "landloom.tavu map");
  EXPECT_EQ(found_mapfile, 0);
}

// Random files built from the characters that matter to the reader (and some
// that do not): every run ends with one of the reader's statuses, never with a
// signal, and the reporting entry says the same.
TEST(ReadIniRobustness, ArbitraryBytesNeverCrash) {
  // The NUL piece is built by count because a "\0" literal would become an empty string. Three
  // pieces of 150 characters in a row make 450, enough to pass the line limit of 397.
  const std::vector<std::string> pieces = {
      "[", "]", "=", " ", "\t", "\n", "\r", "#", "\"", std::string(1, '\0'), "\x1a", "\xff", "5", "-", "abc",
      "map_type", "Arctic", "map_size", "mapfile", "[map_type]\n", "[Arctic]\n", "map_type = Arctic\n",
      std::string(150, 'y')};
  // A fixed seed makes the same 300 files on each run, so the round number in a failure message is
  // enough to find the input again.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Keeps bits 16 to 30 of the state, a number from 0 to 32767; the low bits of such a generator
    // repeat after short periods.
    return (seed >> 16) & 0x7FFF;
  };
  std::map<int, unsigned> statuses;
  for (int round = 0; round < 300; ++round) {
    // Odd rounds start inside a valid [Arctic] section so that key lines get exercised; even
    // rounds must form their headers from the pieces and mostly test the search for sections.
    std::string contents = round % 2 ? ARCTIC : "";
    const unsigned count = next() % 60;
    for (unsigned i = 0; i < count; ++i) contents += pieces[next() % pieces.size()];
    const std::string path = write_config(contents);
    const child_result r = read_in_child(path);
    ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 44) << "status " << r.status << " for round " << round;
    ++statuses[r.status];
    // The reporting entry comes to the same end with the same words.
    config_error error;
    // The size travels with the pointer, so NUL bytes inside the text don't cut it short. The path
    // is the child's file, which keeps the names in both messages equal.
    const config_request request{.path = path.c_str(), .text = contents.data(), .size = contents.size()};
    const bool read = read_ini_reporting(request, error);
    EXPECT_EQ(read ? 0 : error.status, r.status) << "round " << round;
    EXPECT_EQ(error.message, error.to_stderr ? r.err : r.out) << "round " << round;
  }
  EXPECT_GT(statuses[0], 0u);  // the mix reaches complete reads too
}

// The reporting entry and landloom's entry say the same about every file:
// the same message on the same stream with the same status, from the file and
// from the same bytes in memory, and the reader is free again afterwards.
TEST(ReadIniReporting, SaysWhatReadIniPrintsAndEndsWith) {
  for (const failure_case& c : failure_cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_config(c.contents);
    // Without text in the request the reader opens the path; with it, it reads the given bytes and
    // uses the path for messages.
    for (bool in_memory : {false, true}) {
      config_error error;
      config_request request{.path = path.c_str()};
      if (in_memory) {
        request.text = c.contents.data();
        request.size = c.contents.size();
      }
      // There is no reset between rows, so the call itself must start afresh: a map_size kept from
      // one row must not turn the next row's into a redefinition.
      EXPECT_FALSE(read_ini_reporting(request, error));
      EXPECT_EQ(error.status, c.status);
      EXPECT_EQ(error.message, with_path(error.to_stderr ? c.err : c.out, path));
      EXPECT_EQ(error.to_stderr ? c.out : c.err, "");
      EXPECT_EQ(error.file, path);
    }
  }
  config_error error;
  const std::string good = write_config(ARCTIC + "map_size = 70\n");
  EXPECT_TRUE(read_ini_reporting(config_request{.path = good.c_str()}, error));
  EXPECT_EQ(error.status, 0);
  EXPECT_EQ(map_size, 70);
  // Puts the defaults back, so the 70 just read doesn't reach a later test in this process.
  reset_reader();
}

// The fault, its line and its key, for the faults of one line.
TEST(ReadIniReporting, NamesTheLineAndKeyAtFault) {
  struct line_case {
    std::string contents;
    reader_fault fault;
    unsigned line;
    std::string key;
  };
  const line_case cases[] = {
      {"# top\n[map_type]\nmap_type = Arctic\n\n[Arctic]\nmap_size = 50\nmapsize = 5\n", reader_fault::unknown_key, 7,
       "mapsize"},
      {"[map_type]\nmap_type = Arctic\n[Arctic]\r\nmap_size = 50\r\n\r\nmap_size = 70\r\n", reader_fault::redefinition, 6,
       "map_size"},
      {ARCTIC + "map_size = 34", reader_fault::out_of_range, 4, "map_size"},
      {ARCTIC + "lake_dist = far\n", reader_fault::not_a_number, 4, "lake_dist"},
      {"[map_type]\nmap_type = Arctic\n# x\nmap_type = Desert\n", reader_fault::two_map_types, 4, "map_type"},
      {ARCTIC + "mapfile = \"open\n", reader_fault::quote_missing, 4, "mapfile"},
      {ARCTIC + "\n\n" + LONG_LINE + "\n", reader_fault::line_too_long, 6, ""},
      {"[map_type]\nmap_type = Arctic\n", reader_fault::no_type_section, 0, ""},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.contents);
    config_error error;
    EXPECT_FALSE(read_ini_reporting(config_request{.path = "c.ini", .text = c.contents.data(), .size = c.contents.size()},
                                    error));
    EXPECT_EQ(error.fault, c.fault);
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.key, c.key);
  }
  reset_reader();
}

// Where the reader found what it read: the headers, the map_type lines, every
// key's line and value; and a map type given by the caller stands for
// [map_type], which may then be missing or name several.
TEST(ReadIniReporting, LayoutAndAGivenMapType) {
  const std::string text =
      "# comment\n[map_type]\nmap_type = Desert\n#map_type = Arctic\n\n[Arctic]\nwater_width = 5\n"
      "mapfile = \"a b\"  # name\n[Desert]\nmap_size = 35\n";
  config_error error;
  config_layout layout;
  config_request request{.path = "c.ini", .text = text.data(), .size = text.size()};
  ASSERT_TRUE(read_ini_reporting(request, error, &layout));
  EXPECT_STREQ(map_type_name, "Desert");
  EXPECT_EQ(layout.map_type_header, 2u);
  EXPECT_EQ(layout.map_type_lines, std::vector<unsigned>{3});
  EXPECT_EQ(layout.section_header, 9u);
  // key_line and value are indexed by a key's position in the key table. Values are kept as text,
  // so the number 35 appears as "35".
  EXPECT_EQ(layout.key_line[1], 10u);  // map_size
  EXPECT_EQ(layout.value[1], "35");

  request.map_type = "Arctic";
  ASSERT_TRUE(read_ini_reporting(request, error, &layout));
  EXPECT_STREQ(map_type_name, "Arctic");
  EXPECT_EQ(layout.section_header, 6u);
  EXPECT_EQ(layout.key_line[17], 7u);  // water_width
  EXPECT_EQ(water_width, 5);
  EXPECT_STREQ(mapfile, "a b");
  EXPECT_EQ(layout.value[0], "a b");
  // The read before this one set map_size from [Desert]; the clear flag shows that each call drops
  // the earlier results without a reset from the caller.
  EXPECT_EQ(found_map_size, 0);

  // Without a given map type both heads would fail with status 44, the first for a missing
  // [map_type] section, the second for two active lines. request.map_type is still "Arctic" here.
  for (const std::string& head : {std::string(), std::string("[map_type]\nmap_type = A\nmap_type = B\n")}) {
    const std::string given = head + "[Arctic]\nmap_size = 50\n";
    // The request only points at the text, so pointer and size must be set again for each new
    // string.
    request.text = given.data();
    request.size = given.size();
    EXPECT_TRUE(read_ini_reporting(request, error, &layout)) << error.message;
    EXPECT_EQ(map_size, 50);
  }
  reset_reader();
  EXPECT_EQ(map_size, 100);
}

}  // namespace
}  // namespace landloom
