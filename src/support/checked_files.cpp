// Checked opening and closing, and the file-information record.  What the
// system says of a file comes from support/platform.h.
#include "support/checked_files.h"

#include <cerrno>
#include <ctime>

#include "support/memory.h"
#include "support/platform.h"
#include "support/process_exit.h"

namespace landloom {

namespace {

// The record filled when a caller passes none; each call overwrites it.
file_info fileinfo;

// Ends the process because a file to be read does not exist (status 20).
[[noreturn]] void fail_missing(const char* path) {
  std::fprintf(stderr, "cannot open \"%s\": doesn't exist\n", path);
  process_exit(STATUS_NOT_FOUND);
}

// Ends the process because the open itself failed, whatever the reason (29),
// except a lack of memory for the stream, which is the out-of-memory stop.
[[noreturn]] void fail_open(const char* path) {
  if (errno == ENOMEM) out_of_memory();
  std::fprintf(stderr, "cannot open \"%s\": permission denied\n", path);
  process_exit(STATUS_CANNOT_OPEN);
}

// Opens an existing file for reading in `mode`.
std::FILE* open_existing(const char* path, const char* mode) {
  if (!file_sys_file_exists(path)) fail_missing(path);
  std::FILE* stream = platform_fopen(path, mode);
  if (stream == nullptr) fail_open(path);
  return stream;
}

// Opens for writing in `mode`; any failure is fatal.
std::FILE* open_for_writing(const char* path, const char* mode) {
  std::FILE* stream = platform_fopen(path, mode);
  if (stream == nullptr) fail_open(path);
  return stream;
}

// Fills `record` (or the module's own) from a status already read for `path`.
file_info* fill_fileinfo(const char* path, const file_status& status, file_info* record, std::uint8_t name_mode) {
  if (record == nullptr) record = &fileinfo;
  switch (name_mode & 0x03) {
    case 0: record->name = nullptr; break;
    case 1: record->name = path; break;
    case 2: record->name = fstrdup(path); break;
    default:
      std::fprintf(stderr, "file_sys_get_fileinfo: wrong flags (0x%02x)\n", static_cast<unsigned>(name_mode));
      process_exit(STATUS_INVALID_VALUE);
  }
  record->size = static_cast<std::uint32_t>(status.size);
  record->mtime = static_cast<std::uint32_t>(status.modified);
  std::tm local{};
  if (platform_local_time(status.modified, local)) {
    record->year = static_cast<std::uint16_t>(local.tm_year + 1900);
    record->month = static_cast<std::uint8_t>(local.tm_mon + 1);
    record->day = static_cast<std::uint8_t>(local.tm_mday);
    record->hour = static_cast<std::uint8_t>(local.tm_hour);
    record->minute = static_cast<std::uint8_t>(local.tm_min);
    record->second = static_cast<std::uint8_t>(local.tm_sec);
  } else {
    record->year = 0;
    record->month = record->day = record->hour = record->minute = record->second = 0;
  }
  std::uint8_t attributes = path[0] == '.' ? FILE_ATTR_HIDDEN : 0;
  if (status.kind == file_kind::DIRECTORY) attributes |= FILE_ATTR_DIRECTORY;
  if (status.read_only) attributes |= FILE_ATTR_READ_ONLY;
  record->attributes = attributes;
  return record;
}

}  // namespace

std::FILE* forced_fopen_rt(const char* path) { return open_existing(path, "r"); }

std::FILE* forced_fopen_r(const char* path) { return open_existing(path, "rb"); }

std::FILE* forced_fopen_rb(const char* path) { return open_existing(path, "rb"); }

// Opens for writing: 0x08 appends, 0x02 opens in binary mode, and 0x04
// insists that the file does not exist yet (which contradicts appending).
std::FILE* forced_fopen_w(const char* path, std::uint8_t flags) {
  if ((flags & FOPEN_MUST_BE_NEW) && (flags & FOPEN_APPEND)) {
    std::fprintf(stderr, "forced_fopen_w: illegal flag combination (r/o, append)\n");
    process_exit(STATUS_INVALID_VALUE);
  }
  char mode[3] = {(flags & FOPEN_APPEND) ? 'a' : 'w', '\0', '\0'};
  if (flags & FOPEN_BINARY) mode[1] = 'b';
  if ((flags & FOPEN_MUST_BE_NEW) && file_sys_get_fileinfo(path, nullptr, 0) != nullptr) {
    std::fprintf(stderr, "cannot open \"%s\": already exists\n", path);
    process_exit(STATUS_EXISTS);
  }
  return open_for_writing(path, mode);
}

std::FILE* forced_fopen_wt(const char* path) { return open_for_writing(path, "w"); }

std::FILE* forced_fopen_wb(const char* path) { return open_for_writing(path, "wb"); }

// Closes a stream; an error, including a failure to write out buffered data,
// ends the process (status 30).
void forced_fclose(std::FILE* stream) {
  if (std::fclose(stream) != 0) {
    std::fprintf(stderr, "cannot close: disk full?\n");
    process_exit(STATUS_CANNOT_CLOSE);
  }
}

// Fills a file-information record from the status of `path` (symbolic links
// followed); returns nullptr when the path does not exist.
file_info* file_sys_get_fileinfo(const char* path, file_info* record, std::uint8_t name_mode) {
  const file_status status = platform_file_status(path);
  if (status.kind == file_kind::MISSING) return nullptr;
  return fill_fileinfo(path, status, record, name_mode);
}

// Like file_sys_get_fileinfo, but for a symbolic link describes the link
// itself; the directory walk uses it for entries whose target is missing.
file_info* file_sys_get_link_fileinfo(const char* path, file_info* record, std::uint8_t name_mode) {
  const file_status status = platform_file_status(path, false);
  if (status.kind == file_kind::MISSING) return nullptr;
  return fill_fileinfo(path, status, record, name_mode);
}

// The path exists, whatever its kind.
std::uint8_t file_sys_file_exists(const char* path) {
  return file_sys_get_fileinfo(path, nullptr, 0) != nullptr ? 0xFF : 0;
}

// The path exists and is no directory (devices and the like count as plain).
std::uint8_t file_sys_file_is_plain(const char* path) {
  const file_info* record = file_sys_get_fileinfo(path, nullptr, 0);
  if (record == nullptr) return 0;
  return (record->attributes & (FILE_ATTR_DIRECTORY | FILE_ATTR_NOT_PLAIN)) == 0 ? 0xFF : 0;
}

// The path is a plain file of size 0.  The full size is tested, not the
// record's low 32 bits, so that a file of exactly 4 GiB is not taken for empty.
std::uint8_t file_sys_file_size_zero(const char* path) {
  if (!file_sys_file_is_plain(path)) return 0;
  const file_status status = platform_file_status(path);
  return status.kind != file_kind::MISSING && status.size == 0 ? 0xFF : 0;
}

}  // namespace landloom
