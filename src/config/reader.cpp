// The configuration file reader: the first pass takes the map type's name from
// [map_type], the second stores the keys of that map type's section; and the
// configuration signature.
//
// Every check below ends in `refuse`, which records the fault, its message
// and its status and makes the pass give up; the procedures hand the failure
// up as a false return.  read_ini, landloom's entry, then prints the message
// where landloom prints it and ends the process with the status;
// read_ini_reporting hands the same record to its caller.  So both entries
// say exactly the same thing about a file, and one rule lives in one place.
#include "config/reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/name_idx.h"
#include "config/scanners.h"
#include "config/section_reader.h"
#include "support/checked_files.h"
#include "support/exit_status.h"
#include "support/memory.h"
#include "support/process_exit.h"

namespace landloom {

char map_type_name[CONFIG_LINE_BUFFER];

namespace {

char zeile[CONFIG_LINE_BUFFER];
char var[CONFIG_LINE_BUFFER];
char value[CONFIG_LINE_BUFFER];
const char* ini_file_name = "";

// The copies made for text keys, by key index, so that they can be given
// back before the next file is read.
char* text_copies[ri_entries] = {};

// What is being read, the fault found (if any), where things were found
// (when the caller asks), and the line of the file held in zeile.
config_request reading;
config_error failure;
config_layout* layout = nullptr;
unsigned zeile_line = 0;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

__attribute__((format(printf, 1, 0))) std::string vformat(const char* format, std::va_list arguments) {
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

__attribute__((format(printf, 1, 2))) std::string format(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::string text = vformat(format, arguments);
  va_end(arguments);
  return text;
}

// Records a fault and its message; returns false for the caller to hand up.
// `line` tells whether the fault is that of the line in zeile.
bool refuse(reader_fault fault, int status, bool to_stderr, std::string message, bool line) {
  failure.fault = fault;
  failure.status = status;
  failure.to_stderr = to_stderr;
  failure.message = std::move(message);
  failure.file = ini_file_name;
  failure.line = line ? zeile_line : 0;
  failure.key = line ? var : "";
  return false;
}

// An error of the line in zeile, named with the file and the section.
__attribute__((format(printf, 3, 4))) bool syntax_err(reader_fault fault, const char* leading, const char* format,
                                                      ...) {
  std::string text = leading;
  text += landloom::format("\"%s\": section [%s]: ", ini_file_name, map_type_name);
  std::va_list arguments;
  va_start(arguments, format);
  text += vformat(format, arguments);
  va_end(arguments);
  return refuse(fault, STATUS_INVALID_INPUT, false, std::move(text), true);
}

// Position of the first character that is neither blank nor tab.
const char* skip_whites(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

// Skips "  =  " between a key and its value and stores the value's position;
// a missing '=' is refused with the line shown.
bool skip_equalsign(const char*& p) {
  p = skip_whites(p);
  if (*p != '=') {
    return syntax_err(reader_fault::equal_sign_missing, format("Line is: \"%s\"\n", zeile).c_str(),
                      "equal sign missing after \"%s\"\n", var);
  }
  p = skip_whites(p + 1);
  return true;
}

// Splits the line in zeile into the key name (from the first column up to a
// blank, tab or '=') and the value (quoted, or up to a blank, tab, '#' or the
// line end).  Both are parts of the line, so they always fit their buffers.
bool set_var_and_value() {
  static_assert(sizeof var == sizeof zeile && sizeof value == sizeof zeile);
  std::memset(var, 0, sizeof var);
  std::memset(value, 0, sizeof value);
  const char* p = zeile;
  std::size_t n = 0;
  while (*p != ' ' && *p != '\t' && *p != '=') {
    if (*p == '\0')
      return refuse(reader_fault::key_alone, STATUS_BAD_LINE, true,
                    "landloom::read_ini::set_var_and_value: empty line -- aborting\n", true);
    var[n++] = *p++;
  }
  if (!skip_equalsign(p)) return false;
  if (*p == '"') {
    scanm_string(&p, value, 0);
    if (scan_stat & SCAN_QUOTE_MISSING)
      return refuse(reader_fault::quote_missing, STATUS_INVALID_INPUT, true, "scanm_string: missing double quote\n", true);
    if (scan_stat & SCAN_NOTHING_FOUND)
      return refuse(reader_fault::empty_text, STATUS_INVALID_INPUT, true, "scanm_string: no string found\n", true);
    return true;
  }
  for (n = 0; *p != ' ' && *p != '\t' && *p != '#' && *p != '\n' && *p != '\0'; ++n) value[n] = *p++;
  return true;
}

// Reads one line of the open section into zeile with a line feed and a zero
// appended; `more` turns false when the section ended with this line.  A line
// too long for the buffer is refused.
bool read_line(bool& more) {
  zeile_line = readsect_line();
  var[0] = '\0';  // no key split from this line yet
  std::size_t n = 0;
  more = true;
  for (;;) {
    bool close_failed = false;
    const int c = readsect_next_chr(close_failed);
    if (close_failed)
      return refuse(reader_fault::cannot_close, STATUS_CONFIG_CLOSE, true, "readsect_get_chr: cannot close input file\n", false);
    if (c == -1) {
      more = false;
      break;
    }
    if (c == '\n') {
      zeile[n++] = '\n';
      break;
    }
    if (n == CONFIG_MAX_LINE_LENGTH) {
      zeile[n] = '\0';
      return syntax_err(reader_fault::line_too_long, "", "Line longer than %u characters\n", CONFIG_MAX_LINE_LENGTH);
    }
    zeile[n++] = static_cast<char>(c);
  }
  zeile[n++] = '\n';
  zeile[n] = '\0';
  return true;
}

// True when the line in zeile is a comment or blank line.
bool skipped_line() {
  const char first = *skip_whites(zeile);
  return first == '#' || first == '\n';
}

// Opens the section `name` of what is read; 0, or -1 when there is none.
int open_section(const char* name) {
  if (reading.text != nullptr) return readsect_init_text(reading.text, reading.size, name);
  return readsect_init(reading.path, name);
}

// Copies a map type's name into map_type_name (a name given by the caller
// may be longer than a line; it is cut to the buffer).
void take_map_type_name(const char* name) {
  std::strncpy(map_type_name, name, sizeof map_type_name - 1);
  map_type_name[sizeof map_type_name - 1] = '\0';
}

// First pass: exactly one active map_type line in [map_type] names the map
// type; every other assignment there is checked for form and ignored.  A map
// type given by the caller stands instead of the active line, and the
// section need not exist nor hold exactly one.
bool read_map_type_section() {
  const char* given = reading.map_type;
  if (open_section("map_type") != 0) {
    if (given != nullptr) {
      take_map_type_name(given);
      return true;
    }
    return refuse(reader_fault::no_map_type_section, STATUS_INVALID_INPUT, false,
                  format("section \"%s\" in file \"%s\" not found\n", "map_type", ini_file_name), false);
  }
  if (layout != nullptr) layout->map_type_header = readsect_line() - 1;
  bool found = false;
  bool more = true;
  while (more) {
    if (!read_line(more)) return false;
    if (skipped_line()) continue;
    if (!set_var_and_value()) return false;
    if (std::strcmp(var, "map_type") != 0) continue;
    if (found && given == nullptr)
      return refuse(reader_fault::two_map_types, STATUS_INVALID_INPUT, false, "[map_type]: more than one map_type enabled\n", true);
    if (layout != nullptr) layout->map_type_lines.push_back(zeile_line);
    if (!found) take_map_type_name(given != nullptr ? given : value);
    found = true;
  }
  if (given != nullptr) {
    take_map_type_name(given);
    return true;
  }
  if (!found) return refuse(reader_fault::no_map_type, STATUS_INVALID_INPUT, false, "[map_type]: no map_type definition found\n", false);
  return true;
}

// Stores the number or text of one key through its table record and checks
// numbers against the key's range (after storing, as the record is typed).
bool store_key(const ri_record& record, int idx, const char* text) {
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
      if (text_copies[idx] != nullptr) ffree(text_copies[idx]);
      text_copies[idx] = copy;
      return true;
    }
    default:
      return refuse(reader_fault::type_not_in_table, STATUS_INCONSISTENT, true,
                    format("read_ini(): unexpected error: type %s not in type table\n", record.type_name), true);
  }
  if (no_digit) return syntax_err(reader_fault::not_a_number, "", "Expected numerical value, found:\n%s\n", zeile);
  if (number < record.minimum || number > record.maximum) {
    return syntax_err(reader_fault::out_of_range, "", "\"%s\" must be between %lu and %lu\n", var,
                      static_cast<unsigned long>(record.minimum), static_cast<unsigned long>(record.maximum));
  }
  return true;
}

// Second pass: every assignment of the map type's section sets one key, once.
bool read_map_type_keys() {
  if (open_section(map_type_name) != 0) {
    return refuse(reader_fault::no_type_section, STATUS_INVALID_INPUT, false,
                  format("section [%s] in file \"%s\" not found\n", map_type_name, ini_file_name), false);
  }
  if (layout != nullptr) layout->section_header = readsect_line() - 1;
  bool more = true;
  while (more) {
    if (!read_line(more)) return false;
    if (skipped_line()) continue;
    if (!set_var_and_value()) return false;
    const int idx = name_idx(var, name_tab, ri_entries);
    if (idx < 0) return syntax_err(reader_fault::unknown_key, "", "Identifier \"%s\" unknown\n", var);
    const ri_record& record = ri_table[idx];
    if (*record.found) return syntax_err(reader_fault::redefinition, "", "Redefinition of \"%s\"\n", var);
    *record.found = 0xFF;
    if (layout != nullptr) {
      layout->key_line[idx] = zeile_line;
      layout->value[idx] = value;
    }
    if (!store_key(record, idx, value)) return false;
  }
  return true;
}

// Both passes over what `request` names; a failure leaves no section open.
bool read_both_passes(const config_request& request, config_error& error, config_layout* where) {
  reading = request;
  ini_file_name = request.path;
  map_type_name[0] = '\0';
  failure = config_error{};
  layout = where;
  if (layout != nullptr) *layout = config_layout{};
  const bool read = read_map_type_section() && read_map_type_keys();
  if (!read) readsect_abandon();
  error = failure;
  layout = nullptr;
  reading = config_request{};
  return read;
}

}  // namespace

// Reads the configuration in its two passes; every error ends the process.
std::uint8_t read_ini(const char* path) {
  config_error error;
  if (!read_both_passes(config_request{.path = path}, error, nullptr)) {
    std::fputs(error.message.c_str(), error.to_stderr ? stderr : stdout);
    process_exit(error.status);
  }
  return 0;
}

bool read_ini_reporting(const config_request& request, config_error& error, config_layout* where) {
  reset_reader();
  return read_both_passes(request, error, where);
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

void reset_reader() {
  reset_config();
  for (char*& copy : text_copies) {
    if (copy != nullptr) ffree(copy);
    copy = nullptr;
  }
  std::memset(zeile, 0, sizeof zeile);
  std::memset(var, 0, sizeof var);
  std::memset(value, 0, sizeof value);
  std::memset(map_type_name, 0, sizeof map_type_name);
  ini_file_name = "";
  scan_len = scan_string_len = scan_stat = 0;
}

void reset_reader_for_test() {
  readsect_reset_for_test();
  reset_reader();
}

}  // namespace landloom
