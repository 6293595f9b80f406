// The key reference of the manual page must list exactly the program's keys,
// in table order, with the program's types, ranges and defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "config/keys.h"

namespace landloom {
namespace {

struct key_entry {
  std::string name, summary;
};

std::string unescape(std::string s) {
  for (std::size_t at; (at = s.find("\\-")) != std::string::npos;) s.erase(at, 1);
  return s;
}

// The entries of the KEYS section: ".TP", ".B <name>", then the summary line.
std::vector<key_entry> manual_keys() {
  std::istringstream page(test::read_file(std::string(LANDLOOM_SOURCE_DIR) + "/man/landloom.1"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(page, line);) lines.push_back(line);
  std::vector<key_entry> keys;
  bool in_keys = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SH ", 0) == 0) in_keys = lines[i] == ".SH KEYS";
    if (in_keys && lines[i] == ".TP" && i + 2 < lines.size() && lines[i + 1].rfind(".B ", 0) == 0)
      keys.push_back({lines[i + 1].substr(3), unescape(lines[i + 2])});
  }
  return keys;
}

// What the manual must say of key i: "<type>, <min> to <max>, default <value>."
std::string expected_summary(int i) {
  const ri_record& r = ri_table[i];
  if (std::strcmp(r.type_name, "char*") == 0)
    return std::string("text, default \"") + *static_cast<const char* const*>(r.variable) + "\".";
  unsigned long value = std::strcmp(r.type_name, "U16") == 0 ? *static_cast<const std::uint16_t*>(r.variable)
                                                              : *static_cast<const std::uint8_t*>(r.variable);
  return std::string(r.type_name) + ", " + std::to_string(r.minimum) + " to " + std::to_string(r.maximum) +
         ", default " + std::to_string(value) + ".";
}

TEST(ManualPage, KeyReferenceMatchesTheKeyTable) {
  reset_config_for_test();
  std::vector<key_entry> keys = manual_keys();
  ASSERT_EQ(keys.size(), ri_entries) << "the manual lists a different number of keys";
  for (int i = 0; i < ri_entries; ++i) {
    SCOPED_TRACE(name_tab[i]);
    EXPECT_EQ(keys[i].name, name_tab[i]);
    EXPECT_EQ(keys[i].summary.substr(0, expected_summary(i).size()), expected_summary(i));
  }
}

}  // namespace
}  // namespace landloom
