// Running code apart, where its files and output can be looked at: in a
// forked child with its output captured, or inside a death test's child in a
// folder of its own.  (Running a program is run_program in test_support.h.)
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/test_support.h"
#include "support/run_log.h"

namespace landloom::test {

// Runs `body` in a forked child with standard output and standard error
// captured separately; a body that returns ends the child with 0.
run_result run_in_child(const std::function<void()>& body);

// Inside a death test: runs `body` in `dir`, with the run log in
// dir/landloom.log and standard output in dir/stdout.txt, so that the parent
// can read both (and the debug map) after the child has exited.  A body that
// points the log elsewhere (fresh_grid does) reopens "landloom.log" itself.
template <class Fn>
void run_in_dir(const std::string& dir, Fn&& body) {
  if (chdir(dir.c_str()) != 0) _exit(90);
  log_fp = std::fopen("landloom.log", "w");
  if (!log_fp || !std::freopen("stdout.txt", "w", stdout)) _exit(91);
  body();
  std::fflush(nullptr);
  _exit(0);
}

// Inside a death test: works in a fresh folder (the abort path writes the
// debug map there) and sends the run log and standard output to standard
// error, so that the death-test pattern sees every message.
inline void abort_sandbox() {
  std::string dir = make_temp_dir();
  if (chdir(dir.c_str()) != 0) std::abort();
  std::fflush(stdout);
  dup2(2, 1);
  setvbuf(stdout, nullptr, _IONBF, 0);
  log_fp = stderr;
}

}  // namespace landloom::test
