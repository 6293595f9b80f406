// The configuration file reader: the first pass takes the map type's name from
// [map_type], the second stores the keys of that map type's section; and the
// configuration signature.
#include "config/reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/keys.h"
#include "config/name_idx.h"
#include "config/scanners.h"
#include "config/section_reader.h"
#include "support/checked_files.h"
#include "support/memory.h"
#include "support/process_exit.h"

namespace landloom {

char map_type_name[CONFIG_LINE_BUFFER];

namespace {

// A line is stored with its line feed, one more line feed and a zero.
constexpr unsigned MAX_LINE_LENGTH = CONFIG_LINE_BUFFER - 3;

char zeile[CONFIG_LINE_BUFFER];
char var[CONFIG_LINE_BUFFER];
char value[CONFIG_LINE_BUFFER];
const char* ini_file_name = "";

// The copies made for text keys, by key index, so that a test or fuzz harness
// can give them back before it reads the next file.
char* text_copies[ri_entries] = {};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reports an error of the configuration, naming the file and the section,
// and ends the process.
[[noreturn]] __attribute__((format(printf, 1, 2))) void syntax_err(const char* format, ...) {
  std::printf("\"%s\": section [%s]: ", ini_file_name, map_type_name);
  std::va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  process_exit(44);
}

// Position of the first character that is neither blank nor tab.
const char* skip_whites(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

// Skips "  =  " between a key and its value and returns the value's position;
// a missing '=' ends the process with the line shown.
const char* skip_equalsign(const char* p) {
  p = skip_whites(p);
  if (*p != '=') {
    std::printf("Line is: \"%s\"\n", zeile);
    syntax_err("equal sign missing after \"%s\"\n", var);
  }
  return skip_whites(p + 1);
}

// Splits the line in zeile into the key name (from the first column up to a
// blank, tab or '=') and the value (quoted, or up to a blank, tab, '#' or the
// line end).  Both are parts of the line, so they always fit their buffers.
void set_var_and_value() {
  static_assert(sizeof var == sizeof zeile && sizeof value == sizeof zeile);
  std::memset(var, 0, sizeof var);
  std::memset(value, 0, sizeof value);
  const char* p = zeile;
  std::size_t n = 0;
  while (*p != ' ' && *p != '\t' && *p != '=') {
    if (*p == '\0') {
      std::fprintf(stderr, "landloom::read_ini::set_var_and_value: empty line -- aborting\n");
      process_exit(1);
    }
    var[n++] = *p++;
  }
  p = skip_equalsign(p);
  if (*p == '"') {
    scanm_string(&p, value, SCAN_FATAL);
    return;
  }
  for (n = 0; *p != ' ' && *p != '\t' && *p != '#' && *p != '\n' && *p != '\0'; ++n) value[n] = *p++;
}

// Reads one line of the open section into zeile with a line feed and a zero
// appended.  Returns false when the section ended with this line.  A line too
// long for the buffer is refused.
bool read_line() {
  std::size_t n = 0;
  bool more = true;
  for (;;) {
    const int c = readsect_get_chr();
    if (c == -1) {
      more = false;
      break;
    }
    if (c == '\n') {
      zeile[n++] = '\n';
      break;
    }
    if (n == MAX_LINE_LENGTH) {
      zeile[n] = '\0';
      syntax_err("Line longer than %u characters\n", MAX_LINE_LENGTH);
    }
    zeile[n++] = static_cast<char>(c);
  }
  zeile[n++] = '\n';
  zeile[n] = '\0';
  return more;
}

// True when the line in zeile is a comment or blank line.
bool skipped_line() {
  const char first = *skip_whites(zeile);
  return first == '#' || first == '\n';
}

// First pass: exactly one active map_type line in [map_type] names the map
// type; every other assignment there is checked for form and ignored.
void read_map_type_section(const char* path) {
  if (readsect_init(path, "map_type") != 0) {
    std::printf("section \"%s\" in file \"%s\" not found\n", "map_type", path);
    process_exit(44);
  }
  bool found = false;
  bool more = true;
  while (more) {
    more = read_line();
    if (skipped_line()) continue;
    set_var_and_value();
    if (std::strcmp(var, "map_type") != 0) continue;
    if (found) {
      std::printf("[map_type]: more than one map_type enabled\n");
      process_exit(44);
    }
    std::memcpy(map_type_name, value, sizeof map_type_name);
    found = true;
  }
  if (!found) {
    std::printf("[map_type]: no map_type definition found\n");
    process_exit(44);
  }
}

// Stores the number or text of one key through its table record and checks
// numbers against the key's range (after storing, as the record is typed).
void store_key(const ri_record& record, int idx, const char* text) {
  const char* p = text;
  const std::uint32_t number = scanm_U32(&p, 0);
  const bool no_digit = (scan_stat & SCAN_NOTHING_FOUND) != 0;
  switch (name_idx(record.type_name, type_table, NAME_IDX_TO_NULL_OR_EMPTY)) {
    case TYPE_IDX_BIT:
    case TYPE_IDX_U8:
      *static_cast<std::uint8_t*>(record.variable) = static_cast<std::uint8_t>(number);
      break;
    case TYPE_IDX_U16:
      *static_cast<std::uint16_t*>(record.variable) = static_cast<std::uint16_t>(number);
      break;
    case TYPE_IDX_TEXT: {
      const std::size_t length = std::strlen(text);
      char* copy = static_cast<char*>(falloc(length + 1));
      std::memcpy(copy, text, length + 1);
      *static_cast<const char**>(record.variable) = copy;
      text_copies[idx] = copy;
      return;
    }
    default:
      std::fprintf(stderr, "read_ini(): unexpected error: type %s not in type table\n", record.type_name);
      process_exit(18);
  }
  if (no_digit) syntax_err("Expected numerical value, found:\n%s\n", zeile);
  if (number < record.minimum || number > record.maximum) {
    syntax_err("\"%s\" must be between %lu and %lu\n", var, static_cast<unsigned long>(record.minimum),
               static_cast<unsigned long>(record.maximum));
  }
}

// Second pass: every assignment of the map type's section sets one key, once.
void read_map_type_keys(const char* path) {
  if (readsect_init(path, map_type_name) != 0) {
    std::printf("section [%s] in file \"%s\" not found\n", map_type_name, path);
    process_exit(44);
  }
  bool more = true;
  while (more) {
    more = read_line();
    if (skipped_line()) continue;
    set_var_and_value();
    const int idx = name_idx(var, name_tab, ri_entries);
    if (idx < 0) syntax_err("Identifier \"%s\" unknown\n", var);
    const ri_record& record = ri_table[idx];
    if (*record.found) syntax_err("Redefinition of \"%s\"\n", var);
    *record.found = 0xFF;
    store_key(record, idx, value);
  }
}

}  // namespace

// Reads the configuration in its two passes; every error ends the process.
std::uint8_t read_ini(const char* path) {
  ini_file_name = path;
  map_type_name[0] = '\0';
  read_map_type_section(path);
  read_map_type_keys(path);
  return 0;
}

// The configuration signature: a multiplicative hash over every byte but the
// line-end and end-of-file characters, so line-end conventions do not change it.
std::uint32_t read_ini_checksum(const char* path, std::uint32_t initial) {
  std::FILE* stream = forced_fopen_rb(path);
  std::uint32_t h = initial;
  for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
    if (c == 0x0A || c == 0x0D || c == 0x1A) continue;
    h = h * 1103515245u + static_cast<std::uint32_t>(c);
  }
  forced_fclose(stream);
  return h;
}

void reset_reader_for_test() {
  reset_config_for_test();
  for (char*& copy : text_copies) {
    if (copy != nullptr) ffree(copy);
    copy = nullptr;
  }
  readsect_reset_for_test();
  std::memset(zeile, 0, sizeof zeile);
  std::memset(var, 0, sizeof var);
  std::memset(value, 0, sizeof value);
  std::memset(map_type_name, 0, sizeof map_type_name);
  ini_file_name = "";
  scan_len = scan_string_len = scan_stat = 0;
}

}  // namespace landloom
