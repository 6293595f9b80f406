// The configuration as landloom will read it: the [map_type] section chooses
// the map type, that type's section sets the keys.  Every key and value is
// checked against the generator's key table (name_tab, ri_table) with the
// reader's rules before any map is made, and the command line's choices are
// written into a complete configuration file, so that every kept map is
// reproduced by "landloom -i THAT_FILE -SEED".
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>
#include <sstream>

#include "config/keys.h"
#include "config/name_idx.h"
#include "config/reader.h"
#include "config/scanners.h"
#include "pick/pick.h"

namespace landloom::pick {

namespace {

// A line holds at most this many characters before its line feed.
constexpr std::size_t MAX_LINE_LENGTH = CONFIG_LINE_BUFFER - 3;

constexpr unsigned MAP_SIZES[6] = {35, 50, 70, 100, 150, 230};

// Keys that give the two ends of one random draw.
constexpr std::pair<const char*, const char*> MIN_MAX_PAIRS[] = {
    {"island_min_size", "island_max_size"},
    {"human_island_min_size", "human_island_max_size"},
    {"min_no_of_comp_islands", "max_no_of_comp_islands"},
    {"comp_island_min_size", "comp_island_max_size"},
    {"big_island_min_size", "big_island_max_size"},
    {"min_no_of_small_islands", "max_no_of_small_islands"},
    {"small_island_min_size", "small_island_max_size"},
    {"min_lake_size", "max_lake_size"},
    {"grassland_min_size", "grassland_max_size"},
    {"prairie_min_size", "prairie_max_size"},
    {"forest_min_size", "forest_max_size"},
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The file as lines (line feeds taken off, carriage returns dropped as the
// section reader drops them), and whether its last line ended with one.
struct document {
  std::vector<std::string> lines;
  bool last_line_ended = true;
};

document split_lines(const std::string& bytes) {
  document doc;
  std::string line;
  for (char c : bytes) {
    if (c == '\n') {
      doc.lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  doc.last_line_ended = line.empty();
  if (!line.empty()) doc.lines.push_back(line);
  return doc;
}

// Index of the header line of section `name` (the first "[name]" at the
// start of a line that ends with a line feed), or -1.
int find_section(const document& doc, const std::string& name) {
  const std::string header = "[" + name + "]";
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    if (doc.lines[i].compare(0, header.size(), header) != 0) continue;
    if (i + 1 == doc.lines.size() && !doc.last_line_ended) return -1;
    return static_cast<int>(i);
  }
  return -1;
}

// One past the last line of the section whose header is at `header`.
std::size_t section_end(const document& doc, int header) {
  std::size_t i = static_cast<std::size_t>(header) + 1;
  while (i < doc.lines.size() && (doc.lines[i].empty() || doc.lines[i][0] != '[')) ++i;
  return i;
}

// One line of a section split as the reader splits it.
struct assignment {
  bool is_assignment = false;  // false for comments and blank lines
  std::string key, value;
  std::string problem;         // why the reader would refuse the line
};

assignment split_assignment(const std::string& line) {
  assignment a;
  std::size_t p = 0;
  while (p < line.size() && is_blank(line[p])) ++p;
  if (p == line.size() || line[p] == '#') return a;
  a.is_assignment = true;
  if (line.size() > MAX_LINE_LENGTH) {
    a.problem = "the line is longer than " + std::to_string(MAX_LINE_LENGTH) + " characters";
    return a;
  }
  p = 0;
  while (p < line.size() && !is_blank(line[p]) && line[p] != '=') a.key += line[p++];
  if (p == line.size()) {
    a.problem = "\"" + a.key + "\" has no \"= value\"";
    return a;
  }
  while (p < line.size() && is_blank(line[p])) ++p;
  if (p == line.size() || line[p] != '=') {
    a.problem = a.key.empty() ? "a key must begin in the first column (no blank before it)"
                              : "\"=\" missing after \"" + a.key + "\"";
    return a;
  }
  ++p;
  while (p < line.size() && is_blank(line[p])) ++p;
  if (p < line.size() && line[p] == '"') {
    std::size_t close = line.find('"', p + 1);
    if (close == std::string::npos) {
      a.problem = "the value of \"" + a.key + "\" misses its closing double quote";
    } else if (close == p + 1) {
      a.problem = "the value of \"" + a.key + "\" is an empty pair of quotes";
    } else {
      a.value = line.substr(p + 1, close - p - 1);
    }
    return a;
  }
  while (p < line.size() && !is_blank(line[p]) && line[p] != '#') a.value += line[p++];
  return a;
}

std::vector<std::string> key_names() {
  std::vector<std::string> names;
  for (int i = 0; i < ri_entries; ++i) names.emplace_back(name_tab[i]);
  return names;
}

std::vector<std::string> type_names() {
  std::vector<std::string> names;
  for (const map_type_info& type : MAP_TYPES) names.emplace_back(type.name);
  return names;
}

int key_index(const std::string& key) { return name_idx(key.c_str(), name_tab, ri_entries); }

bool is_text_key(int idx) {
  return name_idx(ri_table[idx].type_name, type_table, NAME_IDX_TO_NULL_OR_EMPTY) == TYPE_IDX_TEXT;
}

std::string sizes_text() { return "35, 50, 70, 100, 150 or 230"; }

bool is_map_size(unsigned n) {
  for (unsigned s : MAP_SIZES)
    if (s == n) return true;
  return false;
}

// Checks a value of key `idx` as the reader would (a number must start with
// a digit and lie in the key's range; the reader's scanner reads it).
// Returns "" or the problem; `number` receives the number read.
std::string value_problem(int idx, const std::string& key, const std::string& value, bool whole_value,
                          std::uint32_t& number) {
  const ri_record& record = ri_table[idx];
  if (is_text_key(idx)) {
    if (value.empty()) return "\"" + key + "\" needs a text";
    return "";
  }
  const char* p = value.c_str();
  number = scanm_U32(&p, 0);
  const std::string range = std::to_string(record.minimum) + " to " + std::to_string(record.maximum);
  if ((scan_stat & SCAN_NOTHING_FOUND) != 0 || (whole_value && *p != '\0'))
    return key + " = " + value + ": not a number; allowed: " + range;
  if (number < record.minimum || number > record.maximum)
    return key + " = " + value + " is out of range; allowed: " + range;
  if (key == "map_size" && !is_map_size(number))
    return "map_size = " + value + ": landloom builds maps of size " + sizes_text() + " only";
  return "";
}

std::string unknown_key_message(const std::string& key) {
  if (key == "map_type") return "map_type: the map type is chosen in [map_type] or with --type";
  std::string text = key + ": unknown key";
  std::string near = nearest_word(key, key_names());
  if (!near.empty()) text += "; did you mean " + near + "?";
  else text += " (the keys are listed in landloom(1) and the sample landloom.ini)";
  return text;
}

std::string read_whole(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream text;
  if (ok) text << in.rdbuf();
  return text.str();
}

std::string join(const document& doc) {
  std::string text;
  for (const std::string& line : doc.lines) text += line + "\n";
  return text;
}

// Replaces the key's assignment in the section at `header`, or adds one right
// after the header.  Returns the document's new state.
void set_in_section(document& doc, int header, const std::string& key, const std::string& line) {
  std::size_t end = section_end(doc, header);
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
    assignment a = split_assignment(doc.lines[i]);
    if (a.is_assignment && a.key == key) {
      doc.lines[i] = line;
      return;
    }
  }
  doc.lines.insert(doc.lines.begin() + header + 1, line);
}

// "key = value", the value quoted when it holds blanks or a '#'.
std::string assignment_line(int idx, const std::string& key, const std::string& value, const std::string& origin) {
  std::string v = value;
  if (is_text_key(idx)) v = "\"" + value + "\"";
  std::string line = key + " = " + v;
  if (!origin.empty()) {
    if (line.size() < 36) line.append(36 - line.size(), ' ');
    line += "# landloom-pick " + origin;
  }
  return line;
}

}  // namespace

std::string active_map_type(const std::string& path) {
  bool ok = false;
  document doc = split_lines(read_whole(path, ok));
  int header = ok ? find_section(doc, "map_type") : -1;
  if (header < 0) return "";
  std::string found;
  int count = 0;
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < section_end(doc, header); ++i) {
    assignment a = split_assignment(doc.lines[i]);
    if (a.is_assignment && a.problem.empty() && a.key == "map_type") {
      found = a.value;
      ++count;
    }
  }
  return count == 1 ? found : "";
}

configuration build_configuration(const std::string& path, const std::string& type_option,
                                  const std::vector<override_key>& overrides) {
  configuration cfg;
  cfg.source_path = path;
  bool ok = false;
  std::string bytes = read_whole(path, ok);
  if (!ok) {
    cfg.errors.push_back("\"" + path + "\": cannot be read");
    return cfg;
  }
  document doc = split_lines(bytes);
  auto at = [&](std::size_t i) { return "\"" + path + "\", line " + std::to_string(i + 1) + ": "; };

  // [map_type]: exactly one active map_type line, unless --type replaces it.
  int header = find_section(doc, "map_type");
  if (header < 0) {
    if (type_option.empty()) {
      cfg.errors.push_back("\"" + path + "\": no [map_type] section (it names the map type to build)");
      return cfg;
    }
    doc.lines.insert(doc.lines.begin(), {"[map_type]", ""});
    header = 0;
  }
  std::vector<std::size_t> type_lines;
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < section_end(doc, header); ++i) {
    assignment a = split_assignment(doc.lines[i]);
    if (!a.is_assignment) continue;
    if (!a.problem.empty()) {
      cfg.errors.push_back(at(i) + a.problem);
      continue;
    }
    if (a.key == "map_type") {
      type_lines.push_back(i);
      if (type_option.empty() && type_lines.size() == 1) cfg.type = a.value;
    }
  }
  if (!type_option.empty()) {
    cfg.type = type_option;
    const std::string line = "map_type = " + type_option + "   # landloom-pick --type";
    if (type_lines.empty()) {
      doc.lines.insert(doc.lines.begin() + header + 1, line);
    } else {
      doc.lines[type_lines[0]] = line;
      for (std::size_t k = 1; k < type_lines.size(); ++k) doc.lines[type_lines[k]] = "#" + doc.lines[type_lines[k]];
    }
  } else if (type_lines.empty()) {
    cfg.errors.push_back("\"" + path + "\": [map_type] has no active map_type line; one of: " + map_type_names());
    return cfg;
  } else if (type_lines.size() > 1) {
    cfg.errors.push_back("\"" + path + "\": [map_type] has more than one active map_type line (lines " +
                         std::to_string(type_lines[0] + 1) + " and " + std::to_string(type_lines[1] + 1) +
                         "); comment out all but one with '#'");
    return cfg;
  }
  const map_type_info* type = find_map_type(cfg.type);
  if (type == nullptr) {
    std::string where = type_option.empty() ? at(type_lines[0]) : std::string("--type: ");
    std::string near = nearest_word(cfg.type, type_names());
    cfg.errors.push_back(where + "unknown map type \"" + cfg.type + "\"" +
                         (near.empty() ? std::string() : "; did you mean " + near + "?") +
                         "\n  the ten map types: " + map_type_names());
    return cfg;
  }
  if (!cfg.errors.empty()) return cfg;

