// The debugging aids (pause points, trace lines) and the run log's
// time-stamped lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "common/test_support.h"
#include "support/debug.h"
#include "support/run_log.h"

namespace landloom {
namespace {

// Each row is played in its own child process with the input file as standard input. Since
// debug_pause either returns or ends the program, the exit status tells which of the three
// outcomes happened.
struct pause_case {
  const char* name;
  const char* input;   // what the user types
  int status;          // 2 goes on, 3 goes on and ignores later pauses, 12 terminated
  std::string output;  // standard output
};

TEST(DebugPauseDeathTest, AnswersAtThePausePoint) {
  const std::string prompt = "trace: PAUSE (type h for help)\n";
  const std::string help =
      "t - terminate program\nr - run till end (ignore future PAUSE points)\nh - show this help\nHit any other "
      "key to continue (and stop at next PAUSE point)\n";
  // Help does not repeat the prompt, and reading goes on with the next character. In "h\nt" the
  // newline after h already counts as another key, so the t is never acted on and the status is 2,
  // not 12.
  const pause_case cases[] = {
      {"any other key goes on", "x", 2, prompt},
      {"end of input goes on", "", 2, prompt},
      {"h shows the help, its newline goes on", "h\nt", 2, prompt + help},
      {"H twice shows the help twice", "HHr", 3, prompt + help + help},
      {"r ignores later pauses", "r", 3, prompt},
      {"R ignores later pauses", "R", 3, prompt},
      {"t terminates", "t", 12, prompt},
      {"T after help terminates", "hT", 12, prompt + help},
  };
  std::string dir = test::make_temp_dir();
  for (const pause_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = dir + "/input";
    test::write_file(input, c.input);
    // A death test captures only standard error, so the child points standard output there before
    // pausing. The explicit flush is needed because _Exit discards buffered output. The flag is
    // cleared first so that an earlier answer cannot suppress the prompt.
    EXPECT_EXIT(
        {
          if (!std::freopen(input.c_str(), "r", stdin)) std::abort();
          dup2(2, 1);
          debug_ignore_pause = 0;
          debug_pause("trace");
          std::fflush(stdout);
          std::_Exit(debug_ignore_pause ? 3 : 2);
        },
        testing::ExitedWithCode(c.status),
        testing::Eq(c.output));
  }
}

TEST(DebugPause, SilentOnceRunTillEndWasAnswered) {
  debug_ignore_pause = 0xFF;
  testing::internal::CaptureStdout();
  debug_pause("trace");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The flag is global; left set, it would silence pauses in later tests of the same process.
  debug_ignore_pause = 0;
}

TEST(DebugTrace, TimeStampedLineOnStandardError) {
  EXPECT_EQ(debug_trace_flag, 0xFF);
  testing::internal::CaptureStderr();
  debug_time_stamp("grid ready");
  std::string text = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: grid ready\n"))) << text;
}

TEST(RunLog, TimeStampedLineLayout) {
  test::fresh_grid(30, 46);
  log_with_timestamp("Map written");
  std::string text = test::log_text();
  // regex_match has to cover the whole text, so the log must hold this single line and nothing
  // before it.
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: Map written\n"))) << text;
}

}  // namespace
}  // namespace landloom
