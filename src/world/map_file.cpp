// The map file and the abort path of generation.
//
// The map file is the program's product, so it is never left half-written
// where the game would load it: the words go to a temporary file beside the
// destination, which is renamed into place only after a successful close.
#include "world/map_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/byte_order.h"
#include "support/checked_files.h"
#include "support/memory.h"
#include "support/process_exit.h"
#include "support/run_log.h"
#include "world/world.h"

namespace landloom {

namespace {

constexpr char MAP_MAGIC[8] = {'t', 'A', 'v', 'u', 'M', 'a', 'p', '\0'};
constexpr TileWord FILE_ONLY_BITS = 0x78000000;  // set in every word written, never in the grid

[[noreturn]] void cannot_open(const char* path) {
  std::fprintf(stderr, "cannot open \"%s\": permission denied\n", path);
  process_exit(29);
}

// A new file in the directory of `destination`, with the permissions `mode`.
std::FILE* open_temporary_beside(const char* path, const std::string& destination, mode_t mode,
                                 std::string& temp_path) {
  std::string::size_type slash = destination.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : destination.substr(0, slash == 0 ? 1 : slash);
  temp_path = dir + "/.landloom-map-XXXXXX";
  int fd = mkstemp(temp_path.data());
  if (fd < 0) cannot_open(path);
  fchmod(fd, mode);
  std::FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    const int error = errno;
    close(fd);
    unlink(temp_path.c_str());
    if (error == ENOMEM) out_of_memory();
    cannot_open(path);
  }
  return stream;
}

// The permissions a plainly created file gets under the current umask.
mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file a symbolic link names, so that the link stays and the map it
// points to is replaced; any other path as given.
std::string resolve_link(const char* path) {
  struct stat link_status;
  if (lstat(path, &link_status) != 0 || !S_ISLNK(link_status.st_mode)) return path;
  char* resolved = realpath(path, nullptr);
  if (!resolved) return path;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

}  // namespace

// Header, then one word per tile in location-code order.  An existing file the
// user may not write is refused like one that cannot be created.
//
// An existing map keeps its permissions, and a symbolic link keeps pointing at
// the replaced map.  A destination that exists but is no regular file (a
// device such as /dev/null) is written in place: there is nothing to replace.
void write_map_to_file(const char* path) {
  struct stat status;
  bool exists = stat(path, &status) == 0;
  if (exists && access(path, W_OK) != 0) cannot_open(path);
  std::string destination;
  std::string temp_path;
  std::FILE* stream = nullptr;
  if (exists && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    stream = forced_fopen_wb(path);
  } else {
    bool replaces_file = exists && S_ISREG(status.st_mode);
    destination = replaces_file ? resolve_link(path) : std::string(path);
    mode_t mode = replaces_file ? (status.st_mode & 0777) : new_file_mode();
    stream = open_temporary_beside(path, destination, mode, temp_path);
  }
  for (char c : MAP_MAGIC) put_U8(stream, static_cast<std::uint8_t>(c));
  put_U32_little_endian(stream, 0);
  put_U32_little_endian(stream, 0);
  put_U32_little_endian(stream, LX);
  put_U32_little_endian(stream, LY);
  for (LocCode code = 0; code < total_no_of_tiles; ++code) put_U32_little_endian(stream, world[code] | FILE_ONLY_BITS);
  bool write_failed = std::ferror(stream) != 0;  // a failed write that a later flush hid
  if (std::fclose(stream) != 0 || write_failed) {
    if (!temp_path.empty()) unlink(temp_path.c_str());
    std::fprintf(stderr, "cannot close: disk full?\n");
    process_exit(30);
  }
  if (!temp_path.empty() && std::rename(temp_path.c_str(), destination.c_str()) != 0) {
    unlink(temp_path.c_str());
    cannot_open(path);
  }
}

void landloom_exit() {
  write_map_to_file(DEBUG_MAP_NAME);
  std::printf("Map generation aborted.  See \"landloom.log\" for details.\nCAUTION: The map \"debug.tavu map\" is not playable!!\n");
  forced_fclose(log_fp);
  log_fp = nullptr;
  process_exit(19);
}

}  // namespace landloom
