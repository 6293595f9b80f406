// The one exit path: a plain exit with the status, or an installed handler
// that a harness uses to intercept it.
#include "support/process_exit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace landloom {
namespace {

struct intercepted {
  int status;
};

TEST(ProcessExitTest, ThrowingHandlerInterceptsAfterTheStreamsAreFlushed) {
  testing::internal::CaptureStdout();
  set_exit_handler([](int status) { throw intercepted{status}; });
  int status = -1;
  try {
    std::printf("message before the exit");  // still buffered when the exit comes
    process_exit(44);
  } catch (const intercepted& e) {
    status = e.status;
  }
  set_exit_handler(nullptr);
  EXPECT_EQ(status, 44);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "message before the exit");
}

TEST(ProcessExitDeathTest, PlainOrReturningHandlerExitsWithTheStatus) {
  EXPECT_EXIT(process_exit(19), testing::ExitedWithCode(19), "");
  EXPECT_EXIT(
      {
        set_exit_handler([](int) {});
        process_exit(42);
      },
      testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace landloom
