// landloom-hint: why one landloom run ended without a map, for `make run`.
// It reads the run's log (and what the run printed) as landloom-pick reads
// the runs of a search and prints the reason with the picker's hint for the
// configuration's map type; where the picker refuses the configuration
// itself (an unknown key, a value out of range), its messages are the hint:
//   landloom-hint CONFIGURATION RUN_LOG [OUTPUT]
// Built in the build tree only; it is not installed.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "pick/pick.h"

namespace {

std::string contents(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: landloom-hint CONFIGURATION RUN_LOG [OUTPUT]\n");
    return landloom::pick::PICK_USAGE;
  }
  const std::string type = landloom::pick::active_map_type(argv[1]);
  const std::string reason =
      landloom::pick::failure_reason(contents(argv[2]), argc == 4 ? contents(argv[3]) : std::string(), std::string());
  std::printf("reason: %s\n", reason.c_str());
  const landloom::pick::configuration checked = landloom::pick::build_configuration(argv[1], "", {});
  if (checked.errors.empty()) {
    std::printf("hint:   %s\n", landloom::pick::failure_hint(type, reason).c_str());
    return 0;
  }
  for (std::size_t i = 0; i < checked.errors.size(); ++i)
    std::printf("%s%s\n", i == 0 ? "hint:   " : "        ", checked.errors[i].c_str());
  return 0;
}
