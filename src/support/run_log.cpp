// The run log's stream and its time-stamped lines.
#include "support/run_log.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/memory.h"
#include "support/platform.h"
#include "support/process_exit.h"
#include "support/time_stamp.h"
#include "support/trusted_links.h"

namespace landloom {

// Null until a caller stores a stream here; open_run_log only returns one, so that assignment must
// come before log_with_timestamp.
std::FILE* log_fp = nullptr;

std::FILE* open_run_log(bool append) {
  const std::string destination = follow_trusted_links(LOG_FILE_NAME);
  std::FILE* stream = platform_open_log(destination.c_str(), append);
  if (stream == nullptr) {
    // Tested before the fprintf below, which may itself change errno.
    if (errno == ENOMEM) out_of_memory();
    std::fprintf(stderr, "cannot open \"%s\": permission denied\n", LOG_FILE_NAME);
    process_exit(STATUS_CANNOT_OPEN);
  }
  return stream;
}

void log_with_timestamp(const char* message) {
  time_stamp stamp;
  // The format below ends the line itself, so a newline in the stamp would split it from its
  // message.
  now(&stamp, STAMP_ISO | STAMP_NO_NEWLINE);
  std::fprintf(log_fp, "%s: %s\n", stamp.text, message);
}

}  // namespace landloom