  // The map type's section: every key known, once, with a value in range.
  int section = find_section(doc, cfg.type);
  if (section < 0) {
    cfg.warnings.push_back("\"" + path + "\" has no [" + cfg.type + "] section: the built-in defaults are used");
    if (!doc.last_line_ended || (!doc.lines.empty() && !doc.lines.back().empty())) doc.lines.emplace_back();
    doc.last_line_ended = true;
    doc.lines.push_back("[" + cfg.type + "]");
    section = static_cast<int>(doc.lines.size()) - 1;
  }
  std::vector<int> seen_line(ri_entries, -1);
  std::uint32_t size_number = 100;
  std::map<std::string, std::uint32_t> set_numbers;  // the numeric keys the file or the options set
  for (std::size_t i = static_cast<std::size_t>(section) + 1; i < section_end(doc, section); ++i) {
    assignment a = split_assignment(doc.lines[i]);
    if (!a.is_assignment) continue;
    if (!a.problem.empty()) {
      cfg.errors.push_back(at(i) + a.problem);
      continue;
    }
    int idx = key_index(a.key);
    if (idx < 0) {
      cfg.errors.push_back(at(i) + unknown_key_message(a.key));
      continue;
    }
    if (seen_line[idx] >= 0) {
      cfg.errors.push_back(at(i) + a.key + " is set a second time (first on line " + std::to_string(seen_line[idx] + 1) +
                           ")");
      continue;
    }
    seen_line[idx] = static_cast<int>(i);
    std::uint32_t number = 0;
    std::string problem = value_problem(idx, a.key, a.value, false, number);
    if (!problem.empty()) {
      cfg.errors.push_back(at(i) + problem);
      continue;
    }
    if (a.key == "map_size") size_number = number;
    if (!is_text_key(idx)) set_numbers[a.key] = number;
    if (a.key == "mapfile") cfg.mapfile = a.value;
    if (!map_type_reads(*type, a.key))
      cfg.warnings.push_back(at(i) + a.key + " is not read by " + cfg.type + " (it changes nothing)");
  }

