// The run log's stream and its time-stamped lines.
#include "support/run_log.h"

#include <cstdio>

#include "support/time_stamp.h"

namespace landloom {

std::FILE* log_fp = nullptr;

void log_with_timestamp(const char* message) {
  time_stamp stamp;
  now(&stamp, STAMP_ISO | STAMP_NO_NEWLINE);
  std::fprintf(log_fp, "%s: %s\n", stamp.text, message);
}

}  // namespace landloom
