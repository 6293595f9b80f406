// Fixtures of the support-library tests: a scratch directory removed after
// the test, and a guard that restores the working directory.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/test_support.h"

namespace landloom::test {

// A fresh directory under the temporary directory, removed with its contents.
class scratch_dir {
 public:
  scratch_dir() : path_(std::filesystem::canonical(make_temp_dir()).string()) {}
  ~scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Restores the working directory of the test process on scope exit.
class cwd_guard {
 public:
  cwd_guard() : saved_(std::filesystem::current_path()) {}
  ~cwd_guard() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  cwd_guard(const cwd_guard&) = delete;
  cwd_guard& operator=(const cwd_guard&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace landloom::test
