// Fuzz target: the command-line parser on arbitrary argument vectors (the
// input split at NUL bytes), with the program's own option table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace landloom;
  std::vector<std::string> words(1, "landloom");
  words.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) words.emplace_back();
    else words.back() += static_cast<char>(data[i]);
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::uint8_t flag_g = 0, flag_a = 0, flag_i = 0, flag_count = 0;
  const char* ini_file_arg = "landloom.ini";
  std::uint64_t count = 0;
  const option_entry optlist[] = {
      {'g', &flag_g, nullptr},
      {'a', &flag_a, nullptr},
      {'i', &flag_i, &ini_file_arg},
      {OPT_NUMBER, &flag_count, &count},
      {0, nullptr, nullptr},
  };
  int argc = static_cast<int>(words.size());
  char** args = argv.data();
  if (getopts(&argc, &args, optlist) == 0) {
    for (int i = 0; i < argc; ++i) (void)args[i][0];  // what is left must be valid arguments
  }
  (void)ini_file_arg[0];
  return 0;
}
