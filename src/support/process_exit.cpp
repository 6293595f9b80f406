// The one exit of every failure path: flush, then end with the status.
#include "support/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace landloom {

namespace {
exit_handler installed_handler = nullptr;
}  // namespace

void set_exit_handler(exit_handler handler) { installed_handler = handler; }

// Flushes the streams first, so that a handler which throws instead of
// exiting still leaves every message written, then ends the process.
void process_exit(int status) {
  std::fflush(nullptr);
  if (installed_handler) installed_handler(status);
  std::exit(status);
}

}  // namespace landloom
