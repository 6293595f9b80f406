// The configuration file reader: [map_type] selects the map type, the section
// named after it sets the keys; and the configuration signature.
//
// landloom reads its file once and ends the process at the first error, with
// the message and status of the error.  A caller that wants to go on after an
// error (the picker, the browser engine) asks for the error instead: the same
// checks, the same message text, handed back with the file, the line and the
// status that landloom would end with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/keys.h"

namespace landloom {

inline constexpr unsigned CONFIG_LINE_BUFFER = 400;
// A line is stored with its line feed, one more line feed and a zero.
inline constexpr unsigned CONFIG_MAX_LINE_LENGTH = CONFIG_LINE_BUFFER - 3;

// The selected map type's name, filled from [map_type] (empty until then).
extern char map_type_name[CONFIG_LINE_BUFFER];

// Reads both passes; every error ends the process.  Returns 0.
std::uint8_t read_ini(const char* path);

// Which of the reader's checks refused a file.
enum class reader_fault : std::uint8_t {
  none,
  no_map_type_section,    // no [map_type] header (or the file cannot be read)
  two_map_types,          // more than one active map_type line
  no_map_type,            // [map_type] has no active map_type line
  no_type_section,        // no section for the selected map type
  equal_sign_missing,     // a key line without '=' after the key
  key_alone,              // a line with no blank, tab or '=' at all (status 1)
  unknown_key,
  redefinition,
  not_a_number,           // a numeric key whose value does not begin with a digit
  out_of_range,
  quote_missing,          // a quoted value without its closing quote
  empty_text,             // an empty pair of quotes
  line_too_long,
  type_not_in_table,      // a key record of an unknown type (status 18)
  cannot_close,           // the file cannot be closed (status 35)
};

// The reader's verdict on a file.
struct config_error {
  reader_fault fault = reader_fault::none;
  int status = 0;           // the status landloom ends with; 0 when the file was read through
  std::string message;      // what landloom prints, exactly
  bool to_stderr = false;   // landloom prints it on standard error (else standard output)
  std::string file;         // the file the message is about
  unsigned line = 0;        // the line at fault (from 1), 0 when the fault is no single line
  std::string key;          // the key of that line, when it has one
};

// Where the reader found what it read, for a caller that rewrites the file.
struct config_layout {
  unsigned map_type_header = 0;          // line of the [map_type] header, 0 when none
  std::vector<unsigned> map_type_lines;  // the active map_type lines of [map_type], in order
  unsigned section_header = 0;           // line of the map type's header, 0 when none
  unsigned key_line[ri_entries] = {};    // the line that set each key, 0 when none did
  std::string value[ri_entries];         // the value text of that line, as the reader split it
};

// What to read: a file, or a text in memory standing for a file of that name;
// optionally with the map type given, whatever [map_type] says (its lines are
// still checked, but it may be missing or name none or several).
struct config_request {
  const char* path = "";
  const char* text = nullptr;
  std::size_t size = 0;
  const char* map_type = nullptr;
};

// Reads like read_ini, from the built-in defaults, without ending the process
// on an error in the file: true when both passes are complete, else false
// with `error` filled.  Either way the keys hold what was read so far and
// `layout` (when given) where it was found.
bool read_ini_reporting(const config_request& request, config_error& error, config_layout* layout = nullptr);

// Every key back to its built-in default, the texts the reader allocated for
// text keys freed, and the reader's buffers and map_type_name cleared.
void reset_reader();

// h = h * 1103515245 + byte over every byte but LF, CR and 0x1A.
std::uint32_t read_ini_checksum(const char* path, std::uint32_t initial);

// Test and fuzz harnesses only, so that read_ini can run again after an
// intercepted exit: reset_reader, and a section left open is closed.
void reset_reader_for_test();

}  // namespace landloom