  // The command line's keys, in their order; the last setting of a key stands.
  for (const override_key& o : overrides) {
    int idx = key_index(o.key);
    if (idx < 0) {
      cfg.errors.push_back(o.origin + ": " + unknown_key_message(o.key));
      continue;
    }
    std::uint32_t number = 0;
    std::string problem = value_problem(idx, o.key, o.value, true, number);
    if (problem.empty() && is_text_key(idx) && o.value.find_first_of("\"\n\r") != std::string::npos)
      problem = o.key + ": a text may not hold a double quote or a line break";
    if (!problem.empty()) {
      cfg.errors.push_back(o.origin + ": " + problem);
      continue;
    }
    if (o.key == "map_size") size_number = number;
    if (!is_text_key(idx)) set_numbers[o.key] = number;
    if (o.key == "mapfile") cfg.mapfile = o.value;
    if (!map_type_reads(*type, o.key)) {
      std::string extra = o.key == "comp_opponents" && cfg.type == "The_big_river"
                              ? "; set comp_opponents_area1 and comp_opponents_area2 instead"
                              : "";
      cfg.warnings.push_back(o.origin + ": " + o.key + " is not read by " + cfg.type + " (it changes nothing)" + extra);
    }
    set_in_section(doc, section, o.key, assignment_line(idx, o.key, o.value, "(" + o.origin + ")"));
  }
  cfg.map_size = size_number;
  if (!cfg.errors.empty()) return cfg;
  for (const auto& [low, high] : MIN_MAX_PAIRS) {
    auto l = set_numbers.find(low), h = set_numbers.find(high);
    if (l == set_numbers.end() || h == set_numbers.end() || l->second <= h->second) continue;
    if (!map_type_reads(*type, low) || !map_type_reads(*type, high)) continue;
    cfg.warnings.push_back(std::string(low) + " = " + std::to_string(l->second) + " is above " + high + " = " +
                           std::to_string(h->second) +
                           ": landloom stops with \"random_draw_range: max < min\" when it draws between them");
  }

