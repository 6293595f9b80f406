// Death-test helpers of the position tests.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/test_support.h"
#include "support/run_log.h"

namespace landloom::test {

// Inside a death test: work in a fresh directory (the abort path writes the
// debug map there) and send the run log and standard output to standard
// error, so the death-test pattern sees every message.
inline void abort_sandbox() {
  std::string dir = make_temp_dir();
  if (chdir(dir.c_str()) != 0) std::abort();
  std::fflush(stdout);
  dup2(2, 1);
  setvbuf(stdout, nullptr, _IONBF, 0);
  log_fp = stderr;
}

}  // namespace landloom::test
