// The key reference of the manual page must list exactly the program's keys,
// in table order, with the program's types, ranges and defaults; and every
// example the manual pages show can be pasted and run as displayed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// One line of a page as `man` shows it: its text, and whether every visible
// character is bold (a command of the examples; output lines are plain).
struct shown_line {
  std::string text;
  bool bold = false;
};

// The page rendered for a terminal with overstriking: "x\bx" is a bold x,
// "_\bx" an underlined one.
std::vector<shown_line> rendered(const std::string& page) {
  std::FILE* pipe = popen(("groff -man -Tutf8 -P-c '" + page + "' 2>/dev/null").c_str(), "r");
  std::string raw;
  if (pipe != nullptr) {
    for (int c; (c = std::fgetc(pipe)) != EOF;) raw += static_cast<char>(c);
    pclose(pipe);
  }
  std::vector<shown_line> lines;
  std::istringstream stream(raw);
  for (std::string line; std::getline(stream, line);) {
    shown_line shown;
    std::size_t visible = 0, bold = 0;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t length = 1;
      while (i + length < line.size() && (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80) ++length;
      const std::string glyph = line.substr(i, length);
      i += length;
      if (i < line.size() && line[i] == '\b') {  // overstruck: the next glyph is the one shown
        ++i;
        std::size_t next = 1;
        while (i + next < line.size() && (static_cast<unsigned char>(line[i + next]) & 0xC0) == 0x80) ++next;
        const std::string over = line.substr(i, next);
        i += next;
        shown.text += over;
        ++visible;
        if (over == glyph) ++bold;
        continue;
      }
      shown.text += glyph;
      if (glyph != " ") ++visible;
    }
    shown.bold = visible > 0 && bold == visible;
    lines.push_back(shown);
  }
  return lines;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct example {
  std::string command;
  std::vector<std::string> output;  // the lines shown right after it, if any
};

// The commands of the EXAMPLES section, each with the output shown right
// below it (up to the next blank line).
std::vector<example> examples_of(const std::string& page) {
  std::vector<example> examples;
  bool in_examples = false, below_command = false;
  for (const shown_line& line : rendered(page)) {
    const std::string text = trimmed(line.text);
    if (!line.text.empty() && line.text[0] != ' ') {  // a section heading
      in_examples = line.text == "EXAMPLES";
      below_command = false;
    } else if (!in_examples) {
      continue;
    } else if (line.bold) {
      examples.push_back({text, {}});
      below_command = true;
    } else if (text.empty()) {
      below_command = false;
    } else if (below_command) {
      examples.back().output.push_back(text);
    }
  }
  return examples;
}

// Each command of both pages, pasted as shown into a shell (where a pipeline
// fails when any part fails) in one scratch directory that holds what the
// examples name (the sample configuration as landloom.ini and mymaps.ini, a
// debug map), ends with status 0 and prints the output the page shows below it.
TEST(ManualPage, EveryExampleRunsAsShown) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
  const std::string source = LANDLOOM_SOURCE_DIR;
  const std::string exe = LANDLOOM_EXE;
  const std::string scratch = test::make_temp_dir();
  const std::string sample = test::read_file(source + "/landloom.ini");
  test::write_file(scratch + "/landloom.ini", sample);
  test::write_file(scratch + "/mymaps.ini", sample);
  const std::string aborting = test::make_temp_dir();
  test::write_file(aborting + "/cfg.ini", "[map_type]\nmap_type = Fjords\n[Fjords]\nmap_size = 35\n");
  ASSERT_EQ(test::run_landloom(aborting, {"-g", "-i", "cfg.ini", "-1"}).status, 19);
  test::write_file(scratch + "/debug.tavu map", test::read_file(aborting + "/debug.tavu map"));
  // The programs under test come first on the search path; a pager, where
  // none is installed, is a plain copy.
  const std::string bin = scratch + "/.bin";
  mkdir(bin.c_str(), 0755);
  if (std::system("command -v less >/dev/null 2>&1") != 0) {
    test::write_file(bin + "/less", "#!/bin/sh\nexec cat\n");
    chmod((bin + "/less").c_str(), 0755);
  }
  const std::string path = bin + ":" + exe.substr(0, exe.rfind('/')) +
#ifdef LANDLOOM_VIEW_EXE
                           ":" + std::string(LANDLOOM_VIEW_EXE).substr(0, std::string(LANDLOOM_VIEW_EXE).rfind('/')) +
#endif
                           ":" + std::getenv("PATH");
  std::vector<std::string> pages = {"landloom.1"};
#ifdef LANDLOOM_VIEW_EXE
  pages.push_back("landloom-view.1");
#endif
  for (const std::string& page : pages) {
    const std::vector<example> examples = examples_of(source + "/man/" + page);
    EXPECT_GE(examples.size(), 3u) << page;
    for (const example& e : examples) {
      SCOPED_TRACE(page + ": " + e.command);
      test::run_result r =
          test::run_program_with_env(scratch, "/bin/bash", {"-o", "pipefail", "-c", e.command}, {"PATH=" + path});
      EXPECT_EQ(r.status, 0) << r.err;
      if (e.output.empty()) continue;
      std::istringstream printed(r.out);
      std::vector<std::string> lines;
      for (std::string line; std::getline(printed, line);) lines.push_back(trimmed(line));
      EXPECT_EQ(lines, e.output);
    }
  }
}

}  // namespace
}  // namespace landloom
