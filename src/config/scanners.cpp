// Text and number scanners used by the configuration reader.
#include "config/scanners.h"

#include <cstdio>
#include <cstring>

#include "support/exit_status.h"
#include "support/memory.h"
#include "support/process_exit.h"

namespace landloom {

std::uint16_t scan_len = 0;
std::uint16_t scan_string_len = 0;
std::uint16_t scan_stat = 0;

namespace {

// Shared destination for callers that pass none and ask for SCAN_OWN_BUFFER.
char scan_buffer[SCAN_BUFFER_SIZE];

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Skips blanks and tabs when the options ask for it, counting them in scan_len.
const char* skip_blanks_if(const char* p, std::uint16_t options) {
  if (options & SCAN_SKIP_BLANKS) {
    while (is_blank(*p)) {
      ++p;
      ++scan_len;
    }
  }
  return p;
}

// Value of one digit in radix 36, or 36 for a character that is no digit.
unsigned digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A') + 10;
  return 36;
}

}  // namespace

// Finds the extent of a quoted or bare text, chooses where it goes, checks it
// is not empty, and copies it out; the position moves past quotes and text.
char* scanm_string(const char** position, char* destination, std::uint16_t options) {
  scan_stat = 0;
  scan_len = 0;
  scan_string_len = 0;
  const char* p = skip_blanks_if(*position, options);
  const char* start = p;
  std::size_t length = 0;
  std::size_t consumed = 0;
  if (*p == '"') {
    start = p + 1;
    while (start[length] != '"' && start[length] != '\n' && start[length] != '\0') ++length;
    consumed = length + 1;
    if (start[length] == '"') {
      ++consumed;
    } else if (!(options & SCAN_QUOTE_OPTIONAL)) {
      scan_stat |= SCAN_QUOTE_MISSING;
      if (options & SCAN_FATAL) {
        std::fprintf(stderr, "scanm_string: missing double quote\n");
        process_exit(STATUS_INVALID_INPUT);
      }
    }
  } else {
    while (start[length] != '\0' && start[length] != '\n' && !is_blank(start[length])) ++length;
    consumed = length;
  }
  if (destination == nullptr) {
    if (options & SCAN_OWN_BUFFER) {
      if (length >= SCAN_BUFFER_SIZE) {
        std::fprintf(stderr, "scanm_string: buf too short (strlen=%u)\n", static_cast<unsigned>(length));
        process_exit(STATUS_LIMIT);
      }
      destination = scan_buffer;
    } else {
      destination = static_cast<char*>(falloc(length + 1));
    }
  }
  if (length == 0) {
    scan_stat |= SCAN_NOTHING_FOUND;
    if (options & SCAN_FATAL) {
      std::fprintf(stderr, "scanm_string: no string found\n");
      process_exit(STATUS_INVALID_INPUT);
    }
  }
  std::memcpy(destination, start, length);
  destination[length] = '\0';
  scan_string_len = static_cast<std::uint16_t>(length);
  scan_len = static_cast<std::uint16_t>(scan_len + consumed);
  *position = p + consumed;
  return destination;
}

// Accumulates decimal digits in wrapping 32-bit arithmetic; the first
// non-digit ends the number.
std::uint32_t scanm_U32(const char** position, std::uint16_t options) {
  scan_len = 0;
  scan_stat = 0;
  const char* p = skip_blanks_if(*position, options);
  if (!(*p >= '0' && *p <= '9')) {
    scan_stat |= SCAN_NOTHING_FOUND;
    if (options & SCAN_FATAL) {
      std::fprintf(stderr, "scanm_U32: not a single digit found\n");
      process_exit(STATUS_INVALID_INPUT);
    }
    scan_len = 0;
    return 0;
  }
  std::uint32_t number = 0;
  while (*p >= '0' && *p <= '9') {
    number = number * 10u + static_cast<std::uint32_t>(*p - '0');
    ++p;
    ++scan_len;
  }
  *position = p;
  return number;
}

// Like scanm_U32 in the record's radix; letters of either case are the digits
// from 10 up.
std::uint32_t scanm_U32_radix(scanm_radix_record* record) {
  scan_len = 0;
  scan_stat = 0;
  if (record->radix < 2 || record->radix > 36) {
    std::fprintf(stderr, "scanm_U32_radix: radix = %u\n", static_cast<unsigned>(record->radix));
    process_exit(STATUS_INVALID_VALUE);
  }
  const char* p = skip_blanks_if(record->position, record->options);
  record->value = 0;
  if (digit_value(*p) >= record->radix) {
    scan_stat |= SCAN_NOTHING_FOUND;
    if (record->options & SCAN_FATAL) {
      std::fprintf(stderr, "scanm_U32_radix: not a single digit found\n");
      process_exit(STATUS_INVALID_INPUT);
    }
    scan_len = 0;
    return 0;
  }
  std::uint32_t number = 0;
  for (unsigned d = digit_value(*p); d < record->radix; d = digit_value(*p)) {
    number = number * record->radix + d;
    ++p;
    ++scan_len;
  }
  record->position = p;
  record->value = number;
  return number;
}

}  // namespace landloom
