// Large-file interfaces on 32-bit builds too (see checked_files.cpp).
#define _FILE_OFFSET_BITS 64

#include "support/file_system.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "support/process_exit.h"

namespace landloom {

namespace {

// Size of the working-directory and absolute-path buffers, terminator
// included; composed_path has one byte more.
constexpr std::size_t PATH_BUFFER_SIZE = 4096;
// Deepest nesting of the directory walk.
constexpr int MAX_DIR_LEVELS = 30;

char cwd_buffer[PATH_BUFFER_SIZE];
char abs_path_buffer[PATH_BUFFER_SIZE];
char composed_path[PATH_BUFFER_SIZE + 1];

// Directory walk: the current level (-1 with no directory open), the working
// directory and open handle of each level, and the last entry read.
int stack_idx = -1;
char remember_dir[MAX_DIR_LEVELS][PATH_BUFFER_SIZE];
DIR* dirp[MAX_DIR_LEVELS];
struct dirent* dir_entry = nullptr;

// Length of the root of an absolute path: 1 for "/", 3 for a drive-letter
// root such as "c:\"; 0 when the path has neither.
std::size_t root_length(const char* path) {
  if (path[0] == '/') return 1;
  if (path[0] != '\0' && path[1] == ':' && path[2] == '\\') return 3;
  return 0;
}

// Room for an argument of PATH_BUFFER_SIZE characters joined to the longest
// working directory, before normalisation shortens it.
constexpr std::size_t JOINED_PATH_SIZE = 2 * PATH_BUFFER_SIZE + 1;

// Joins `path` (at most PATH_BUFFER_SIZE characters) to the working directory
// with '/', or copies an absolute path, into `composed`.
void compose_abs_path(const char* path, char (&composed)[JOINED_PATH_SIZE]) {
  if (file_sys_is_abs_path(path)) {
    std::snprintf(composed, sizeof composed, "%s", path);
  } else {
    std::snprintf(composed, sizeof composed, "%s%c%s", file_sys_get_cwd(), '/', path);
  }
}

// Writes the normalised form of the absolute path `composed` to
// `destination`: empty and "." components go, ".." takes the component
// before it with it, and no trailing '/' remains except on the bare root.
void normalise_abs_path(const char* composed, char* destination) {
  const std::size_t root = root_length(composed);
  if (root == 0) {
    std::fprintf(stderr, "file_sys_make_abs_path: unexpected abs path: >%s<\n", composed);
    process_exit(STATUS_INCONSISTENT);
  }
  std::memcpy(destination, composed, root);
  std::size_t out = root;
  const char* component = composed + root;
  while (*component != '\0') {
    const char* end = std::strchr(component, '/');
    const std::size_t length = end ? static_cast<std::size_t>(end - component) : std::strlen(component);
    if (length == 2 && component[0] == '.' && component[1] == '.') {
      if (out == root) {
        std::fprintf(stderr, "file_sys_make_abs_path: dotdot directory in top level: %s\n", composed);
        process_exit(STATUS_INVALID_VALUE);
      }
      while (out > root && destination[out - 1] != '/') --out;
      if (out > root) --out;  // the separator before the removed component
    } else if (length != 0 && !(length == 1 && component[0] == '.')) {
      if (out > root) destination[out++] = '/';
      std::memcpy(destination + out, component, length);
      out += length;
    }
    component += length;
    if (*component == '/') ++component;
  }
  destination[out] = '\0';
}

// Reads the current directory entry of the open level into `record`, with a
// copy of its name; an entry whose status cannot be read through a link is
// described by the link itself, and one that vanished is passed over.
file_info* read_dir_entry(file_info* record) {
  for (;;) {
    dir_entry = readdir(dirp[stack_idx]);
    if (dir_entry == nullptr) return nullptr;
    const char* name = dir_entry->d_name;
    file_info* filled = file_sys_get_fileinfo(name, record, 2);
    if (filled == nullptr) filled = file_sys_get_link_fileinfo(name, record, 2);
    if (filled != nullptr) return filled;
  }
}

}  // namespace

// True for "/..." and for the drive-letter form "x:\...".
std::uint8_t file_sys_is_abs_path(const char* path) { return root_length(path) != 0 ? 0xFF : 0; }

// The part after the last '/', or the whole path.
const char* basename(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The last '.' of the last path component onwards, or the empty text at the
// end of the path when that component has no '.'.
const char* file_sys_get_extension(const char* path) {
  const char* name = basename(path);
  const char* dot = std::strrchr(name, '.');
  return dot ? dot : name + std::strlen(name);
}

// The working directory, in the module's buffer.
const char* file_sys_get_cwd() {
  if (getcwd(cwd_buffer, sizeof cwd_buffer) == nullptr) {
    std::fprintf(stderr, "file_sys_get_cwd: getcwd() failed\n");
    process_exit(STATUS_INCONSISTENT);
  }
  return cwd_buffer;
}

// Changes the working directory: 0 on success or for an empty path, 255 when
// the change fails.  Drive letters have no meaning here and end the process.
std::uint8_t file_sys_set_cwd(const char* path) {
  if (std::strchr(path, ':') == path + 1) {
    std::fprintf(stderr, "file_sys_set_cwd: No drive letters under Unix\n");
    process_exit(STATUS_INVALID_VALUE);
  }
  if (path[0] == '\0') return 0;
  return chdir(path) == 0 ? 0 : 0xFF;
}

// The normalised absolute form of `path` in `destination` (which holds 4096
// bytes) or, without one, in the module's buffer.
char* file_sys_make_abs_path(const char* path, char* destination) {
  if (std::strlen(path) > PATH_BUFFER_SIZE) {
    std::fprintf(stderr, "file_sys_make_abs_path: arg too long\n");
    process_exit(STATUS_INVALID_VALUE);
  }
  if (destination == nullptr) destination = abs_path_buffer;
  char composed[JOINED_PATH_SIZE];
  char normalised[JOINED_PATH_SIZE];
  compose_abs_path(path, composed);
  normalise_abs_path(composed, normalised);
  // The joined path may be longer than a path buffer; only its normalised
  // form has to fit.
  const std::size_t length = std::strlen(normalised);
  if (length >= PATH_BUFFER_SIZE) {
    std::fprintf(stderr, "file_sys_make_abs_path: path too long (%lu characters, at most %lu fit)\n",
                 static_cast<unsigned long>(length), static_cast<unsigned long>(PATH_BUFFER_SIZE - 1));
    process_exit(STATUS_INVALID_VALUE);
  }
  std::memcpy(destination, normalised, length + 1);
  return destination;
}

// The full path of the first plain file `name` in the ';'-separated
// directory list (empty entries skipped), or nullptr when there is none.
const char* file_sys_search_plain(const char* name, const char* directory_list) {
  const char* entry = directory_list;
  while (*entry != '\0') {
    const char* end = std::strchr(entry, ';');
    const std::size_t length = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
    if (length != 0) {
      if (length > PATH_BUFFER_SIZE) {
        std::fprintf(stderr, "file_sys_search_plain: directory entry too long (%lu characters)\n",
                     static_cast<unsigned long>(length));
        process_exit(STATUS_INVALID_VALUE);
      }
      char directory[PATH_BUFFER_SIZE + 1];
      std::memcpy(directory, entry, length);
      directory[length] = '\0';
      file_sys_make_abs_path(directory, composed_path);
      const std::size_t used = std::strlen(composed_path);
      if (used + 1 + std::strlen(name) >= sizeof composed_path) {
        std::fprintf(stderr, "file_sys_search_plain: path too long for \"%s\" in \"%s\"\n", name, composed_path);
        process_exit(STATUS_INVALID_VALUE);
      }
      composed_path[used] = '/';
      std::strcpy(composed_path + used + 1, name);
      if (file_sys_file_is_plain(composed_path)) return composed_path;
    }
    entry += length;
    if (*entry == ';') ++entry;
  }
  return nullptr;
}

// Creating directories is not supported; always 0.
int file_sys_mkdir() { return 0; }

// Opens one more level of the directory walk at `path` and returns its first
// entry.  The level is entered as the working directory.  Every call that
// passes the nesting check opens a level, also one whose directory cannot be
// entered or read (it has no handle and no entries), so that each
// file_sys_opendir is matched by exactly one file_sys_closedir.
file_info* file_sys_opendir(const char* path, file_info* record) {
  if (stack_idx + 1 >= MAX_DIR_LEVELS - 1) {
    std::fprintf(stderr, "file_sys_opendir: nesting too deep -- aborting\n");
    process_exit(STATUS_LIMIT);
  }
  const int level = stack_idx + 1;
  stack_idx = level;
  dirp[level] = nullptr;
  if (chdir(path) != 0) {
    // Closing this level returns to where the caller is now.
    std::memcpy(remember_dir[level], file_sys_get_cwd(), PATH_BUFFER_SIZE);
    return nullptr;
  }
  std::memcpy(remember_dir[level], file_sys_get_cwd(), PATH_BUFFER_SIZE);
  // Opened by the saved absolute name: a relative path no longer leads to the
  // directory once it is the working directory.
  dirp[level] = opendir(remember_dir[level]);
  if (dirp[level] == nullptr) return nullptr;
  return read_dir_entry(record);
}

// The next entry of the innermost open directory, or nullptr at its end.
file_info* file_sys_dir_get_next(file_info* record) {
  if (stack_idx < 0) {
    std::fprintf(stderr, "file_sys_dir_get_next: no directory open\n");
    process_exit(STATUS_OUT_OF_ORDER);
  }
  if (dirp[stack_idx] == nullptr || chdir(remember_dir[stack_idx]) != 0) return nullptr;
  return read_dir_entry(record);
}

// Closes the innermost open directory, staying in it as the working
// directory, and returns the new nesting index.
int file_sys_closedir() {
  if (stack_idx < 0) {
    std::fprintf(stderr, "file_sys_closedir: unbalanced call\n");
    process_exit(STATUS_OUT_OF_ORDER);
  }
  if (chdir(remember_dir[stack_idx]) != 0) {
    // closing the handle does not need the directory to exist any more
  }
  if (dirp[stack_idx] != nullptr) {
    const int result = closedir(dirp[stack_idx]);
    if (result != 0) {
      std::fprintf(stderr, "file_sys_closedir: closedir returns %d\n", result);
      process_exit(STATUS_INCONSISTENT);
    }
    dirp[stack_idx] = nullptr;
  }
  --stack_idx;
  return stack_idx;
}

}  // namespace landloom
