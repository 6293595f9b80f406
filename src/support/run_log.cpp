// The run log's stream and its time-stamped lines.
// Large-file interfaces on 32-bit builds too (see support/checked_files.cpp).
#define _FILE_OFFSET_BITS 64

#include "support/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/memory.h"
#include "support/process_exit.h"
#include "support/time_stamp.h"
#include "support/trusted_links.h"

namespace landloom {

std::FILE* log_fp = nullptr;

std::FILE* open_run_log(bool append) {
  const std::string destination = follow_trusted_links(LOG_FILE_NAME);
  // O_NOFOLLOW: a link planted at the name after the check is refused too.
  const int fd = open(destination.c_str(),
                      O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                      0666);
  std::FILE* stream = nullptr;
  if (fd >= 0) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stream = fdopen(fd, append ? "a" : "w");
    if (stream == nullptr) {
      const int error = errno;
      close(fd);
      errno = error;
    }
  }
  if (stream == nullptr) {
    if (errno == ENOMEM) out_of_memory();
    std::fprintf(stderr, "cannot open \"%s\": permission denied\n", LOG_FILE_NAME);
    process_exit(STATUS_CANNOT_OPEN);
  }
  return stream;
}

void log_with_timestamp(const char* message) {
  time_stamp stamp;
  now(&stamp, STAMP_ISO | STAMP_NO_NEWLINE);
  std::fprintf(log_fp, "%s: %s\n", stamp.text, message);
}

}  // namespace landloom
