// Fuzz target: the configuration reader on arbitrary file contents.  Every
// fatal exit is turned into an exception so that one process can try many
// files; between inputs the keys and the reader's state start afresh.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "config/keys.h"
#include "config/reader.h"
#include "support/process_exit.h"

namespace {

struct exited {
  int status;
};

[[noreturn]] void throw_exit(int status) { throw exited{status}; }

const std::string& input_path() {
  static const std::string path = "/tmp/landloom-fuzz-" + std::to_string(getpid()) + ".ini";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace landloom;
  std::FILE* file = std::fopen(input_path().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  set_exit_handler(throw_exit);
  reset_config_for_test();
  reset_reader_for_test();
  try {
    read_ini(input_path().c_str());
  } catch (const exited&) {
  }
  read_ini_checksum(input_path().c_str(), 0);
  return 0;
}
