// The configuration as landloom will read it, checked with landloom's own
// reader before any map is made, and the command line's choices written into a
// complete configuration file, so that every kept map is reproduced by
// "landloom -i THAT_FILE -SEED".
//
// The reader reads the file (or a text standing for it): its verdict (landloom's message
// and status), the keys it stored and where it found them (the lines of
// [map_type], of the map type's header and of every key).  The picker then
// checks what the reader does not: names against the map type, values against
// the sizes landloom builds, numbers beyond 32 bits, and the limits the
// generator enforces before its first draw (limits.cpp).  The effective
// configuration is the file as it stands with the lines the command line
// changes replaced or added, copied in one pass over the file: the time grows
// with the file and nothing else, and the memory holds one copy of it (the
// text the kept configuration is written from).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "config/keys.h"
#include "config/name_idx.h"
#include "config/reader.h"
#include "config/scanners.h"
#include "pick/limits.h"
#include "pick/pick.h"

namespace landloom::pick {

namespace {

constexpr unsigned MAP_SIZES[6] = {35, 50, 70, 100, 150, 230};

// The first line of an effective configuration, so that one read again is
// not introduced twice.
constexpr const char* EFFECTIVE_HEADING = "# Effective configuration written by landloom-pick";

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

bool is_map_size(unsigned n) {
  for (unsigned s : MAP_SIZES)
    if (s == n) return true;
  return false;
}

std::string range_of(int idx) {
  return std::to_string(ri_table[idx].minimum) + " to " + std::to_string(ri_table[idx].maximum);
}

std::string without_final_line_feeds(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string file_where(const std::string& file, unsigned line) {
  return "\"" + file + "\"" + (line ? ", line " + std::to_string(line) : std::string());
}

// --- the checks ---------------------------------------------------------------

config_problem problem(problem_kind kind, bool refusal, std::string where, std::string message) {
  config_problem p;
  p.kind = kind;
  p.refusal = refusal;
  p.where = std::move(where);
  p.message = std::move(message);
  return p;
}

config_problem unknown_key(const std::string& key, std::string where, unsigned line) {
  config_problem p = problem(problem_kind::unknown_key, true, std::move(where), "");
  p.key = key;
  p.line = line;
  if (key == "map_type") {
    p.message = "map_type: the map type is chosen in [map_type] or with --type";
    return p;
  }
  p.nearest = nearest_word(key, key_names());
  p.message = key + ": unknown key";
  if (!p.nearest.empty()) p.message += "; did you mean " + p.nearest + "?";
  else p.message += " (the keys are listed in landloom(1) and the sample landloom.ini)";
  return p;
}

config_problem unknown_type(const std::string& type, std::string where, unsigned line) {
  config_problem p = problem(problem_kind::unknown_map_type, true, std::move(where), "");
  p.line = line;
  p.nearest = nearest_word(type, type_names());
  p.message = "unknown map type \"" + type + "\"" + (p.nearest.empty() ? "" : "; did you mean " + p.nearest + "?") +
              "\n  the ten map types: " + map_type_names();
  return p;
}

// The reader's refusal in plain words where the picker has better ones, else
// as landloom says it.
config_problem from_verdict(const config_error& error, const config_layout& layout) {
  const std::string where = file_where(error.file, error.line);
  const int idx = key_index(error.key);
  config_problem p;
  switch (error.fault) {
    case reader_fault::unknown_key:
      return unknown_key(error.key, where, error.line);
    case reader_fault::out_of_range:
      p = problem(problem_kind::out_of_range, true, where,
                  error.key + " = " + layout.value[idx] + " is out of range; allowed: " + range_of(idx));
      break;
    case reader_fault::not_a_number:
      p = problem(problem_kind::not_a_number, true, where,
                  error.key + " = " + layout.value[idx] + ": not a number; allowed: " + range_of(idx));
      break;
    case reader_fault::two_map_types: {
      std::string lines = layout.map_type_lines.empty() ? std::string()
                                                        : " (lines " + std::to_string(layout.map_type_lines[0]) +
                                                              " and " + std::to_string(error.line) + ")";
      p = problem(problem_kind::reader, true, file_where(error.file, 0),
                  "[map_type] has more than one active map_type line" + lines + "; comment out all but one with '#'");
      break;
    }
    case reader_fault::no_map_type:
      p = problem(problem_kind::reader, true, file_where(error.file, 0),
                  "[map_type] has no active map_type line; one of: " + map_type_names());
      break;
    case reader_fault::line_too_long:
      p = problem(problem_kind::too_long, true, where,
                  "the line is longer than " + std::to_string(CONFIG_MAX_LINE_LENGTH) + " characters");
      break;
    default:
      p = problem(problem_kind::reader, true, "", "landloom refuses the configuration:\n" +
                                                      without_final_line_feeds(error.message));
      return p;
  }
  p.key = error.key;
  p.line = error.line;
  return p;
}

// The number a decimal text stands for, if it is more than 32 bits hold.
bool beyond_32_bits(const std::string& digits) {
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return false;
  std::size_t end = digits.find_first_not_of("0123456789", first);
  std::string significant = digits.substr(first, end == std::string::npos ? std::string::npos : end - first);
  return significant.size() > 10 || (significant.size() == 10 && significant > "4294967295");
}

config_problem wrap_warning(int idx, const std::string& value, std::string where, unsigned line) {
  const char* p = value.c_str();
  const std::uint32_t read = scanm_U32(&p, 0);
  config_problem w = problem(problem_kind::beyond_32_bits, false, std::move(where),
                             std::string(name_tab[idx]) + " = " + value + " is more than 32 bits hold: landloom reads " +
                                 std::to_string(read));
  w.key = name_tab[idx];
  w.line = line;
  return w;
}

config_problem not_read(const map_type_info& type, const std::string& key, std::string where, unsigned line) {
  std::string extra = key == "comp_opponents" && std::strcmp(type.name, "The_big_river") == 0
                          ? "; set comp_opponents_area1 and comp_opponents_area2 instead"
                          : "";
  config_problem w = problem(problem_kind::not_read, false, std::move(where),
                             key + " is not read by " + type.name + " (it changes nothing)" + extra);
  w.key = key;
  w.line = line;
  return w;
}

// How one key is written into the effective configuration: "key = value",
// a text quoted when it holds a blank, a tab or '#'; the compact "key=value"
// when the spaced form would be longer than a line may be.  With the origin
// as a comment when that still fits.
std::string assignment_line(int idx, const std::string& value, const std::string& origin) {
  const std::string key = name_tab[idx];
  const bool quoted = is_text_key(idx) && value.find_first_of(" \t#") != std::string::npos;
  const std::string v = quoted ? "\"" + value + "\"" : value;
  std::string line = key + " = " + v;
  if (line.size() > CONFIG_MAX_LINE_LENGTH) return key + "=" + v;
  if (origin.empty()) return line;
  std::string comment = "# landloom-pick " + origin;
  std::string padded = line + std::string(line.size() < 36 ? 36 - line.size() : 1, ' ') + comment;
  if (padded.size() <= CONFIG_MAX_LINE_LENGTH) return padded;
  return line;
}

// What is wrong with a key set from the command line: its kind and the words;
// an empty text when nothing is.
struct override_fault {
  problem_kind kind = problem_kind::reader;
  std::string text;
};

std::string too_long(const override_key& o) {
  return o.key + ": the value has " + std::to_string(o.value.size()) + " characters; landloom reads lines of at most " +
         std::to_string(CONFIG_MAX_LINE_LENGTH);
}

// Checks one key set from the command line with the rules the reader applies
// to a line of the file, and stores it in the key's variable.
override_fault apply_override(int idx, const override_key& o) {
  const ri_record& record = ri_table[idx];
  if (is_text_key(idx)) {
    if (o.value.empty()) return {problem_kind::reader, o.key + " needs a text"};
    if (o.value.find_first_of("\"\n\r") != std::string::npos)
      return {problem_kind::reader, o.key + ": a text may not hold a double quote or a line break"};
    if (assignment_line(idx, o.value, "").size() > CONFIG_MAX_LINE_LENGTH) {
      const std::size_t room = CONFIG_MAX_LINE_LENGTH - o.key.size() - 1;
      return {problem_kind::too_long, too_long(o) + ", which leaves " + std::to_string(room) + " for " + o.key + " (" +
                                          std::to_string(room - 2) + " when it holds a blank, a tab or '#')"};
    }
    return {};
  }
  const char* p = o.value.c_str();
  const std::uint32_t number = scanm_U32(&p, 0);
  if ((scan_stat & SCAN_NOTHING_FOUND) != 0 || *p != '\0')
    return {problem_kind::not_a_number, o.key + " = " + o.value + ": not a number; allowed: " + range_of(idx)};
  if (o.key.size() + 1 + o.value.size() > CONFIG_MAX_LINE_LENGTH) return {problem_kind::too_long, too_long(o)};
  if (number < record.minimum || number > record.maximum)
    return {problem_kind::out_of_range, o.key + " = " + o.value + " is out of range; allowed: " + range_of(idx)};
  if (o.key == "map_size" && !is_map_size(number))
    return {problem_kind::not_a_map_size,
            "map_size = " + o.value + ": landloom builds maps of size 35, 50, 70, 100, 150 or 230 only"};
  if (name_idx(record.type_name, type_table, NAME_IDX_TO_NULL_OR_EMPTY) == TYPE_IDX_U16)
    *static_cast<std::uint16_t*>(record.variable) = static_cast<std::uint16_t>(number);
  else
    *static_cast<std::uint8_t*>(record.variable) = static_cast<std::uint8_t>(number);
  *record.found = 0xFF;
  return {};
}

// Everything known about one configuration after the checks.
struct checked_configuration {
  configuration_check check;
  config_layout layout;
  bool section_missing = false;   // the map type has no section: the defaults are used
  std::string mapfile = "landloom.tavu map";
  unsigned map_size = 100;
  std::vector<std::pair<int, std::string>> override_lines;  // key index, line to write, in order
};

void add(checked_configuration& c, config_problem p) { c.check.problems.push_back(std::move(p)); }

bool any_refusal(const checked_configuration& c) {
  for (const config_problem& p : c.check.problems)
    if (p.refusal) return true;
  return false;
}

// The reader's verdict, and the map type it names.  False when nothing more
// can be checked.
// For the command line a map type without its section gets one (the
// defaults), and landloom's words follow the picker's.
bool read_with_reader(const config_request& request, bool for_command_line, checked_configuration& c) {
  config_error error;
  const bool read = read_ini_reporting(request, error, &c.layout);
  c.check.type = map_type_name;
  const bool type_known = find_map_type(c.check.type) != nullptr;
  if (!c.check.type.empty() && !type_known && (read || error.fault == reader_fault::no_type_section ||
                                               c.layout.section_header != 0 || request.map_type != nullptr)) {
    const bool given = request.map_type != nullptr;
    const unsigned line = given || c.layout.map_type_lines.empty() ? 0 : c.layout.map_type_lines[0];
    add(c, unknown_type(c.check.type, given ? "--type" : file_where(request.path, line), line));
  }
  if (read) return !any_refusal(c);
  if (error.fault == reader_fault::no_type_section && type_known && for_command_line) {
    c.section_missing = true;
    add(c, problem(problem_kind::reader, false, "",
                   "\"" + std::string(request.path) + "\" has no [" + c.check.type +
                       "] section: the built-in defaults are used"));
    return !any_refusal(c);
  }
  c.check.reader = {false, error.status, error.message, error.file, error.line};
  if (!any_refusal(c)) add(c, from_verdict(error, c.layout));
  if (error.fault != reader_fault::unknown_key && error.fault != reader_fault::out_of_range &&
      error.fault != reader_fault::not_a_number && error.fault != reader_fault::two_map_types &&
      error.fault != reader_fault::no_map_type && error.fault != reader_fault::line_too_long)
    return false;
  if (!for_command_line) return false;
  add(c, problem(problem_kind::reader, true, "", "landloom stops with: " + without_final_line_feeds(error.message)));
  return false;
}

// The keys of the file: numbers beyond 32 bits, keys the map type does not
// read.
void check_file_keys(const map_type_info& type, const std::string& file, checked_configuration& c) {
  std::map<unsigned, int> by_line;
  for (int idx = 0; idx < ri_entries; ++idx)
    if (c.layout.key_line[idx] != 0) by_line[c.layout.key_line[idx]] = idx;
  for (const auto& [line, idx] : by_line) {
    const std::string key = name_tab[idx];
    const std::string& value = c.layout.value[idx];
    if (!is_text_key(idx) && beyond_32_bits(value)) add(c, wrap_warning(idx, value, file_where(file, line), line));
    if (!map_type_reads(type, key)) add(c, not_read(type, key, file_where(file, line), line));
  }
}

void check_overrides(const map_type_info& type, const std::vector<override_key>& overrides, checked_configuration& c) {
  for (const override_key& o : overrides) {
    const int idx = key_index(o.key);
    if (idx < 0) {
      add(c, unknown_key(o.key, o.origin, 0));
      continue;
    }
    if (const override_fault fault = apply_override(idx, o); !fault.text.empty()) {
      config_problem p = problem(fault.kind, true, o.origin, fault.text);
      p.key = o.key;
      add(c, p);
      continue;
    }
    if (!is_text_key(idx) && beyond_32_bits(o.value)) add(c, wrap_warning(idx, o.value, o.origin, 0));
    if (!map_type_reads(type, o.key)) add(c, not_read(type, o.key, o.origin, 0));
    if (o.key == "mapfile") c.mapfile = o.value;
    // The last setting of a key stands.
    std::erase_if(c.override_lines, [idx](const auto& entry) { return entry.first == idx; });
    c.override_lines.emplace_back(idx, assignment_line(idx, o.value, "(" + o.origin + ")"));
  }
}

// The map size as landloom builds it: the file's, unless the command line
// set another (its own values are checked where they are given).
void check_map_size(const char* file, const std::vector<override_key>& overrides, checked_configuration& c) {
  c.map_size = map_size;
  const bool given = std::any_of(overrides.begin(), overrides.end(),
                                 [](const override_key& o) { return o.key == "map_size"; });
  if (is_map_size(map_size) || given) return;
  const int idx = key_index("map_size");
  const unsigned line = c.layout.key_line[idx];
  config_problem p = problem(problem_kind::not_a_map_size, true, file_where(file, line),
                             "map_size = " + c.layout.value[idx] +
                                 ": landloom builds maps of size 35, 50, 70, 100, 150 or 230 only");
  p.key = "map_size";
  p.line = line;
  add(c, p);
}

// A map type that never ends with a map, and the limits the generator
// enforces before its first draw.
void check_generation(const map_type_info& type, checked_configuration& c) {
  if (!type.finishes) {
    add(c, problem(problem_kind::never_finishes, true, "",
                   c.check.type + " never finishes: landloom always stops after its fjord stage and writes only the "
                                  "debug map \"debug.tavu map\" (status 19), so there is no seed to pick.\n  Choose "
                                  "another map type (landloom-pick --list), or run landloom itself to look at the "
                                  "fjords."));
  }
  if (any_refusal(c)) return;
  for (const limit_breach& b : broken_limits(type)) {
    config_problem p = problem(problem_kind::generator_limit, true, "", b.explanation);
    p.key = b.keys;
    p.status = b.status;
    p.generator_message = b.message;
    add(c, p);
  }
}

// The whole check: the reader, the names, the file's keys, the command
// line's keys, the size, and the generator's limits (only when all else holds).
void check_all(const config_request& request, bool for_command_line, const std::vector<override_key>& overrides,
               checked_configuration& c) {
  if (!read_with_reader(request, for_command_line, c)) return;
  const map_type_info& type = *find_map_type(c.check.type);
  if (!c.section_missing) check_file_keys(type, request.path, c);
  if (found_mapfile) c.mapfile = mapfile;
  check_overrides(type, overrides, c);
  check_map_size(request.path, overrides, c);
  check_generation(type, c);
}

// --- the effective configuration ----------------------------------------------

// Line edits of one pass over a file: lines replaced, lines added after a
// line (0: before the first), lines dropped, lines added at the end.
struct line_edits {
  std::map<unsigned, std::string> replaced;
  std::map<unsigned, std::vector<std::string>> added_after;
  std::vector<std::string> appended;
  unsigned dropped_before = 0;  // lines 1 .. dropped_before are left out
};

// Where the lines of a file come from: a stream, or a text in memory.
struct line_source {
  std::FILE* stream = nullptr;
  const std::string* text = nullptr;
  std::size_t next = 0;
  char* buffer = nullptr;
  std::size_t capacity = 0;

  ~line_source() { std::free(buffer); }
  // The next line with its line feed (none on a last line without one);
  // false at the end.
  bool get(std::string_view& line) {
    if (stream != nullptr) {
      const ssize_t n = getline(&buffer, &capacity, stream);
      if (n <= 0) return false;
      line = std::string_view(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (next >= text->size()) return false;
    std::size_t end = text->find('\n', next);
    end = end == std::string::npos ? text->size() : end + 1;
    line = std::string_view(*text).substr(next, end - next);
    next = end;
    return true;
  }
};

// The file with the edits, in one pass: every line but the edited ones is
// copied byte for byte (carriage returns included).
std::string apply_edits(line_source& source, const line_edits& edits) {
  std::string out;
  auto add_lines = [&](unsigned after) {
    auto it = edits.added_after.find(after);
    if (it == edits.added_after.end()) return;
    if (!out.empty() && out.back() != '\n') out += '\n';
    for (const std::string& line : it->second) out += line + "\n";
  };
  add_lines(0);
  std::string_view line;
  for (unsigned number = 1; source.get(line); ++number) {
    if (number <= edits.dropped_before) continue;
    auto replaced = edits.replaced.find(number);
    if (replaced != edits.replaced.end()) out += replaced->second + "\n";
    else out += line;
    add_lines(number);
  }
  if (!edits.appended.empty() && !out.empty() && out.back() != '\n') out += '\n';
  for (const std::string& l : edits.appended) out += l + "\n";
  return out;
}

// The number of leading lines that an earlier effective configuration put
// there (its two heading lines), 0 when the file is no such copy.
unsigned heading_lines(const std::string& first_two) {
  if (first_two.rfind(EFFECTIVE_HEADING, 0) != 0) return 0;
  const std::size_t second = first_two.find('\n');
  if (second == std::string::npos) return 1;
  return first_two.compare(second + 1, 2, "# ") == 0 ? 2 : 1;
}

// The first two lines of a file.
std::string first_two_lines(const std::string& path) {
  std::string text;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return text;
  line_source source{.stream = stream};
  std::string_view line;
  for (int n = 0; n < 2 && source.get(line); ++n) text += line;
  std::fclose(stream);
  return text;
}

std::string heading(const std::string& path, const std::string& type_option, const std::vector<override_key>& overrides) {
  std::string top = std::string(EFFECTIVE_HEADING) + ": \"" + path + "\"";
  if (overrides.empty() && type_option.empty()) {
    top += " as it is.";
  } else {
    top += " with";
    if (!type_option.empty()) top += " --type " + type_option;
    for (const override_key& o : overrides) top += " " + o.origin;
    top += ".";
  }
  return top + "\n# \"landloom -i THIS_FILE -SEED\" builds the map of SEED.";
}

// The edits that make the file say what the command line chose.
line_edits effective_edits(const std::string& path, const std::string& type_option, const checked_configuration& c) {
  line_edits edits;
  edits.dropped_before = heading_lines(first_two_lines(path));
  const config_layout& layout = c.layout;
  if (!type_option.empty()) {
    const std::string line = "map_type = " + type_option + "   # landloom-pick --type";
    if (layout.map_type_header == 0) {
      edits.added_after[0] = {"[map_type]", line, ""};
    } else if (layout.map_type_lines.empty()) {
      edits.added_after[layout.map_type_header].push_back(line);
    } else {
      edits.replaced[layout.map_type_lines[0]] = line;
      for (std::size_t k = 1; k < layout.map_type_lines.size(); ++k) edits.replaced[layout.map_type_lines[k]] = "#" + line;
    }
  }
  std::vector<std::string> new_keys;
  for (const auto& [idx, line] : c.override_lines) {
    if (!c.section_missing && layout.key_line[idx] != 0) edits.replaced[layout.key_line[idx]] = line;
    else new_keys.push_back(line);
  }
  if (c.section_missing) {
    edits.appended.push_back("");
    edits.appended.push_back("[" + c.check.type + "]");
    for (const std::string& line : new_keys) edits.appended.push_back(line);
  } else {
    std::vector<std::string>& after = edits.added_after[layout.section_header];
    after.insert(after.begin(), new_keys.begin(), new_keys.end());
  }
  return edits;
}

}  // namespace

// --- the entries ------------------------------------------------------------------

const char* problem_kind_name(problem_kind kind) {
  switch (kind) {
    case problem_kind::reader: return "reader";
    case problem_kind::unknown_key: return "unknown_key";
    case problem_kind::unknown_map_type: return "unknown_map_type";
    case problem_kind::out_of_range: return "out_of_range";
    case problem_kind::not_a_number: return "not_a_number";
    case problem_kind::not_a_map_size: return "not_a_map_size";
    case problem_kind::too_long: return "too_long";
    case problem_kind::never_finishes: return "never_finishes";
    case problem_kind::not_read: return "not_read";
    case problem_kind::beyond_32_bits: return "beyond_32_bits";
    case problem_kind::generator_limit: return "generator_limit";
  }
  return "reader";
}

bool configuration_check::refused() const {
  if (!reader.ok) return true;
  for (const config_problem& p : problems)
    if (p.refusal) return true;
  return false;
}

configuration_check check_configuration(const std::string& ini_text, const std::string& file_name,
                                        const std::string& type) {
  checked_configuration c;
  config_request request{.path = file_name.c_str(), .text = ini_text.data(), .size = ini_text.size(),
                         .map_type = type.empty() ? nullptr : type.c_str()};
  check_all(request, false, {}, c);
  reset_reader();
  return c.check;
}

std::string active_map_type(const std::string& path) {
  config_error error;
  config_layout layout;
  const bool read = read_ini_reporting(config_request{.path = path.c_str()}, error, &layout);
  std::string type =
      read || error.fault == reader_fault::no_type_section || layout.section_header != 0 ? map_type_name : "";
  reset_reader();
  return type;
}

configuration build_configuration(const std::string& path, const std::string& type_option,
                                  const std::vector<override_key>& overrides) {
  configuration cfg;
  cfg.source_path = path;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    cfg.errors.push_back("\"" + path + "\": cannot be read (" + std::strerror(errno) + ")");
    return cfg;
  }
  checked_configuration c;
  config_request request{.path = path.c_str(), .map_type = type_option.empty() ? nullptr : type_option.c_str()};
  check_all(request, true, overrides, c);
  reset_reader();
  cfg.type = c.check.type;
  cfg.mapfile = c.mapfile;
  cfg.map_size = c.map_size;
  for (const config_problem& p : c.check.problems)
    (p.refusal ? cfg.errors : cfg.warnings).push_back(p.where.empty() ? p.message : p.where + ": " + p.message);
  if (cfg.errors.empty()) {
    line_source source{.stream = stream};
    cfg.text = heading(path, type_option, overrides) + "\n" + apply_edits(source, effective_edits(path, type_option, c));
  }
  std::fclose(stream);
  return cfg;
}

std::string with_key(const std::string& text, const std::string& type, const std::string& key,
                     const std::string& value) {
  const int idx = key_index(key);
  config_error error;
  config_layout layout;
  const bool read = read_ini_reporting(
      config_request{.path = "", .text = text.data(), .size = text.size(), .map_type = type.c_str()}, error, &layout);
  reset_reader();
  if (!read || idx < 0) return text;
  line_edits edits;
  if (layout.key_line[idx] != 0) edits.replaced[layout.key_line[idx]] = assignment_line(idx, value, "");
  else edits.added_after[layout.section_header].push_back(assignment_line(idx, value, ""));
  line_source source{.text = &text};
  return apply_edits(source, edits);
}

std::string dry_read(const std::string& text, const std::string& file_name) {
  config_error error;
  std::string said;
  const config_request request{.path = file_name.c_str(), .text = text.data(), .size = text.size()};
  if (!read_ini_reporting(request, error)) said = error.message;
  else if (!is_map_size(map_size)) said = "Invalid map size\n";
  reset_reader();
  return said;
}

}  // namespace landloom::pick
