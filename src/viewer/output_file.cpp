// The one writer of every file the viewer and the picker make (previews,
// pages, maps, configurations), built so that nobody can redirect it and no
// signal leaves a stray file behind.
//
// The name is first taken past its symbolic links by the generator's trusted
// link rule: a link is followed only when it belongs to the user or to root,
// so a link another user planted refuses the write.  What the chain ends in
// is then written in one of three ways:
//
//   - a regular file or nothing: the bytes go to an unnamed file in the same
//     directory (O_TMPFILE), synced, and linked into place only once complete
//     (linked under a temporary name and renamed over a file it replaces).  A
//     file system without unnamed files gets a named temporary file instead,
//     which a handler removes when a signal ends the program.  The ending
//     signals are held while a name is created or placed, so that neither
//     step is cut in two.  The rename replaces the directory entry itself:
//     a link swapped in meanwhile is replaced, never followed.
//   - a regular file in a directory where no temporary file can be made
//     (read-only for the user): rewritten in place.  It is opened without
//     following a link and without truncating, and truncated only after the
//     opened file is seen to be the one examined (same device and inode,
//     same owner) and to have no other name (one link).  Otherwise a swapping
//     loop in a directory the user may not write (out.png exchanged with a
//     link to one of the user's files, over and over) could aim the write at
//     that file between the look and the open.
//   - a device, FIFO or socket: written in place, opened in the same careful
//     way (a FIFO without a reader is refused at once, not waited on).
// A directory is refused.
#define _FILE_OFFSET_BITS 64

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/trusted_links.h"
#include "viewer/html_page.h"
#include "viewer/viewer.h"

namespace landloom {

namespace {

constexpr const char* TEMPORARY_PREFIX = ".landloom-view-";

// False once a file system was found to refuse naming an unnamed file (or
// when a test wants the named temporary file).
bool use_unnamed_files = true;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

read_result cannot(const char* what, const std::string& path, int error) {
  return {VIEW_CANNOT_OPEN, std::string("cannot ") + what + " " + quoted(path) + ": " + std::strerror(error)};
}

// --- signals -------------------------------------------------------------------

// The signals whose default action ends the program and which may arrive
// while a file is written.
constexpr std::array<int, 12> ENDING_SIGNALS = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                                SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Holds the ending signals back for its lifetime (in this thread), so that
// "create the temporary file and note its name" or "link, then rename" is
// never cut in two.
class signals_held {
 public:
  signals_held() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : ENDING_SIGNALS) sigaddset(&set, signal_number);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~signals_held() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t previous_;
};

// The named temporary file a signal handler must remove.
char pending_name[PATH_MAX + 32];
volatile sig_atomic_t name_pending = 0;
std::array<struct sigaction, ENDING_SIGNALS.size()> previous_actions;
std::array<bool, ENDING_SIGNALS.size()> handler_installed;

// Removes the temporary file, then lets the signal end the program as it
// would have (it is delivered again once the handler returns).
void remove_temporary_and_end(int signal_number) {
  if (name_pending) unlink(pending_name);
  name_pending = 0;
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal_number, &plain, nullptr);
  raise(signal_number);
}

// Notes a named temporary file for removal on a signal.  Only signals at
// their default action get the handler: one that is ignored stays ignored,
// and a program's own handler (the picker's stop) lets the write finish.
// Called with the signals held.
void note_named_temporary(const std::string& name) {
  std::snprintf(pending_name, sizeof pending_name, "%s", name.c_str());
  name_pending = 1;
  for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
    struct sigaction handler {};
    handler.sa_handler = remove_temporary_and_end;
    sigemptyset(&handler.sa_mask);
    handler_installed[i] = sigaction(ENDING_SIGNALS[i], nullptr, &previous_actions[i]) == 0 &&
                           previous_actions[i].sa_handler == SIG_DFL &&
                           sigaction(ENDING_SIGNALS[i], &handler, nullptr) == 0;
  }
}

// Called with the signals held, once the named file is gone or in place.
void forget_named_temporary() {
  name_pending = 0;
  for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i)
    if (handler_installed[i]) sigaction(ENDING_SIGNALS[i], &previous_actions[i], nullptr);
}

