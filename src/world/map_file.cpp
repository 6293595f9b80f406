// The map file.
//
// The map file is the program's product, so it is never left half-written
// where the game would load it, and no signal leaves a partial file beside
// it: the words go to an unnamed file in the destination's directory
// (O_TMPFILE), which is linked and renamed into place only once complete.
// Where the file system has no unnamed files, a named temporary file takes
// its place, and a handler removes it when a signal ends the run.  Where no
// temporary file can be made at all (a directory the user may not write
// holding a map the user may), the existing map is rewritten in place.
// Large-file interfaces on 32-bit builds too (see support/checked_files.cpp).
#define _FILE_OFFSET_BITS 64

#include "world/map_file.h"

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

#include "support/byte_order.h"
#include "support/checked_files.h"
#include "support/memory.h"
#include "support/process_exit.h"
#include "support/trusted_links.h"
#include "world/world.h"

namespace landloom {

namespace {

constexpr const char* TEMPORARY_PREFIX = ".landloom-map-";

// False once the file system was found to refuse naming an unnamed file (or
// when a test wants the named temporary file).
bool use_unnamed_files = true;

[[noreturn]] void cannot_open(const char* path) {
  std::fprintf(stderr, "cannot open \"%s\": permission denied\n", path);
  process_exit(STATUS_CANNOT_OPEN);
}

[[noreturn]] void cannot_close() {
  std::fprintf(stderr, "cannot close: disk full?\n");
  process_exit(STATUS_CANNOT_CLOSE);
}

// The signals whose default action ends the process and which may arrive
// while the map is written.
constexpr std::array<int, 12> ENDING_SIGNALS = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                                SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Holds the ending signals back for its lifetime, so that a step such as
// "create the temporary file and note its name" or "link, then rename" is
// not cut in two.
class signals_held {
 public:
  signals_held() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : ENDING_SIGNALS) sigaddset(&set, signal_number);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~signals_held() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t previous_;
};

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

enum class temporary { NONE, UNNAMED, NAMED };

// Where the words go: the stream, and whether it is a temporary file.
struct map_output {
  std::FILE* stream = nullptr;
  temporary kind = temporary::NONE;
  std::string named;  // the named temporary file's path
};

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
  signals_held held;
  int fd = mkstemp(name.data());
  if (fd >= 0) note_named_temporary(name);
  return fd;
}

// Gives up a temporary file: closed, and a named one removed.
void discard(map_output& out) {
  if (out.stream != nullptr) std::fclose(out.stream);
  out.stream = nullptr;
  if (out.kind == temporary::NAMED) {
    signals_held held;
    unlink(out.named.c_str());
    forget_named_temporary();
  }
}

