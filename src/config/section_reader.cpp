// Section reader over the configuration file.
#include "config/section_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/memory.h"
#include "support/platform.h"
#include "support/process_exit.h"

namespace landloom {

namespace {

// Header search states; while a section is read, state is only
// AT_LINE_START or IN_LINE.
constexpr std::uint8_t AT_LINE_START = 0;
constexpr std::uint8_t IN_LINE = 1;           // a line that is no header
constexpr std::uint8_t COMPARING_NAME = 2;    // inside "[", matching the name
constexpr std::uint8_t HEADER_FOUND = 3;      // after "]", rest of the header line
constexpr std::uint8_t SECTION_START = 4;     // header line ended: section begins

std::uint8_t in_use = 0;
std::FILE* section_stream = nullptr;
std::int32_t last_chr = 0;
std::uint8_t state = AT_LINE_START;

// One step of the header search for character c; `matched` counts the name's
// characters matched so far in the current header.
std::uint8_t search_step(std::uint8_t current, int c, const char* name, std::size_t name_length,
                         std::size_t& matched) {
  switch (current) {
    case AT_LINE_START:
      if (c == '[') {
        matched = 0;
        return COMPARING_NAME;
      }
      return c == '\n' ? AT_LINE_START : IN_LINE;
    case IN_LINE:
      return c == '\n' ? AT_LINE_START : IN_LINE;
    case COMPARING_NAME:
      if (c == ']') return matched == name_length ? HEADER_FOUND : IN_LINE;
      if (matched < name_length && c == static_cast<unsigned char>(name[matched])) {
        ++matched;
        return COMPARING_NAME;
      }
      return IN_LINE;  // also a line feed: the next line is not examined
    default:  // HEADER_FOUND
      return c == '\n' ? SECTION_START : HEADER_FOUND;
  }
}

}  // namespace

// Opens the file and runs the header search over it character by character,
// giving up at the end of the file.
int readsect_init(const char* path, const char* name) {
  if (in_use) {
    std::fprintf(stderr, "readsect_init: already in use\n");
    process_exit(42);
  }
  std::FILE* stream = platform_fopen(path, "rb");
  if (stream == nullptr && errno == ENOMEM) out_of_memory();  // not a missing section
  if (stream == nullptr) return -1;
  if (name != nullptr) {
    const std::size_t name_length = std::strlen(name);
    std::size_t matched = 0;
    state = AT_LINE_START;
    while (state != SECTION_START) {
      last_chr = std::getc(stream);
      if (last_chr == EOF) {
        std::fclose(stream);
        return -1;
      }
      state = search_step(state, last_chr, name, name_length, matched);
    }
  }
  section_stream = stream;
  state = AT_LINE_START;
  in_use = 0xFF;
  return 0;
}

// Hands out the next character of the section; a '[' at the start of a line
// or the end of the file ends the section and closes the file.
int readsect_get_chr() {
  if (!in_use) {
    std::fprintf(stderr, "readsect_get_chr: not initialized\n");
    process_exit(42);
  }
  do {
    last_chr = std::getc(section_stream);
  } while (last_chr == '\r');
  if (last_chr == EOF || (last_chr == '[' && state == AT_LINE_START)) {
    in_use = 0;
    std::FILE* stream = section_stream;
    section_stream = nullptr;
    if (std::fclose(stream) != 0) {
      std::fprintf(stderr, "readsect_get_chr: cannot close input file\n");
      process_exit(35);
    }
    return -1;
  }
  state = last_chr == '\n' ? AT_LINE_START : IN_LINE;
  return last_chr;
}

void readsect_reset_for_test() {
  if (section_stream != nullptr) std::fclose(section_stream);
  section_stream = nullptr;
  in_use = 0;
  last_chr = 0;
  state = AT_LINE_START;
}

}  // namespace landloom
