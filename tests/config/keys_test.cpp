// The key table against the list of keys: names, types, defaults and ranges,
// checked both in the table and through the reader (the widest value of every
// key is stored whole; one beyond either end of its range is refused).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config_helpers.h"
#include "config/keys.h"
#include "config/reader.h"

namespace landloom {
namespace {

// One expected row of the key table. For the "char*" row the three numbers are placeholders that
// the tests skip, since a text has no numeric default or range.
struct key_row {
  const char* name;
  const char* type;
  std::uint32_t initial;
  std::uint32_t minimum;
  std::uint32_t maximum;
};

// Every key in table order: name, type, default, minimum, maximum.
const key_row expected_keys[] = {
    {"mapfile", "char*", 0, 0, 0},
    {"map_size", "U8", 100, 35, 230},
    {"comp_opponents", "U8", 3, 1, 14},
    {"comp_opponents_area1", "U8", 3, 0, 15},
    {"comp_opponents_area2", "U8", 3, 0, 15},
    {"startpos_min_rating", "U8", 41, 8, 255},
    {"starting_pos_dist", "U16", 1000, 100, 10000},
    {"human_start_pos", "U8", 1, 0, 3},
    {"northern_harbors", "U8", 8, 1, 30},
    {"land_percentage", "U8", 10, 0, 100},
    {"northern_percentage", "U8", 10, 1, 98},
    {"southern_percentage", "U8", 10, 1, 98},
    {"MHT_percentage", "U8", 2, 0, 100},
    {"mountain_stripe", "U8", 10, 1, 20},
    {"mountain_stripe_uncond", "U8", 10, 1, 20},
    {"no_southern_land", "BIT", 0, 0, 1},
    {"allow_lakes_near_poles", "BIT", 0, 0, 1},
    {"water_width", "U16", 1000, 0, 10000},
    {"island_percentage", "U8", 10, 1, 100},
    {"island_min_size", "U16", 35, 1, 9600},
    {"island_max_size", "U16", 35, 1, 9600},
    {"island_dist", "U16", 900, 100, 10000},
    {"human_island_min_size", "U16", 35, 1, 9600},
    {"human_island_max_size", "U16", 35, 1, 9600},
    {"min_no_of_comp_islands", "U16", 3, 2, 100},
    {"max_no_of_comp_islands", "U16", 4, 2, 100},
    {"comp_island_min_size", "U16", 200, 1, 9600},
    {"comp_island_max_size", "U16", 300, 1, 9600},
    {"big_island_min_size", "U16", 200, 1, 9600},
    {"big_island_max_size", "U16", 300, 1, 9600},
    {"big_island_dist", "U16", 200, 100, 10000},
    {"min_no_of_small_islands", "U16", 4, 0, 100},
    {"max_no_of_small_islands", "U16", 8, 0, 100},
    {"small_island_min_size", "U16", 2, 1, 9600},
    {"small_island_max_size", "U16", 11, 1, 9600},
    {"small_island_dist", "U16", 800, 100, 10000},
    {"lake_percentage", "U8", 10, 0, 100},
    {"min_lake_size", "U16", 10, 1, 9600},
    {"max_lake_size", "U16", 10, 2, 9600},
    {"lake_dist", "U16", 1000, 0, 10000},
    {"glacier_percentage", "U8", 2, 1, 30},
    {"max_no_of_glaciers", "U16", 5, 1, 100},
    {"grassland_percentage", "U8", 2, 0, 99},
    {"grassland_min_size", "U16", 2, 1, 9600},
    {"grassland_max_size", "U16", 8, 1, 9600},
    {"prairie_percentage", "U8", 2, 0, 99},
    {"prairie_min_size", "U16", 2, 1, 9600},
    {"prairie_max_size", "U16", 8, 1, 9600},
    {"forest_percentage", "U8", 1, 0, 100},
    {"forest_min_size", "U16", 2, 1, 9600},
    {"forest_max_size", "U16", 8, 1, 9600},
    {"basic_probability_desert", "U16", 0, 0, 10000},
    {"basic_probability_prairie", "U16", 0, 0, 10000},
    {"basic_probability_tundra", "U16", 0, 0, 10000},
    {"basic_probability_mountains", "U16", 0, 0, 10000},
    {"basic_probability_grassland", "U16", 0, 0, 10000},
    {"river_visibility", "U16", 100, 1, 10000},
};
// RecordsMatchTheKeyList and RangeEndsAreStoredWhole use one index for both tables, so a key added
// on one side must stop the build here; otherwise the loops could run past the end of
// expected_keys.
static_assert(sizeof expected_keys / sizeof expected_keys[0] == ri_entries);

// Reads a key's variable at the width its type name gives: two bytes for "U16", one byte for
// everything else, which covers "U8" and "BIT". Callers must skip "char*" records first, because
// for those this would return one byte of a pointer.
std::uint32_t stored(const ri_record& record) {
  if (std::strcmp(record.type_name, "U16") == 0) return *static_cast<const std::uint16_t*>(record.variable);
  return *static_cast<const std::uint8_t*>(record.variable);
}

// Builds the smallest file that selects a map type and sets one key. For map_size and 35, the line
// after the [Arctic] header is "map_size = 35".
std::string setting(const key_row& row, std::uint32_t number) {
  return "[map_type]\nmap_type = Arctic\n[Arctic]\n" + std::string(row.name) + " = " + std::to_string(number) + "\n";
}

TEST(KeyTable, RecordsMatchTheKeyList) {
  reset_config_for_test();
  for (unsigned i = 0; i < ri_entries; ++i) {
    const key_row& row = expected_keys[i];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(name_tab[i], row.name);
    EXPECT_STREQ(ri_table[i].type_name, row.type);
    EXPECT_EQ(*ri_table[i].found, 0);
    // The default of mapfile is a text, so it is compared on its own after the loop.
    if (std::strcmp(row.type, "char*") == 0) continue;
    EXPECT_EQ(ri_table[i].minimum, row.minimum);
    EXPECT_EQ(ri_table[i].maximum, row.maximum);
    EXPECT_EQ(stored(ri_table[i]), row.initial);
  }
  // The entry behind the last key is an end marker in both tables: an empty name, an empty type
  // and no variable.
  EXPECT_STREQ(name_tab[ri_entries], "");
  EXPECT_STREQ(ri_table[ri_entries].type_name, "");
  EXPECT_EQ(ri_table[ri_entries].variable, nullptr);
  EXPECT_STREQ(mapfile, "landloom.tavu map");
  // Each record's variable and flag are its own.
  for (unsigned i = 0; i < ri_entries; ++i)
    for (unsigned j = i + 1; j < ri_entries; ++j) {
      // With shared storage, setting one key would change another; with a shared flag, one key
      // would count as found because the other was set.
      EXPECT_NE(ri_table[i].variable, ri_table[j].variable);
      EXPECT_NE(ri_table[i].found, ri_table[j].found);
    }
}

// Dirties a byte value, a flag, the text pointer and a 16-bit value, so that the reset has to
// restore each kind of storage and cannot pass on values that were untouched.
TEST(KeyTable, ResetRestoresDefaultsAndClearsFlags) {
  map_size = 35;
  found_map_size = 0xFF;
  mapfile = "other";
  basic_probability_desert = 7;
  reset_config_for_test();
  EXPECT_EQ(map_size, 100);
  EXPECT_EQ(found_map_size, 0);
  EXPECT_STREQ(mapfile, "landloom.tavu map");
  EXPECT_EQ(basic_probability_desert, 0);
}

TEST(KeyTable, RangeEndsAreStoredWhole) {
  for (unsigned i = 0; i < ri_entries; ++i) {
    const key_row& row = expected_keys[i];
    if (std::strcmp(row.type, "char*") == 0) continue;
    SCOPED_TRACE(row.name);
    // The upper end shows a variable that is too narrow: 10000 for starting_pos_dist kept in one
    // byte would come back as 16.
    for (std::uint32_t number : {row.minimum, row.maximum}) {
      // Clears the value and found flag left by the previous number, so that the second read is
      // not taken for a repeated key and its result cannot come from the first.
      reset_config_for_test();
      ASSERT_EQ(read_ini(test::write_config(setting(row, number)).c_str()), 0);
      EXPECT_EQ(stored(ri_table[i]), number);
      // The default of some keys equals one end of the range, such as 0 for water_width, so the
      // value alone would not prove that the line was read; the flag does.
      EXPECT_EQ(*ri_table[i].found, 0xFF);
    }
  }
}

TEST(KeyTable, OneBeyondTheRangeIsRefused) {
  for (const key_row& row : expected_keys) {
    if (std::strcmp(row.type, "char*") == 0) continue;
    SCOPED_TRACE(row.name);
    // The number is held in 32 bits, so one above a byte's maximum stays what it is: 256 for
    // startpos_min_rating, not 0.
    std::vector<std::uint32_t> beyond{row.maximum + 1};
    // A minimum of 0 has no neighbour below: the unsigned subtraction would wrap to 4294967295,
    // which tests the upper end again.
    if (row.minimum > 0) beyond.push_back(row.minimum - 1);
    for (std::uint32_t number : beyond) {
      const std::string path = test::write_config(setting(row, number));
      // A refused value ends the process, so the read happens in a child and the test judges its
      // status and output.
      const test::child_result r = test::run_in_child([&] {
        reset_config_for_test();
        read_ini(path.c_str());
      });
      EXPECT_EQ(r.status, 44);
      // Both neighbours must give the same text. For map_size, 34 and 231 are each answered with
      // "must be between 35 and 230".
      EXPECT_EQ(r.out, "\"" + path + "\": section [Arctic]: \"" + row.name + "\" must be between " +
                           std::to_string(row.minimum) + " and " + std::to_string(row.maximum) + "\n");
    }
  }
}

}  // namespace
}  // namespace landloom
