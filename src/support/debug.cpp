// Debugging aids: the trace switch, trace lines with a time stamp on standard
// error, and pause points that wait for a key.
#include "support/debug.h"

#include <cstdio>

#include "support/process_exit.h"
#include "support/time_stamp.h"

namespace landloom {

std::uint8_t debug_trace_flag = 0xFF;
std::uint8_t debug_ignore_pause = 0;

void debug_time_stamp(const char* message) {
  time_stamp stamp;
  now(&stamp, STAMP_ISO | STAMP_NO_NEWLINE);
  std::fprintf(stderr, "%s: %s\n", stamp.text, message);
}

// Stops until a key arrives: h shows the help, r ignores all later pauses,
// t ends the program (status 12), anything else (end of input too) goes on.
void debug_pause(const char* name) {
  if (debug_ignore_pause) return;
  std::printf("%s: PAUSE (type h for help)\n", name);
  std::fflush(stdout);
  for (;;) {
    int answer = std::getchar();
    switch (answer) {
      case 'h':
      case 'H':
        std::printf("t - terminate program\nr - run till end (ignore future PAUSE points)\nh - show this help\nHit any other key to continue (and stop at next PAUSE point)\n");
        std::fflush(stdout);
        continue;
      case 'r':
      case 'R':
        debug_ignore_pause = 0xFF;
        return;
      case 't':
      case 'T':
        process_exit(STATUS_DEBUG_STOP);
      default:
        return;
    }
  }
}

}  // namespace landloom
