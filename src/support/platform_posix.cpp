// The operating system's services on Linux and the other POSIX systems.
//
// The map writer.  The map file is the program's product, so it is never
// left half-written where the game would load it, and no signal leaves a
// partial file beside it: the words go to an unnamed file in the
// destination's directory (O_TMPFILE), which is linked and renamed into place
// only once complete.  Where the file system has no unnamed files, a named
// temporary file takes its place, and a handler removes it when a signal ends
// the run.  Where no temporary file can be made at all (a directory the user
// may not write holding a map the user may), the existing map is rewritten in
// place.
//
// Large-file interfaces on 32-bit builds too, so that opening or examining a
// file of 2 GiB or more works there as it does on 64-bit.
#define _FILE_OFFSET_BITS 64

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/memory.h"
#include "support/platform.h"
#include "support/process_exit.h"

namespace landloom {

namespace {

[[noreturn]] void cannot_open(const char* path) {
  std::fprintf(stderr, "cannot open \"%s\": permission denied\n", path);
  process_exit(STATUS_CANNOT_OPEN);
}

[[noreturn]] void cannot_close() {
  std::fprintf(stderr, "cannot close: disk full?\n");
  process_exit(STATUS_CANNOT_CLOSE);
}

// The read-only bit: the write permission that applies to the calling user
// (the owner's if the user owns the file, else the group's if the user's
// group is the file's, else the others') is missing.
bool write_permission_missing(const struct stat& status) {
  if (status.st_uid == getuid()) return (status.st_mode & S_IWUSR) == 0;
  if (status.st_gid == getgid()) return (status.st_mode & S_IWGRP) == 0;
  return (status.st_mode & S_IWOTH) == 0;
}

// A character device that is the null device (compared by device number, so
// any name for it counts).
bool is_null_device(const struct stat& status) {
  struct stat null_device;
  return S_ISCHR(status.st_mode) && stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) &&
         status.st_rdev == null_device.st_rdev;
}

file_kind kind_of(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return file_kind::REGULAR;
  if (S_ISDIR(status.st_mode)) return file_kind::DIRECTORY;
  if (is_null_device(status)) return file_kind::NULL_DEVICE;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return file_kind::DEVICE;
  return file_kind::OTHER;
}

// ---- Signals

// The signals whose default action ends the process and which may arrive
// while the map is written.
constexpr std::array<int, 12> ENDING_SIGNALS = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                                SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// The signal mask outside the outermost interrupts_held, and how deep the
// holds are nested.
sigset_t mask_before_hold;
unsigned hold_depth = 0;

// The named temporary file a signal handler must remove.
char pending_name[PATH_MAX + 32];
volatile std::sig_atomic_t name_pending = 0;
std::array<struct sigaction, ENDING_SIGNALS.size()> previous_actions;
std::array<bool, ENDING_SIGNALS.size()> handler_installed;

// Removes the temporary file, then lets the signal end the process as it
// would have (it is delivered again once the handler returns).
void remove_temporary_and_end(int signal_number) {
  if (name_pending) unlink(pending_name);
  name_pending = 0;
  struct sigaction plain;
  std::memset(&plain, 0, sizeof plain);
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal_number, &plain, nullptr);
  raise(signal_number);
}

// Notes a named temporary file for removal on a signal; signals that are
// ignored stay ignored.  Called with the signals held.
void note_named_temporary(const std::string& name) {
  std::snprintf(pending_name, sizeof pending_name, "%s", name.c_str());
  name_pending = 1;
  for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
    struct sigaction handler;
    std::memset(&handler, 0, sizeof handler);
    handler.sa_handler = remove_temporary_and_end;
    sigemptyset(&handler.sa_mask);
    handler_installed[i] = sigaction(ENDING_SIGNALS[i], nullptr, &previous_actions[i]) == 0 &&
                           previous_actions[i].sa_handler == SIG_DFL &&
                           sigaction(ENDING_SIGNALS[i], &handler, nullptr) == 0;
  }
}

// The named temporary file is gone or in place: the handlers go.  Called
// with the signals held.
void forget_named_temporary() {
  name_pending = 0;
  for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i)
    if (handler_installed[i]) sigaction(ENDING_SIGNALS[i], &previous_actions[i], nullptr);
}

