// The one way the process ends on failure.
//
// Every failure path of the program prints its message and then calls
// process_exit with one of the statuses named in exit_status.h.  The shipped program
// flushes the standard streams and exits; a test or fuzz harness may install a
// handler (for example one that throws) to intercept the exit in-process.
#pragma once

#include "support/exit_status.h"

namespace landloom {

using exit_handler = void (*)(int status);

// Flushes the standard streams and ends the process with `status`.  An
// installed handler is called after the flush and before the exit; it may
// throw to unwind back into a harness, and one that returns does not stop
// the exit.
[[noreturn]] void process_exit(int status);

// Installs a handler for process_exit; nullptr restores the plain exit.
// Only test and fuzz harnesses call this.
void set_exit_handler(exit_handler handler);

}  // namespace landloom
