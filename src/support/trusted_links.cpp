// Following a chain of links one link at a time, each checked before it is
// read (support/platform.h examines a link and reads its target as one step).
#include "support/trusted_links.h"

#include <cstdio>

#include "support/platform.h"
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

}  // namespace

std::string follow_trusted_links(const char* path) {
  std::string current = path;
  for (int links = 0;; ++links) {
    const link_examination link = platform_examine_link(current);
    if (!link.is_link) return current;  // also nothing there yet: the writer's open reports what is wrong
    if (!link.trusted) refuse_link(path, current, link.owner);
    if (links == MAX_LINKS) refuse_chain(path);
    if (link.target.empty()) return current;  // unreadable: opening it fails and is reported
    current = platform_path_is_absolute(link.target) ? link.target : platform_directory_part(current) + link.target;
  }
}

}  // namespace landloom
