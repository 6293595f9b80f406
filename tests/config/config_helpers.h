// Shared fixtures of the configuration tests: a configuration file in a fresh
// temporary directory.
#pragma once
#include <string>

#include "common/sandbox.h"

namespace landloom::test {

// Running code in a child: run_in_child of common/sandbox.h.
using child_result = run_result;

// Writes `contents` to "landloom.ini" in a new temporary directory and
// returns its path.
std::string write_config(const std::string& contents);

// Replaces every "%P" in `text` by `path`.
std::string with_path(std::string text, const std::string& path);

}  // namespace landloom::test
