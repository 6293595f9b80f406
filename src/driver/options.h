// The command-line option parser: single-letter options that may be grouped,
// options with an argument, and a numeric pseudo-option for the seed.
#pragma once
#include <cstdint>
#include <cstdio>

namespace landloom {

inline constexpr std::uint8_t OPT_NUMBER = 1;  // option character of the seed

struct option_entry {
  std::uint8_t option;     // letter, OPT_NUMBER, or 0 at the end of the table
  std::uint8_t* flag;      // 0 not given, 0xFF given
  void* target;            // const char** for a letter, unsigned long* for the number, or nullptr
};

// Returns 0 on success (count and vector then describe the non-option
// arguments), non-zero on error (both unchanged).
std::uint8_t getopts(int* argc, char*** argv, const option_entry* table);
const option_entry* search_opt_in_list(std::uint8_t ch, const option_entry* table);
void fprint_argv(std::FILE* stream, int argc, char** argv);

}  // namespace landloom
