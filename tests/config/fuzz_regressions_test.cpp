// Every file of fuzz/regressions (inputs the fuzzer found interesting, and
// the shapes of input that once went wrong) reads to the end or stops with
// one of the reader's statuses, in-process, many times over.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "config/reader.h"
#include "support/process_exit.h"

namespace landloom {
namespace {

struct reader_exit {
  int status;
};

TEST(FuzzRegressions, EveryFileEndsCleanlyOrWithAReaderStatus) {
  const std::set<int> reader_statuses = {1, 18, 20, 29, 32, 35, 42, 44};
  set_exit_handler([](int status) { throw reader_exit{status}; });
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LANDLOOM_SOURCE_DIR "/fuzz/regressions")) {
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    for (int again = 0; again < 3; ++again) {
      reset_reader_for_test();
      try {
        read_ini(entry.path().c_str());
      } catch (const reader_exit& e) {
        EXPECT_TRUE(reader_statuses.count(e.status)) << "status " << e.status;
      }
    }
  }
  set_exit_handler(nullptr);
  reset_reader_for_test();
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace landloom
