// Debugging aids: a trace switch, time-stamped trace lines on standard error
// and interactive pause points.  The generator itself does not pause.
#pragma once
#include <cstdint>

namespace landloom {

extern std::uint8_t debug_trace_flag;    // 0xFF: trace messages are printed
extern std::uint8_t debug_ignore_pause;  // 0xFF after the answer r

void debug_time_stamp(const char* message);
void debug_pause(const char* name);

}  // namespace landloom