// --- writing ---------------------------------------------------------------------

// Writes all of `bytes` to `fd`; false with errno set when it cannot.
bool write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string directory_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The opened file is the entry examined before: same file, same owner, and
// (for a regular file, which is truncated) no second name that another user
// could have made for one of the user's files.
const char* differs_from_examined(int fd, const struct stat& examined, bool regular) {
  struct stat opened {};
  if (fstat(fd, &opened) != 0) return "cannot be examined";
  if (opened.st_dev != examined.st_dev || opened.st_ino != examined.st_ino || opened.st_uid != examined.st_uid ||
      S_ISREG(opened.st_mode) != regular)
    return "was replaced while it was opened; not written";
  if (regular && opened.st_nlink != 1) return "has more than one name (hard links); not rewritten in place";
  return nullptr;
}

// Rewrites an existing file or device at `path` in place, as described at the
// top of this file.  A regular file is truncated only once checked.  Links
// are followed only for a device or FIFO (`through_links`, see below).
read_result write_in_place(const std::string& bytes, const std::string& path, const struct stat& examined,
                           bool through_links = false) {
  const bool regular = S_ISREG(examined.st_mode);
  const int follow = through_links && !regular ? 0 : O_NOFOLLOW;
  int fd = open(path.c_str(), O_WRONLY | follow | O_NOCTTY | O_CLOEXEC | (regular ? 0 : O_NONBLOCK));
  if (fd < 0) {
    if (errno == ELOOP) return {VIEW_CANNOT_OPEN, "cannot open " + quoted(path) + ": it became a symbolic link; not followed"};
    return cannot("open", path, errno);
  }
  if (const char* why = differs_from_examined(fd, examined, regular)) {
    close(fd);
    return {VIEW_CANNOT_OPEN, "cannot write " + quoted(path) + ": it " + why};
  }
  if (!regular) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if ((regular && ftruncate(fd, 0) != 0) || !write_all(fd, bytes)) {
    int error = errno;
    close(fd);
    return cannot("write", path, error);
  }
  if (close(fd) != 0) return {VIEW_CANNOT_CLOSE, "cannot close " + quoted(path) + ": " + std::strerror(errno)};
  return {};
}

enum class temporary { unnamed, named };

// A temporary file in the directory of the destination.
struct temporary_file {
  int fd = -1;
  temporary kind = temporary::unnamed;
  std::string name;  // of a named one
};

temporary_file open_temporary(const std::string& directory, mode_t mode) {
  temporary_file t;
  if (use_unnamed_files) {
    t.fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (t.fd >= 0) return t;
  }
  t.kind = temporary::named;
  t.name = directory + "/" + TEMPORARY_PREFIX + "XXXXXX";
  signals_held held;
  t.fd = mkostemp(t.name.data(), O_CLOEXEC);
  if (t.fd >= 0) note_named_temporary(t.name);
  return t;
}

// Closes a temporary file that is not placed; a named one is removed.
void discard(temporary_file& t) {
  if (t.fd >= 0) close(t.fd);
  t.fd = -1;
  if (t.kind == temporary::named) {
    signals_held held;
    unlink(t.name.c_str());
    forget_named_temporary();
  }
}

// A file of the same owner and permissions as the file it replaces (the
// owner only where the user may give it, as root may).
void take_over_owner_and_mode(int fd, const struct stat& replaced) {
  if (replaced.st_uid != geteuid() || replaced.st_gid != getegid()) {
    if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
  }
  fchmod(fd, replaced.st_mode & 0777);
}

// Gives the unnamed file `fd` the name `name` (which must not exist).
int link_unnamed(int fd, const std::string& name) {
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc_path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == EEXIST) return -1;
  return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);  // without /proc (needs privilege)
}

