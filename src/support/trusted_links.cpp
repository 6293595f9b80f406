// Following a chain of links one link at a time, each checked before it is
// read (support/platform.h examines a link and reads its target as one step).
#include "support/trusted_links.h"

#include <cstdio>

#include "support/exit_status.h"
#include "support/platform.h"
#include "support/process_exit.h"

namespace landloom {

namespace {

// The most links followed for one name, as the kernel's own limit.
constexpr int MAX_LINKS = 40;

}  // namespace

bool resolve_trusted_links(const char* path, std::string& resolved, std::string& refusal) {
  std::string current = path;
  for (int links = 0;; ++links) {
    const link_examination link = platform_examine_link(current);
    if (!link.is_link) break;  // also nothing there yet: the writer's open reports what is wrong
    if (!link.trusted) {
      refusal = "symbolic link \"" + current + "\" belongs to another user (uid " + std::to_string(link.owner) +
                ") and is not followed";
      return false;
    }
    if (links == MAX_LINKS) {
      refusal = "more than " + std::to_string(MAX_LINKS) + " symbolic links in a row";
      return false;
    }
    if (link.target.empty()) break;  // unreadable: opening it fails and is reported
    current = platform_path_is_absolute(link.target) ? link.target : platform_directory_part(current) + link.target;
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
