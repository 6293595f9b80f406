// Path helpers, the working directory, a search along a directory list and a
// nested directory walk.  Results live in module-owned buffers that the next
// call overwrites; every misuse ends the process with a message.
#pragma once
#include <cstdint>
#include "support/checked_files.h"

namespace landloom {

std::uint8_t file_sys_is_abs_path(const char* path);
const char* basename(const char* path);
const char* file_sys_get_extension(const char* path);
const char* file_sys_get_cwd();
std::uint8_t file_sys_set_cwd(const char* path);

// Normalised absolute path; `destination` (or the module's buffer when
// nullptr) must hold 4096 bytes.  A path that would not fit, also once joined
// to the working directory, ends the process (status 43).
char* file_sys_make_abs_path(const char* path, char* destination);

const char* file_sys_search_plain(const char* name, const char* directory_list);
int file_sys_mkdir();

// Directory walk, at most 29 levels deep.  file_sys_opendir enters `path` as
// the working directory and returns its first entry, or nullptr when the
// directory cannot be entered or read; either way it opened a level, and one
// file_sys_closedir is due.  Entry records carry a new copy of the name.
file_info* file_sys_opendir(const char* path, file_info* record);
file_info* file_sys_dir_get_next(file_info* record);
int file_sys_closedir();

}  // namespace landloom
