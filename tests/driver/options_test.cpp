// The option parser on its own: grouping, arguments, the seed number.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "driver/options.h"

namespace landloom {
namespace {

// Feeds command lines to getopts and compares the flags, the option arguments and the leftover
// words with a table of expected results. Each row becomes one test, which builds a writable argv
// from the row and passes its count and pointer by address, since getopts moves both past the
// options it has consumed. A separate test checks how fprint_argv prints an argument list.
struct parse_case {
  std::vector<std::string> args;  // without the program name
  bool ok = false;
  std::uint8_t g = 0, a = 0, i = 0, n = 0;  // flags expected (0 or 0xFF) when ok
  std::string ini = "";                     // -i argument expected when i is set
  unsigned long long number = 0;            // seed expected when n is set
  int rest = 0;                             // non-option arguments left
};

// googletest finds this overload by argument-dependent lookup and prints a failing row as its
// command line instead of raw bytes.
void PrintTo(const parse_case& c, std::ostream* os) { *os << test::name_of_args(c.args); }

class GetoptsTable : public testing::TestWithParam<parse_case> {};

TEST_P(GetoptsTable, ParsesAsTheDriverExpects) {
  const parse_case& c = GetParam();
  // 7 is neither 0 nor 0xFF, so a flag that getopts leaves alone cannot match any expected value.
  std::uint8_t g = 7, a = 7, i = 7, n = 7;  // getopts resets every flag
  const char* ini = "default.ini";
  std::uint64_t number = 0;
  // The zero entry ends the table, as no length is passed. A null third field marks an option
  // without argument: "-ag" sets two flags, while "-ia" is i with the argument "a".
  const option_entry table[] = {{'g', &g, nullptr}, {'a', &a, nullptr}, {'i', &i, &ini}, {OPT_NUMBER, &n, &number}, {0, nullptr, nullptr}};
  std::vector<std::string> storage = c.args;
  std::vector<char*> argv{const_cast<char*>("landloom")};
  for (auto& s : storage) argv.push_back(s.data());
  // The terminating null pointer mirrors what main receives; argc does not count it.
  argv.push_back(nullptr);
  int argc = static_cast<int>(storage.size()) + 1;
  char** vec = argv.data();
  std::uint8_t result = getopts(&argc, &vec, table);
  ASSERT_EQ(result == 0, c.ok);
  if (!c.ok) {
    EXPECT_EQ(argc, static_cast<int>(storage.size()) + 1);  // unchanged on error
    return;
  }
  EXPECT_EQ(g, c.g);
  EXPECT_EQ(a, c.a);
  EXPECT_EQ(i, c.i);
  EXPECT_EQ(n, c.n);
  if (c.i) {
    EXPECT_EQ(std::string(ini), c.ini);
  }
  if (c.n) {
    EXPECT_EQ(number, c.number);
  }
  EXPECT_EQ(argc, c.rest);
  if (c.rest) {
    // Parsing stops at the first word that is no option. For "-g extra -a", rest is 2 and vec[0]
    // must be storage[3 - 2], "extra"; the later -a stays unread, so its flag is 0.
    EXPECT_EQ(std::string(vec[0]), storage[storage.size() - c.rest]);
  }
}

constexpr std::uint8_t Y = 0xFF;
// Numbers follow C notation: "-010" is octal 8, "-08" is an error, and a value too large for 64
// bits becomes the maximum. Giving the same option twice is an error, also for the seed. The last
// argument names each test after its command line, and googletest needs those names to be unique.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, GetoptsTable,
    testing::Values(
        parse_case{{}, true, 0, 0, 0, 0, "", 0, 0},
        parse_case{{"-ag"}, true, Y, Y, 0, 0, "", 0, 0},
        parse_case{{"-a", "-a"}, false},
        parse_case{{"-aa"}, false},
        parse_case{{"-x"}, false},
        parse_case{{"-i"}, false},
        parse_case{{"-ifile.ini"}, true, 0, 0, Y, 0, "file.ini", 0, 0},
        parse_case{{"-i", "file.ini"}, true, 0, 0, Y, 0, "file.ini", 0, 0},
        parse_case{{"-i", "-a"}, true, 0, 0, Y, 0, "-a", 0, 0},
        parse_case{{"-gi", "x y.ini", "-a"}, true, Y, Y, Y, 0, "x y.ini", 0, 0},
        parse_case{{"-ia", "path"}, true, 0, 0, Y, 0, "a", 0, 1},
        parse_case{{"-1234"}, true, 0, 0, 0, Y, "", 1234, 0},
        parse_case{{"-0x1F"}, true, 0, 0, 0, Y, "", 31, 0},
        parse_case{{"-010"}, true, 0, 0, 0, Y, "", 8, 0},
        parse_case{{"-65537"}, true, 0, 0, 0, Y, "", 65537, 0},
        parse_case{{"-08"}, false},
        parse_case{{"-1", "-2"}, false},
        parse_case{{"-5a"}, true, 0, Y, 0, Y, "", 5, 0},
        parse_case{{"-a5"}, true, 0, Y, 0, Y, "", 5, 0},
        parse_case{{"-99999999999999999999999"}, true, 0, 0, 0, Y, "", 18446744073709551615ull, 0},
        parse_case{{"-g", "extra", "-a"}, true, Y, 0, 0, 0, "", 0, 2},
        parse_case{{"-"}, true, 0, 0, 0, 0, "", 0, 1},
        parse_case{{"--version", "-g"}, false},
        parse_case{{"-\x01", "word"}, false},
        parse_case{{"-0x"}, false}),
    [](const testing::TestParamInfo<parse_case>& info) { return test::name_of_args(info.param.args); });

TEST(FprintArgv, WritesEachArgumentInAngleBrackets) {
  char a[] = "one", b[] = "two words";
  // No null pointer ends this array, so the count of 2 is what bounds the printing.
  char* argv[] = {a, b};
  std::FILE* f = std::tmpfile();
  fprint_argv(f, 2, argv);
  std::rewind(f);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "<one><two words>\n");
  std::fclose(f);
}

}  // namespace
}  // namespace landloom
