// Following a chain of symbolic links one link at a time, each checked before
// it is read: the link is opened itself (O_PATH | O_NOFOLLOW), so the owner
// checked and the target read are those of the same link even if the name is
// swapped meanwhile.
// Large-file interfaces on 32-bit builds too (see support/checked_files.cpp).
#define _FILE_OFFSET_BITS 64

#include "support/trusted_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "support/process_exit.h"

namespace landloom {

namespace {

// The most links followed for one name, as the kernel's own limit.
constexpr int MAX_LINKS = 40;

// The directory part of `path` up to and including its last '/', or nothing.
std::string directory_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool resolve_trusted_links(const char* path, std::string& resolved, std::string& refusal) {
  std::string current = path;
  for (int links = 0;; ++links) {
    const int fd = open(current.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) break;  // nothing there yet, or not reachable: the writer's open reports it
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISLNK(status.st_mode)) {
      close(fd);
      break;
    }
    if (status.st_uid != geteuid() && status.st_uid != 0) {
      close(fd);
      char text[64];
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(status.st_uid));
      refusal = "symbolic link \"" + current + "\" belongs to another user (uid " + text + ") and is not followed";
      return false;
    }
    if (links == MAX_LINKS) {
      close(fd);
      refusal = "more than " + std::to_string(MAX_LINKS) + " symbolic links in a row";
      return false;
    }
    char target[PATH_MAX];
    const ssize_t length = readlinkat(fd, "", target, sizeof target - 1);
    close(fd);
    if (length <= 0) break;  // unreadable: opening it fails and is reported
    target[length] = '\0';
    current = target[0] == '/' ? std::string(target) : directory_of(current) + target;
  }
  resolved = current;
  return true;
}

std::string follow_trusted_links(const char* path) {
  std::string resolved, refusal;
  if (!resolve_trusted_links(path, resolved, refusal)) {
    std::fprintf(stderr, "cannot open \"%s\": %s\n", path, refusal.c_str());
    process_exit(STATUS_CANNOT_OPEN);
  }
  return resolved;
}

}  // namespace landloom