  std::string top = "# Effective configuration written by landloom-pick: \"" + path + "\"";
  if (overrides.empty() && type_option.empty()) {
    top += " as it is.\n";
  } else {
    top += " with";
    if (!type_option.empty()) top += " --type " + type_option;
    for (const override_key& o : overrides) top += " " + o.origin;
    top += ".\n";
  }
  top += "# \"landloom -i THIS_FILE -SEED\" builds the map of SEED.\n";
  // A first line of an earlier effective configuration is not repeated.
  while (!doc.lines.empty() && doc.lines[0].rfind("# Effective configuration written by landloom-pick", 0) == 0)
    doc.lines.erase(doc.lines.begin(), doc.lines.begin() + (doc.lines.size() > 1 ? 2 : 1));
  cfg.text = top + join(doc);
  return cfg;
}

std::string with_key(const std::string& text, const std::string& type, const std::string& key,
                     const std::string& value) {
  document doc = split_lines(text);
  int section = find_section(doc, type);
  int idx = key_index(key);
  if (section < 0 || idx < 0) return text;
  set_in_section(doc, section, key, assignment_line(idx, key, value, ""));
  return join(doc);
}

// The child reads the file with the generator's reader (which ends the
// process on the first error) and then checks the map size as the driver
// does; its output and status tell the parent what landloom would say.
std::string dry_read(const std::string& path, const std::string& scratch_dir) {
  std::string out_path = scratch_dir + "/dry-read.txt";
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return "cannot start a process to read the configuration";
  if (pid == 0) {
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(29);
    dup2(fd, 1);
    dup2(fd, 2);
    read_ini(path.c_str());
    if (!is_map_size(map_size)) {
      std::printf("Invalid map size\n");
      std::fflush(stdout);
      _exit(43);
    }
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  bool ok = false;
  std::string output = read_whole(out_path, ok);
  unlink(out_path.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (output.empty())
    output = "status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return output;
}

}  // namespace landloom::pick
