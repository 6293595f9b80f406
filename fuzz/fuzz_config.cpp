// Fuzz target: the configuration reader on arbitrary file contents.  Every
// fatal exit is turned into an exception so that one process can try many
// files; between inputs the keys and the reader's state start afresh.  The
// reporting entry reads the same bytes from memory and must come to the same
// status as the exiting one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The file the reader is handed: a private temporary file (mode 0600, a
// name nobody can guess beforehand) made at the first input and removed when
// the fuzzer exits.
std::string temp_name;
int temp_fd = -1;

void remove_temp_file() { unlink(temp_name.c_str()); }

const std::string& input_path() {
  if (temp_fd < 0) {
    const char* dir = std::getenv("TMPDIR");
    temp_name = std::string(dir && *dir ? dir : "/tmp") + "/landloom-fuzz-XXXXXX";
    temp_fd = mkstemp(temp_name.data());
    if (temp_fd < 0) {
      std::perror("fuzz_config: mkstemp");
      std::abort();
    }
    std::atexit(remove_temp_file);
  }
  return temp_name;
}

// Makes the temporary file hold exactly `data`.
bool fill_input(const std::uint8_t* data, std::size_t size) {
  input_path();
  if (ftruncate(temp_fd, 0) != 0) return false;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(temp_fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace landloom;
  if (!fill_input(data, size)) return 0;
  set_exit_handler(throw_exit);
  reset_config_for_test();
  reset_reader_for_test();
  int status = 0;
  try {
    read_ini(input_path().c_str());
  } catch (const exited& e) {
    status = e.status;
  }
  config_error error;
  const config_request request{.path = input_path().c_str(), .text = reinterpret_cast<const char*>(data), .size = size};
  const bool read = read_ini_reporting(request, error);
  if ((read ? 0 : error.status) != status) std::abort();
  read_ini_checksum(input_path().c_str(), 0);
  return 0;
}
