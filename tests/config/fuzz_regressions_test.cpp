// Every file of fuzz/regressions (inputs the fuzzer found interesting, and
// the shapes of input that once went wrong) ends as its first line says,
// in-process, many times over.  That line reads
//   # expect status <status>: <part of the message>
// with status 0 for a file that reads to the end (and no message).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/reader.h"
#include "support/process_exit.h"

namespace landloom {
namespace {

struct reader_exit {
  int status;
};

struct expectation {
  int status = -1;
  std::string message;
};

// The expectation on the first line of a regression file; status -1 when the
// line is missing or malformed.
expectation expectation_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string prefix = "# expect status ";
  expectation e;
  if (line.rfind(prefix, 0) != 0) return e;
  const std::size_t colon = line.find(':', prefix.size());
  e.status = std::stoi(line.substr(prefix.size(), colon - prefix.size()));
  if (colon != std::string::npos && colon + 2 <= line.size()) e.message = line.substr(colon + 2);
  return e;
}

TEST(FuzzRegressions, EveryFileEndsWithItsStatusAndMessage) {
  set_exit_handler([](int status) { throw reader_exit{status}; });
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LANDLOOM_SOURCE_DIR "/fuzz/regressions")) {
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const expectation want = expectation_of(entry.path());
    ASSERT_GE(want.status, 0) << "first line must be \"# expect status <status>: <message>\"";
    for (int again = 0; again < 3; ++again) {
      reset_reader_for_test();
      int status = 0;
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      try {
        read_ini(entry.path().c_str());
      } catch (const reader_exit& e) {
        status = e.status;
      }
      const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, want.status);
      EXPECT_NE(output.find(want.message), std::string::npos) << output;
      if (want.status == 0) EXPECT_EQ(output, "");
    }
  }
  set_exit_handler(nullptr);
  reset_reader_for_test();
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace landloom
