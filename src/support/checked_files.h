// Checked opening and closing of files, and the file-information record with
// the existence and kind tests.  Every routine either succeeds or ends the
// process with a message on standard error and its status.
#pragma once
#include <cstdint>
#include <cstdio>

namespace landloom {

// Attribute bits of file_info::attributes.
inline constexpr std::uint8_t FILE_ATTR_READ_ONLY = 0x01;
inline constexpr std::uint8_t FILE_ATTR_HIDDEN = 0x02;
inline constexpr std::uint8_t FILE_ATTR_NOT_PLAIN = 0x08;  // tested, never set
inline constexpr std::uint8_t FILE_ATTR_DIRECTORY = 0x10;

struct file_info {
  const char* name;
  std::uint32_t size;
  std::uint32_t mtime;
  std::uint16_t year;
  std::uint8_t month, day, hour, minute, second;
  std::uint8_t attributes;
};

// forced_fopen_w flag bits.
inline constexpr std::uint8_t FOPEN_BINARY = 0x02;
inline constexpr std::uint8_t FOPEN_MUST_BE_NEW = 0x04;
inline constexpr std::uint8_t FOPEN_APPEND = 0x08;

std::FILE* forced_fopen_rt(const char* path);
std::FILE* forced_fopen_r(const char* path);
std::FILE* forced_fopen_rb(const char* path);
std::FILE* forced_fopen_w(const char* path, std::uint8_t flags);
std::FILE* forced_fopen_wt(const char* path);
std::FILE* forced_fopen_wb(const char* path);
void forced_fclose(std::FILE* stream);

// Fills `record` (or the module's own record when nullptr) for `path`;
// returns nullptr when the path does not exist.  name_mode: 0 no name,
// 1 the caller's pointer, 2 a new copy, 3 an error (status 43).
file_info* file_sys_get_fileinfo(const char* path, file_info* record, std::uint8_t name_mode);

// As file_sys_get_fileinfo, but a symbolic link is described itself rather
// than followed (the directory walk uses it for links whose target is gone).
file_info* file_sys_get_link_fileinfo(const char* path, file_info* record, std::uint8_t name_mode);

std::uint8_t file_sys_file_exists(const char* path);
std::uint8_t file_sys_file_is_plain(const char* path);
std::uint8_t file_sys_file_size_zero(const char* path);

}  // namespace landloom