// Turns an open descriptor into the output stream.
void attach_stream(map_output& out, int fd, const char* path) {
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
// (see write_map_once), and the replaced map, held open here, is freed only
// after the rename.  False when the file cannot be linked.
bool place_unnamed(int fd, const std::string& destination, bool replaces) {
  signals_held held;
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

// Opens the output for a map at `destination` (already past its trusted
// links), as described at the top of this file.
map_output open_output(const char* path, const std::string& destination, bool& replaces) {
  map_output out;
  struct stat status;
  const bool exists = lstat(destination.c_str(), &status) == 0;
  replaces = exists && S_ISREG(status.st_mode);
  if (exists && (S_ISDIR(status.st_mode) || access(destination.c_str(), W_OK) != 0)) cannot_open(path);
  if (exists && !replaces) {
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
  const mode_t mode = replaces ? (status.st_mode & 0777) : new_file_mode();
  int fd = open_unnamed(directory, mode);
  out.kind = temporary::UNNAMED;
  if (fd < 0) {
    fd = open_named(directory, out.named);
    out.kind = temporary::NAMED;
  }
  if (fd < 0) {
    // No temporary file in this directory.  A map the user may write in a
    // directory the user may not is rewritten in place; anything else (a
    // full disk above all) is refused, so the old map stays whole.
    out.kind = temporary::NONE;
    if (!replaces || (errno != EACCES && errno != EPERM)) cannot_open(path);
    fd = open(destination.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOMEM) out_of_memory();
    if (fd < 0) cannot_open(path);
  } else if (replaces) {
    take_over_owner_and_mode(fd, status);
  } else {
    fchmod(fd, mode);
  }
  attach_stream(out, fd, path);
  return out;
}

// The tile words, each OR MAP_FILE_BITS, four bytes least significant first,
// in location-code order: the bytes put_U32_little_endian gives, gathered a
// block at a time so that the stream takes whole blocks.
void write_tile_words(std::FILE* stream) {
  constexpr std::size_t BLOCK_WORDS = 1024;
  unsigned char block[4 * BLOCK_WORDS];
  for (LocCode code = 0; code < total_no_of_tiles;) {
    const LocCode end = total_no_of_tiles - code > BLOCK_WORDS ? code + BLOCK_WORDS : total_no_of_tiles;
    unsigned char* at = block;
    for (; code < end; ++code, at += 4) {
      const TileWord word = world[code] | MAP_FILE_BITS;
      at[0] = static_cast<unsigned char>(word & 0xFFu);
      at[1] = static_cast<unsigned char>((word >> 8) & 0xFFu);
      at[2] = static_cast<unsigned char>((word >> 16) & 0xFFu);
      at[3] = static_cast<unsigned char>(word >> 24);
    }
    std::fwrite(block, 1, static_cast<std::size_t>(at - block), stream);
  }
}

// Writes the map once; false when the unnamed file could not be given a name
// (the caller writes it again through a named temporary file).
bool write_map_once(const char* path, const std::string& destination) {
  bool replaces = false;
  map_output out = open_output(path, destination, replaces);
  std::FILE* stream = out.stream;
  for (unsigned char c : MAP_MAGIC) put_U8(stream, c);
  put_U32_little_endian(stream, 0);
  put_U32_little_endian(stream, 0);
  put_U32_little_endian(stream, LX);
  put_U32_little_endian(stream, LY);
  write_tile_words(stream);
  // ferror too: a failed write that a later flush hid.
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    discard(out);
    cannot_close();
  }
  // Starts writing the file out, so that its blocks are allocated now rather
  // than inside the rename that replaces a map (where the file system would
  // do it, making that step long).
  // (WebAssembly has no such call; its files are in memory anyway.)
#ifndef __EMSCRIPTEN__
  if (out.kind != temporary::NONE) sync_file_range(fileno(stream), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  switch (out.kind) {
    case temporary::UNNAMED:
      if (!place_unnamed(fileno(stream), destination, replaces)) {
        discard(out);
        return false;
      }
      break;
    case temporary::NAMED: {
      signals_held held;
      const bool placed = std::rename(out.named.c_str(), destination.c_str()) == 0;
      if (!placed) unlink(out.named.c_str());
      forget_named_temporary();
      if (!placed) {
        std::fclose(stream);
        cannot_open(path);
      }
      break;
    }
    case temporary::NONE:
      break;
  }
  if (std::fclose(stream) != 0) cannot_close();
  return true;
}

}  // namespace

// Header, then one word per tile in location-code order.  A symbolic link at
// the name is followed only when trusted (support/trusted_links.h) and keeps
// pointing at the replaced map; a replaced map keeps its owner and
// permissions.  An existing file the user may not write, or a directory, is
// refused like a file that cannot be created.
void write_map_to_file(const char* path) {
  const std::string destination = follow_trusted_links(path);
  if (!write_map_once(path, destination)) {
    use_unnamed_files = false;  // this file system links no unnamed file: a named one instead
    write_map_once(path, destination);
  }
}

void map_file_use_unnamed_files_for_test(bool use) { use_unnamed_files = use; }

}  // namespace landloom
