// Section reader over the configuration file.
#include "config/section_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/exit_status.h"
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

// Where the characters come from: a file stream, or a text in memory (then
// stream is null).
struct byte_source {
  std::FILE* stream = nullptr;
  const char* text = nullptr;
  std::size_t size = 0;
  std::size_t next = 0;
};

std::uint8_t in_use = 0;
byte_source source;
std::int32_t last_chr = 0;
std::uint8_t state = AT_LINE_START;
// Line feeds handed out or passed over since the file was opened.
unsigned line_feeds = 0;

// The next byte of the source (0 to 255), or EOF.
int next_byte(byte_source& from) {
  if (from.stream != nullptr) return std::getc(from.stream);
  if (from.next == from.size) return EOF;
  return static_cast<unsigned char>(from.text[from.next++]);
}

// Closes the source; false when a file cannot be closed.
bool close_source(byte_source& from) {
  std::FILE* stream = from.stream;
  from = byte_source{};
  return stream == nullptr || std::fclose(stream) == 0;
}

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

// Runs the header search over the opened source character by character,
// giving up at its end; then the section is open.
int open_section(byte_source opened, const char* name) {
  line_feeds = 0;
  if (name != nullptr) {
    const std::size_t name_length = std::strlen(name);
    std::size_t matched = 0;
    state = AT_LINE_START;
    while (state != SECTION_START) {
      last_chr = next_byte(opened);
      if (last_chr == EOF) {
        close_source(opened);
        return -1;
      }
      if (last_chr == '\n') ++line_feeds;
      state = search_step(state, last_chr, name, name_length, matched);
    }
  }
  source = opened;
  state = AT_LINE_START;
  in_use = 0xFF;
  return 0;
}

void refuse_when_in_use() {
  if (in_use) {
    std::fprintf(stderr, "readsect_init: already in use\n");
    process_exit(STATUS_OUT_OF_ORDER);
  }
}

}  // namespace

int readsect_init(const char* path, const char* name) {
  refuse_when_in_use();
  std::FILE* stream = platform_fopen(path, "rb");
  if (stream == nullptr && errno == ENOMEM) out_of_memory();  // not a missing section
  if (stream == nullptr) return -1;
  return open_section(byte_source{.stream = stream}, name);
}

int readsect_init_text(const char* text, std::size_t size, const char* name) {
  refuse_when_in_use();
  return open_section(byte_source{.text = text, .size = size}, name);
}

// Hands out the next character of the section; a '[' at the start of a line
// or the end of the file ends the section and closes the file.
int readsect_next_chr(bool& close_failed) {
  if (!in_use) {
    std::fprintf(stderr, "readsect_get_chr: not initialized\n");
    process_exit(STATUS_OUT_OF_ORDER);
  }
  do {
    last_chr = next_byte(source);
  } while (last_chr == '\r');
  if (last_chr == EOF || (last_chr == '[' && state == AT_LINE_START)) {
    in_use = 0;
    close_failed = !close_source(source);
    return -1;
  }
  if (last_chr == '\n') ++line_feeds;
  state = last_chr == '\n' ? AT_LINE_START : IN_LINE;
  return last_chr;
}

int readsect_get_chr() {
  bool close_failed = false;
  const int c = readsect_next_chr(close_failed);
  if (close_failed) {
    std::fprintf(stderr, "readsect_get_chr: cannot close input file\n");
    process_exit(STATUS_CONFIG_CLOSE);
  }
  return c;
}

unsigned readsect_line() { return line_feeds + 1; }

void readsect_abandon() {
  if (!in_use) return;
  close_source(source);
  in_use = 0;
  state = AT_LINE_START;
}

void readsect_reset_for_test() {
  close_source(source);
  in_use = 0;
  last_chr = 0;
  state = AT_LINE_START;
  line_feeds = 0;
}

}  // namespace landloom
