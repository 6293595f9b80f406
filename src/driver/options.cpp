// The option parser.  Options are single characters after a '-' and may be
// grouped (-ag); an option with an argument takes the rest of its word or the
// next word (-ifile, -i file); a digit starts the numeric seed option, read
// like strtoul in base 0 (0x.. hexadecimal, 0.. octal), after which parsing
// goes on in the same word (-5a is the seed 5 and then -a).  Every option may
// be given once.
#include "driver/options.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace landloom {

namespace {

int optc = 0;              // arguments left to look at
char** optv = nullptr;     // the current argument
const char* optstr = nullptr;  // the current character within it
bool word_done = false;        // an option argument ended the current word

}  // namespace

// Handles one option character; returns its entry, or nullptr on error.
const option_entry* search_opt_in_list(std::uint8_t ch, const option_entry* table) {
  for (const option_entry* entry = table; entry->option != 0; ++entry) {
    // The code of the numeric option is no letter: a control character 1 in
    // an argument is not an option (it would take the next word for a number).
    if (entry->option == ch && entry->option != OPT_NUMBER) {
      if (*entry->flag) return nullptr;
      *entry->flag = 0xFF;
      if (!entry->target) return entry;
      if (optstr[1] != '\0') {
        *static_cast<const char**>(entry->target) = optstr + 1;
      } else {
        if (optc <= 1) return nullptr;
        --optc;
        ++optv;
        *static_cast<const char**>(entry->target) = *optv;
      }
      word_done = true;  // nothing more is read from this word
      return entry;
    }
    if (std::isdigit(ch) && entry->option == OPT_NUMBER) {
      if (*entry->flag) return nullptr;
      *entry->flag = 0xFF;
      // 64-bit on every build, so a huge seed saturates the same way on the
      // 32-bit and the 64-bit program.
      char* end = nullptr;
      *static_cast<std::uint64_t*>(entry->target) = std::strtoull(optstr, &end, 0);
      optstr = end - 1;  // the caller steps to the character after the number
      return entry;
    }
  }
  return nullptr;
}

std::uint8_t getopts(int* argc, char*** argv, const option_entry* table) {
  for (const option_entry* entry = table; entry->option != 0; ++entry) *entry->flag = 0;
  optc = *argc;
  optv = *argv;
  for (;;) {
    ++optv;
    --optc;
    if (optc <= 0) break;
    const char* word = *optv;
    if (word[0] != '-' || word[1] == '\0') break;
    word_done = false;
    for (optstr = word + 1; !word_done && *optstr != '\0'; ++optstr)
      if (!search_opt_in_list(static_cast<std::uint8_t>(*optstr), table)) return 1;
  }
  *argc = optc < 0 ? 0 : optc;
  *argv = optv;
  return 0;
}

void fprint_argv(std::FILE* stream, int argc, char** argv) {
  for (int i = 0; i < argc; ++i) std::fprintf(stream, "<%s>", argv[i]);
  std::fprintf(stream, "\n");
}

}  // namespace landloom