// ---- The map writer

constexpr const char* TEMPORARY_PREFIX = ".landloom-map-";

// False once the file system was found to refuse naming an unnamed file (or
// when a test wants the named temporary file).
bool use_unnamed_files = true;

// file_replacement::kind
enum temporary : int { NONE, UNNAMED, NAMED };

// The permissions a plainly created file gets under the current umask.
mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The directory that holds `destination`.
std::string directory_of(const std::string& destination) {
  std::string::size_type slash = destination.rfind('/');
  if (slash == std::string::npos) return ".";
  return destination.substr(0, slash == 0 ? 1 : slash);
}

// A new file in `directory` that no name shows until it is linked.
int open_unnamed(const std::string& directory, mode_t mode) {
  if (!use_unnamed_files) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// A new named file in `directory`, noted for removal on a signal.
int open_named(const std::string& directory, std::string& name) {
  name = directory + "/" + TEMPORARY_PREFIX + "XXXXXX";
  interrupts_held held;
  int fd = mkstemp(name.data());
  if (fd >= 0) note_named_temporary(name);
  return fd;
}

// Gives up a temporary file: closed, and a named one removed.
void discard(file_replacement& out) {
  if (out.stream != nullptr) std::fclose(out.stream);
  out.stream = nullptr;
  if (out.kind == NAMED) {
    interrupts_held held;
    unlink(out.temporary_name.c_str());
    forget_named_temporary();
  }
}

// Turns an open descriptor into the output stream.
void attach_stream(file_replacement& out, int fd, const char* path) {
  out.stream = fdopen(fd, "wb");
  if (out.stream != nullptr) return;
  const int error = errno;
  close(fd);
  discard(out);
  if (error == ENOMEM) out_of_memory();
  cannot_open(path);
}

// A file of the same owner and permissions as the map it replaces (the owner
// only where the user may give it, as root may).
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

// Puts the complete unnamed file at `destination`: linked there directly
// when nothing is in the way, otherwise linked under a temporary name and
// renamed over what is there.  The catchable signals are held meanwhile, so
// only SIGKILL can come between the link and the rename, and that window is
// kept to the two calls themselves: the file's blocks were allocated before
// (see start_write_out), and the replaced map, held open here, is freed only
// after the rename.  False when the file cannot be linked.
bool place_unnamed(int fd, const std::string& destination, bool replaces) {
  interrupts_held held;
  if (!replaces && link_unnamed(fd, destination) == 0) return true;
  const int replaced = open(destination.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  bool placed = false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%lx%lx%x", static_cast<unsigned long>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec), attempt);
    const std::string name = directory_of(destination) + "/" + TEMPORARY_PREFIX + suffix;
    if (link_unnamed(fd, name) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    placed = std::rename(name.c_str(), destination.c_str()) == 0;
    if (!placed) unlink(name.c_str());
    break;
  }
  if (replaced >= 0) close(replaced);
  return placed;
}

// Starts writing the file out, so that its blocks are allocated now rather
// than inside the rename that replaces a map (where the file system would do
// it, making that step long).  Only Linux has the call; elsewhere (WebAssembly
// among them, whose files are in memory anyway) the rename allocates them.
void start_write_out(int fd) {
#if defined(__linux__)
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

}  // namespace

// ---- The process

void platform_start(int&, char**&) {}

// ---- Files by name

std::FILE* platform_fopen(const char* path, const char* mode) { return std::fopen(path, mode); }

file_status platform_file_status(const char* path, bool follow_links) {
  struct stat status;
  file_status result;
  if ((follow_links ? stat(path, &status) : lstat(path, &status)) != 0) return result;
  result.kind = kind_of(status);
  result.size = static_cast<std::uint64_t>(status.st_size);
  result.modified = status.st_mtime;
  result.read_only = write_permission_missing(status);
  return result;
}

// ---- Paths

std::string platform_directory_part(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool platform_path_is_absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// ---- Local time

bool platform_local_time(std::time_t seconds, std::tm& local) { return localtime_r(&seconds, &local) != nullptr; }

bool platform_calendar_text(std::time_t seconds, char (&text)[64]) { return ctime_r(&seconds, text) != nullptr; }

// ---- Links at the names written

// The link is opened itself (O_PATH | O_NOFOLLOW), so the owner checked and
// the target read are those of the same link even if the name is swapped
// meanwhile.
link_examination platform_examine_link(const std::string& path) {
  link_examination result;
  const int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return result;  // nothing there yet, or not reachable: the writer's open reports it
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISLNK(status.st_mode)) {
    close(fd);
    return result;
  }
  result.is_link = true;
  result.owner = static_cast<unsigned long>(status.st_uid);
  result.trusted = status.st_uid == geteuid() || status.st_uid == 0;
  if (result.trusted) {
    char target[PATH_MAX];
    const ssize_t length = readlinkat(fd, "", target, sizeof target - 1);
    if (length > 0) result.target.assign(target, static_cast<std::size_t>(length));
  }
  close(fd);
  return result;
}

// ---- The run log

std::FILE* platform_open_log(const char* path, bool append) {
  // O_NOFOLLOW: a link planted at the name after the check is refused too.
  const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                      0666);
  if (fd < 0) return nullptr;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* stream = fdopen(fd, append ? "a" : "w");
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

// ---- Interrupts

void platform_hold_interrupts() {
  if (hold_depth++ != 0) return;
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : ENDING_SIGNALS) sigaddset(&set, signal_number);
  sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
}

void platform_release_interrupts() {
  if (--hold_depth == 0) sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

// ---- Replacing a file whole

file_replacement platform_begin_replacement(const char* path, const std::string& destination) {
  file_replacement out;
  out.destination = destination;
  struct stat status;
  const bool exists = lstat(destination.c_str(), &status) == 0;
  out.replaces = exists && S_ISREG(status.st_mode);
  if (exists && (S_ISDIR(status.st_mode) || access(destination.c_str(), W_OK) != 0)) cannot_open(path);
  if (exists && !out.replaces) {
    // A device, FIFO or socket is written as it is: there is nothing to
    // replace.  A FIFO nobody reads is refused at once, not waited on.
    int fd = open(destination.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOMEM) out_of_memory();
    if (fd < 0) cannot_open(path);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    attach_stream(out, fd, path);
    return out;
  }
  const std::string directory = directory_of(destination);
  const mode_t mode = out.replaces ? (status.st_mode & 0777) : new_file_mode();
  int fd = open_unnamed(directory, mode);
  out.kind = UNNAMED;
  if (fd < 0) {
    fd = open_named(directory, out.temporary_name);
    out.kind = NAMED;
  }
  if (fd < 0) {
    // No temporary file in this directory.  A map the user may write in a
    // directory the user may not is rewritten in place; anything else (a
    // full disk above all) is refused, so the old map stays whole.
    out.kind = NONE;
    if (!out.replaces || (errno != EACCES && errno != EPERM)) cannot_open(path);
    fd = open(destination.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOMEM) out_of_memory();
    if (fd < 0) cannot_open(path);
  } else if (out.replaces) {
    take_over_owner_and_mode(fd, status);
  } else {
    fchmod(fd, mode);
  }
  attach_stream(out, fd, path);
  return out;
}

bool platform_commit_replacement(file_replacement& out, const char* path) {
  std::FILE* stream = out.stream;
  // ferror too: a failed write that a later flush hid.
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    discard(out);
    cannot_close();
  }
  if (out.kind != NONE) start_write_out(fileno(stream));
  switch (out.kind) {
    case UNNAMED:
      if (!place_unnamed(fileno(stream), out.destination, out.replaces)) {
        discard(out);
        use_unnamed_files = false;  // this file system links no unnamed file: a named one instead
        return false;
      }
      break;
    case NAMED: {
      interrupts_held held;
      const bool placed = std::rename(out.temporary_name.c_str(), out.destination.c_str()) == 0;
      if (!placed) unlink(out.temporary_name.c_str());
      forget_named_temporary();
      if (!placed) {
        std::fclose(stream);
        cannot_open(path);
      }
      break;
    }
    default:
      break;
  }
  out.stream = nullptr;
  if (std::fclose(stream) != 0) cannot_close();
  return true;
}

void platform_abandon_replacement(file_replacement& out) { discard(out); }

void platform_use_unnamed_files_for_test(bool use) { use_unnamed_files = use; }

}  // namespace landloom
