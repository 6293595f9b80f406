// Shared fixtures of the configuration tests: a configuration file in a fresh
// temporary directory, and running a piece of code in a child process with
// its standard output and standard error captured separately.
#pragma once
#include <functional>
#include <string>

namespace landloom::test {

struct child_result {
  int status;       // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `body` in a forked child; a body that returns ends the child with 0.
child_result run_in_child(const std::function<void()>& body);

// Writes `contents` to "landloom.ini" in a new temporary directory and
// returns its path.
std::string write_config(const std::string& contents);

// Replaces every "%P" in `text` by `path`.
std::string with_path(std::string text, const std::string& path);

}  // namespace landloom::test
