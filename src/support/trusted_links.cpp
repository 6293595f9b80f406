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

[[noreturn]] void refuse_link(const char* path, const std::string& link, unsigned long owner) {
  std::fprintf(stderr, "cannot open \"%s\": symbolic link \"%s\" belongs to another user (uid %lu) and is not followed\n",
               path, link.c_str(), owner);
  process_exit(STATUS_CANNOT_OPEN);
}

[[noreturn]] void refuse_chain(const char* path) {
  std::fprintf(stderr, "cannot open \"%s\": more than %d symbolic links in a row\n", path, MAX_LINKS);
  process_exit(STATUS_CANNOT_OPEN);
}

// The directory part of `path` up to and including its last '/', or nothing.
std::string directory_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string follow_trusted_links(const char* path) {
  std::string current = path;
  for (int links = 0;; ++links) {
    const int fd = open(current.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return current;  // nothing there yet, or not reachable: the writer's open reports it
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISLNK(status.st_mode)) {
      close(fd);
      return current;
    }
    if (status.st_uid != geteuid() && status.st_uid != 0) {
      close(fd);
      refuse_link(path, current, static_cast<unsigned long>(status.st_uid));
    }
    if (links == MAX_LINKS) {
      close(fd);
      refuse_chain(path);
    }
    char target[PATH_MAX];
    const ssize_t length = readlinkat(fd, "", target, sizeof target - 1);
    close(fd);
    if (length <= 0) return current;  // unreadable: opening it fails and is reported
    target[length] = '\0';
    current = target[0] == '/' ? std::string(target) : directory_of(current) + target;
  }
}

}  // namespace landloom
