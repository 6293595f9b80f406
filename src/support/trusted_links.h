// Symbolic links at the names of the files the program writes (the map, the
// debug map, the run log).  Another user who may write the directory could
// plant such a link to make the run replace or truncate one of the running
// user's files; so a link is followed only when it belongs to the running
// user or to root, the rule the kernel applies in shared sticky directories,
// here applied in every directory.
#pragma once
#include <string>

namespace landloom {

// The file that `path` names for writing: `path` itself when it is no
// symbolic link (or does not exist), otherwise the end of its chain of links,
// each followed only when trusted.  A trusted link thus stands for the file
// it names in every case: a link to a file leads to that file, a dangling
// link to the file to be created, a link to a directory to that directory
// (which the caller refuses like a directory of that name).  A link that
// belongs to another user, or a chain of more than 40 links (a loop), ends
// the process with status 29 and a message naming the link and why.  Only the last
// component of each name is examined; directories on the way are the user's
// own choice.
std::string follow_trusted_links(const char* path);

// The same rule for a caller that reports a refusal itself (the companions,
// which write several files and say which failed): true with the file in
// `resolved`, or false with the reason in `refusal` ("symbolic link "x"
// belongs to another user (uid 1001) and is not followed").
bool resolve_trusted_links(const char* path, std::string& resolved, std::string& refusal);

}  // namespace landloom