// Puts the complete temporary file at `destination`, with the ending signals
// held: an unnamed one linked there directly when nothing is in the way,
// else linked under a temporary name and renamed over what is there; a named
// one renamed.  0, or the error; ENOTSUP when an unnamed file cannot be
// linked at all (the caller writes through a named one instead).
int place(temporary_file& t, const std::string& destination) {
  signals_held held;
  if (t.kind == temporary::named) {
    int error = std::rename(t.name.c_str(), destination.c_str()) == 0 ? 0 : errno;
    if (error) unlink(t.name.c_str());
    forget_named_temporary();
    t.kind = temporary::unnamed;  // nothing left to remove
    return error;
  }
  if (link_unnamed(t.fd, destination) == 0) return 0;
  if (errno != EEXIST) return ENOTSUP;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%lx%lx%x", static_cast<unsigned long>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec), attempt);
    const std::string name = directory_of(destination) + "/" + TEMPORARY_PREFIX + suffix;
    if (link_unnamed(t.fd, name) != 0) {
      if (errno == EEXIST) continue;
      return ENOTSUP;
    }
    int error = std::rename(name.c_str(), destination.c_str()) == 0 ? 0 : errno;
    if (error) unlink(name.c_str());
    return error;
  }
  return EEXIST;
}

// Writes `bytes` to `destination` (past its trusted links) through a
// temporary file, or in place where none can be made.
read_result write_resolved(const std::string& destination, const std::string& bytes) {
  struct stat old {};
  const bool exists = lstat(destination.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return cannot("open", destination, EISDIR);
  if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return write_in_place(bytes, destination, old);
  // A link still there was swapped in after the links were followed: the
  // rename replaces it like any entry.
  const bool replaces = exists && S_ISREG(old.st_mode);
  temporary_file t = open_temporary(directory_of(destination), replaces ? (old.st_mode & 0777) : new_file_mode());
  if (t.fd < 0) {
    int error = errno;
    // A directory where no file can be made (read-only, not ours) may still
    // hold a file the user may overwrite.
    if (replaces && (error == EACCES || error == EROFS || error == EPERM)) return write_in_place(bytes, destination, old);
    return cannot("open", destination, error);
  }
  if (replaces) take_over_owner_and_mode(t.fd, old);
  else fchmod(t.fd, new_file_mode());
  // Synced before it is placed, so that a crash never leaves an empty file
  // under the name (EINVAL: a file system that keeps nothing to sync).
  if (!write_all(t.fd, bytes) || (fsync(t.fd) != 0 && errno != EINVAL)) {
    int error = errno;
    discard(t);
    return cannot("write", destination, error);
  }
  const bool unnamed = t.kind == temporary::unnamed;
  if (int error = place(t, destination)) {
    discard(t);
    if (unnamed && error == ENOTSUP) {
      use_unnamed_files = false;  // this file system links no unnamed file: a named one instead
      return write_resolved(destination, bytes);
    }
    return {VIEW_CANNOT_OPEN, "cannot rename the new file to " + quoted(destination) + ": " + std::strerror(error)};
  }
  if (close(t.fd) != 0) return {VIEW_CANNOT_CLOSE, "cannot close " + quoted(destination) + ": " + std::strerror(errno)};
  return {};
}

}  // namespace

read_result write_output_file(const char* path, const std::string& bytes) {
  std::string destination, refusal;
  if (!resolve_trusted_links(path, destination, refusal))
    return {VIEW_CANNOT_OPEN, "cannot write " + quoted(path) + ": " + refusal};
  // A chain that ends in /proc (as /dev/stdout does, through /proc/self/fd)
  // names a pipe or a terminal by a name that is no path; every link on the
  // way was trusted and nobody else can make a name under /proc, so such a
  // device or FIFO is written through the links (and only a device or FIFO:
  // the opened file is checked).
  struct stat through {};
  read_result written;
  if (destination.rfind("/proc/", 0) == 0 && lstat(destination.c_str(), &through) != 0 && stat(path, &through) == 0 &&
      !S_ISREG(through.st_mode) && !S_ISDIR(through.st_mode))
    written = write_in_place(bytes, path, through, true);
  else
    written = write_resolved(destination, bytes);
  if (written.status != VIEW_OK && destination != path) written.reason += " (the target of " + quoted(path) + ")";
  return written;
}

read_result write_file_atomically(const std::string& contents, const char* path) {
  return write_output_file(path, contents);
}

void output_files_use_unnamed_files_for_test(bool use) { use_unnamed_files = use; }

}  // namespace landloom
