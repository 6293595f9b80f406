// Scanners for texts and unsigned numbers at a position in a text.  Every call
// advances the caller's position past what it consumed and leaves its counts
// and status in the module's scanner state.
#pragma once
#include <cstdint>

namespace landloom {

// Option bits.
inline constexpr std::uint16_t SCAN_FATAL = 0x0001;        // a failure ends the process
inline constexpr std::uint16_t SCAN_OWN_BUFFER = 0x0004;   // no destination: use the 100-byte buffer
inline constexpr std::uint16_t SCAN_SKIP_BLANKS = 0x0010;  // skip blanks and tabs first
inline constexpr std::uint16_t SCAN_QUOTE_OPTIONAL = 0x4000;  // a quoted text may end at the line end

// scan_stat bits.
inline constexpr std::uint16_t SCAN_NOTHING_FOUND = 1;
inline constexpr std::uint16_t SCAN_QUOTE_MISSING = 2;

inline constexpr unsigned SCAN_BUFFER_SIZE = 100;

// Characters consumed by the last call (quotes and skipped blanks included),
// characters of the text proper, and the status bits.
extern std::uint16_t scan_len;
extern std::uint16_t scan_string_len;
extern std::uint16_t scan_stat;

// Reads a double-quoted text (up to the closing quote) or a bare text (up to
// a blank, tab, line feed or the end) into `destination`; with no destination
// into the module's buffer (SCAN_OWN_BUFFER) or a new allocation.  A given
// destination must have room for the rest of the text at the position.
// Returns the destination.
char* scanm_string(const char** position, char* destination, std::uint16_t options);

// Reads the run of decimal digits at the position (wrapping modulo 2^32).
// No digit: returns 0, position unchanged, SCAN_NOTHING_FOUND set.
std::uint32_t scanm_U32(const char** position, std::uint16_t options);

// A number in a radix from 2 to 36 (digits 0-9, then a-z or A-Z).
struct scanm_radix_record {
  const char* position;   // advanced past the digits read
  std::uint16_t radix;
  std::uint16_t options;  // SCAN_FATAL, SCAN_SKIP_BLANKS
  std::uint32_t value;    // the number read, 0 when there was no digit
};

// Reads the number described by the record, stores it in record->value and
// returns it.  A radix outside 2 to 36 ends the process (status 43).
std::uint32_t scanm_U32_radix(scanm_radix_record* record);

}  // namespace landloom
