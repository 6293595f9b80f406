// The operating system's services on Windows.
//
// Names.  Every name the program handles is UTF-8 text (the command line is
// turned into UTF-8 at the start), and every file is opened through the wide
// (UTF-16) interface, so a name of any script works whatever the console's
// code page.  A name that is not valid UTF-8 (it can come only from the
// configuration's mapfile key) names no file: using it ends the process with
// the open error status 29.
//
// Bytes.  Standard output, standard error and every file are binary: "\n"
// stays one byte, so the run log and the messages are the bytes the Linux
// build writes, and a configuration is read to its real end (a 0x1A byte
// would end a text-mode read).  On a console the output code page is UTF-8
// for the run (and put back after it), so that names show as typed.
//
// The map writer.  The words go to a new file beside the map,
// ".landloom-map-<process><clock><attempt>", marked for deletion at once
// (delete-on-close through the handle): if the process ends in any way
// before the map is complete (a failed write, Ctrl-C, Ctrl-Break, the
// console closed, the process killed), the system removes the file when the
// handle goes, and the old map stays whole.  Once every byte is written the
// mark is taken off and the file is renamed over the map through the same
// handle, with replace.  Ctrl-C, Ctrl-Break and closing the console wait
// while those two steps run (the console handler takes the same lock), so
// they cannot come between them; only a process killed outright in that
// moment leaves something beside the map, and then a complete copy of the
// new one.  The new map gets the permissions the directory gives new files.
//
// Links.  A symbolic link or junction at a name written is followed only
// when the running user, the Administrators group or the system owns it:
// the owner is read from the link itself, opened without following it.
// Reading the owner needs advapi32.dll, which is loaded from the system
// directory when first needed, so the program imports only KERNEL32 and
// msvcrt; if it cannot be loaded no link is trusted.
#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/memory.h"
#include "support/platform.h"
#include "support/process_exit.h"

// The wide command line, from the C runtime (msvcrt.dll).
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand_wildcards, int* startup_info);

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

[[noreturn]] void not_utf8(const char* path) {
  std::fprintf(stderr, "cannot open \"%s\": the name is not valid UTF-8\n", path);
  process_exit(STATUS_CANNOT_OPEN);
}

// ---- Names

// `path` in UTF-16; a name that is not valid UTF-8 ends the process.
std::wstring wide(const char* path) {
  if (*path == '\0') return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (length <= 0) not_utf8(path);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, text.data(), length);
  text.resize(static_cast<std::size_t>(length - 1));
  return text;
}

std::wstring wide(const std::string& path) { return wide(path.c_str()); }

std::string utf8(const wchar_t* text, int length = -1) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
  if (length < 0) result.resize(static_cast<std::size_t>(size - 1));
  return result;
}

// True when the last component of `name`, without its extension, trailing
// blanks and colon, is NUL: the names under which Windows gives the null
// device ("NUL", "nul.txt", "\\.\NUL", "C:\dir\NUL:").
bool names_null_device(const std::wstring& name) {
  std::size_t start = name.find_last_of(L"/\\");
  start = start == std::wstring::npos ? (name.size() >= 2 && name[1] == L':' ? 2 : 0) : start + 1;
  std::wstring base = name.substr(start);
  while (!base.empty() && (base.back() == L':' || base.back() == L' ')) base.pop_back();
  base = base.substr(0, base.find_first_of(L". "));
  return _wcsicmp(base.c_str(), L"NUL") == 0;
}

// Seconds since 1970 of a file time (100 ns steps since 1601).
std::time_t seconds_of(const FILETIME& time) {
  const unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  constexpr unsigned long long TICKS_TO_1970 = 116444736000000000ULL;
  if (ticks < TICKS_TO_1970) return 0;
  return static_cast<std::time_t>((ticks - TICKS_TO_1970) / 10000000ULL);
}

void fill_status(file_status& status, DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME& modified,
                 bool follow_links) {
  if (!follow_links && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) status.kind = file_kind::OTHER;
  else if (attributes & FILE_ATTRIBUTE_DIRECTORY) status.kind = file_kind::DIRECTORY;
  else status.kind = file_kind::REGULAR;
  status.size = (static_cast<std::uint64_t>(size_high) << 32) | size_low;
  status.modified = seconds_of(modified);
  status.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A stream over an open handle; nullptr (and the handle closed) on failure.
std::FILE* stream_of(HANDLE handle, bool append) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), append ? _O_APPEND : 0);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, append ? "ab" : "wb");
  if (stream == nullptr) _close(fd);
  return stream;
}

// ---- Interrupts

// Held by the main thread while a step must not be cut in two; the console
// handler takes it too, so Ctrl-C, Ctrl-Break and closing the console wait
// for the step to end (and no new step starts after them).
CRITICAL_SECTION hold_lock;
bool hold_lock_ready = false;
unsigned hold_depth = 0;

// A temporary file that the system will not delete by itself (its file
// system refused the delete-on-close mark): the console handler removes it.
std::wstring unmarked_temporary;

// Ends the process as the system's own handler would (status 0xC000013A),
// but only once no step is in progress, and at once: buffered output is lost
// as with an interrupt on Linux, and no exit routine runs into a lock the
// main thread holds.
// The console's output code page before the run, while the run has it at
// UTF-8 (so that the names in the messages show as typed); 0 when unchanged.
UINT console_code_page_before = 0;

void restore_console_code_page() {
  if (console_code_page_before != 0) SetConsoleOutputCP(console_code_page_before);
  console_code_page_before = 0;
}

// Shows UTF-8 output as such on a console, for this run only.
void use_utf8_console() {
  DWORD mode = 0;
  const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                       GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
  const UINT before = GetConsoleOutputCP();
  if (!console || before == 0 || before == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  console_code_page_before = before;
  std::atexit(restore_console_code_page);
}

BOOL WINAPI on_console_event(DWORD) {
  EnterCriticalSection(&hold_lock);  // never left: the process ends now
  restore_console_code_page();
  if (!unmarked_temporary.empty()) DeleteFileW(unmarked_temporary.c_str());
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void make_hold_lock_ready() {
  if (hold_lock_ready) return;
  InitializeCriticalSection(&hold_lock);
  hold_lock_ready = true;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

// ---- Links

// Owners and the running user, read through advapi32.dll.
using get_security_info_call = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*,
                                              PACL*, PSECURITY_DESCRIPTOR*);
using open_process_token_call = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using get_token_information_call = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);

struct security_calls {
  get_security_info_call get_security_info = nullptr;
  open_process_token_call open_process_token = nullptr;
  get_token_information_call get_token_information = nullptr;
};

const security_calls& advapi() {
  static security_calls calls;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    HMODULE module = LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {  // a system that predates the search flag: the full path instead
      wchar_t system[MAX_PATH];
      const UINT length = GetSystemDirectoryW(system, MAX_PATH);
      if (length > 0 && length < MAX_PATH - 16) module = LoadLibraryW((std::wstring(system) + L"\\advapi32.dll").c_str());
    }
    if (module != nullptr) {
      calls.get_security_info = reinterpret_cast<get_security_info_call>(
          reinterpret_cast<void*>(GetProcAddress(module, "GetSecurityInfo")));
      calls.open_process_token = reinterpret_cast<open_process_token_call>(
          reinterpret_cast<void*>(GetProcAddress(module, "OpenProcessToken")));
      calls.get_token_information = reinterpret_cast<get_token_information_call>(
          reinterpret_cast<void*>(GetProcAddress(module, "GetTokenInformation")));
    }
  }
  return calls;
}

// A security identifier as bytes: revision, count, 6-byte authority, the
// sub-authorities.
std::vector<unsigned char> sid_bytes(const SID* sid) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + 8 + 4 * static_cast<std::size_t>(sid->SubAuthorityCount));
}

std::vector<unsigned char> well_known_sid(std::initializer_list<DWORD> sub_authorities) {
  std::vector<unsigned char> bytes = {1, static_cast<unsigned char>(sub_authorities.size()), 0, 0, 0, 0, 0, 5};
  for (DWORD part : sub_authorities)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(part >> shift));
  return bytes;
}

// The running user's identifier, or nothing.
const std::vector<unsigned char>& running_user() {
  static std::vector<unsigned char> user;
  static bool read = false;
  if (read) return user;
  read = true;
  const security_calls& calls = advapi();
  HANDLE token = nullptr;
  if (calls.open_process_token == nullptr || calls.get_token_information == nullptr ||
      !calls.open_process_token(GetCurrentProcess(), TOKEN_QUERY, &token))
    return user;
  DWORD size = 0;
  calls.get_token_information(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size != 0 && calls.get_token_information(token, TokenUser, buffer.data(), size, &size))
    user = sid_bytes(static_cast<const SID*>(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid));
  CloseHandle(token);
  return user;
}

// Notes the owner of the open link `handle` in `link`.
void examine_owner(HANDLE handle, link_examination& link) {
  const security_calls& calls = advapi();
  if (calls.get_security_info == nullptr) return;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (calls.get_security_info(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS)
    return;
  if (owner != nullptr) {
    const SID* sid = static_cast<const SID*>(owner);
    const std::vector<unsigned char> bytes = sid_bytes(sid);
    if (sid->SubAuthorityCount > 0) link.owner = sid->SubAuthority[sid->SubAuthorityCount - 1];
    static const std::vector<unsigned char> administrators = well_known_sid({32, 544});
    static const std::vector<unsigned char> local_system = well_known_sid({18});
    link.trusted = bytes == running_user() || bytes == administrators || bytes == local_system;
  }
  LocalFree(descriptor);
}

// The reparse data of a symbolic link or a junction.
struct reparse_data {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};
constexpr DWORD SYMLINK_TAG = 0xA000000C;
constexpr DWORD JUNCTION_TAG = 0xA0000003;

// A symbolic link or a junction.  Other reparse points (placeholders of
// synchronised folders, deduplicated files) are files in their own right.
bool is_link(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag == SYMLINK_TAG || tag == JUNCTION_TAG);
}

// The link tag of the open `handle`'s file, or false for any other file.
bool handle_is_link(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  return GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
         is_link(tag.FileAttributes, tag.ReparseTag);
}

// The target stored in the link `handle`, as a name the program can open:
// the system's "\??\" prefix taken off.
std::string read_target(HANDLE handle) {
  std::vector<unsigned char> buffer(16 * 1024);
  DWORD size = 0;
  if (!DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()),
                       &size, nullptr) ||
      size < sizeof(reparse_data))
    return std::string();
  reparse_data data;
  std::memcpy(&data, buffer.data(), sizeof data);
  // Symbolic links carry 4 bytes of flags before the names; junctions none.
  const std::size_t names = sizeof data + (data.tag == SYMLINK_TAG ? 4 : 0);
  if (names + data.substitute_offset + data.substitute_length > size) return std::string();
  std::wstring target(data.substitute_length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buffer.data() + names + data.substitute_offset, data.substitute_length);
  if (target.rfind(L"\\??\\UNC\\", 0) == 0) target = L"\\\\" + target.substr(8);
  else if (target.rfind(L"\\??\\", 0) == 0) target = target.substr(4);
  return utf8(target.c_str(), static_cast<int>(target.size()));
}

// ---- The map writer

constexpr const wchar_t* TEMPORARY_PREFIX = L".landloom-map-";

// file_replacement::kind
enum way : int { DIRECT, TEMPORARY };

// Marks the file of `handle` for deletion when its last handle closes, or
// takes the mark off.
bool mark_for_deletion(HANDLE handle, bool marked) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = marked ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The request that renames a file to `destination` (made absolute),
// replacing what is there; empty when the name cannot be made absolute.
std::vector<unsigned char> rename_request(const std::wstring& destination) {
  const DWORD full_length = GetFullPathNameW(destination.c_str(), 0, nullptr, nullptr);
  if (full_length == 0) return {};
  std::wstring full(full_length, L'\0');
  full.resize(GetFullPathNameW(destination.c_str(), full_length, full.data(), nullptr));
  std::vector<unsigned char> request(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t), 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(request.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, full.c_str(), full.size() * sizeof(wchar_t));
  return request;
}

// Renames the file of `handle` (named `temporary`) over `destination`:
// through the handle, or where the file system refuses that, by name.
bool rename_over(HANDLE handle, std::vector<unsigned char>& request, const std::wstring& temporary,
                 const std::wstring& destination) {
  if (!request.empty() &&
      SetFileInformationByHandle(handle, FileRenameInfo, request.data(), static_cast<DWORD>(request.size())))
    return true;
  return MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// A new temporary file in the directory of `destination`, already marked for
// deletion; INVALID_HANDLE_VALUE (with the error) when none can be made.
HANDLE create_temporary(const std::string& destination, std::wstring& name, bool& marked) {
  const std::wstring directory = wide(platform_directory_part(destination));
  const unsigned long long clock = GetTickCount64();
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[64];
    _snwprintf(suffix, 64, L"%lx%llx%x", static_cast<unsigned long>(GetCurrentProcessId()), clock, attempt);
    suffix[63] = L'\0';
    name = directory + TEMPORARY_PREFIX + suffix;
    interrupts_held held;
    handle = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return handle;
    }
    marked = mark_for_deletion(handle, true);
    if (!marked) unmarked_temporary = name;
    return handle;
  }
  return handle;
}

// Gives up a temporary file: closed, and so deleted.
void discard(file_replacement& out) {
  if (out.stream != nullptr) std::fclose(out.stream);
  out.stream = nullptr;
  if (out.kind == TEMPORARY) {
    interrupts_held held;
    if (!unmarked_temporary.empty()) DeleteFileW(unmarked_temporary.c_str());
    unmarked_temporary.clear();
  }
}

}  // namespace

// ---- The process

void platform_start(int& argc, char**& argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  make_hold_lock_ready();
  use_utf8_console();
  int count = 0;
  wchar_t** arguments = nullptr;
  wchar_t** environment = nullptr;
  int startup = 0;
  if (__wgetmainargs(&count, &arguments, &environment, 0, &startup) != 0 || arguments == nullptr) return;
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (int i = 0; i < count; ++i) texts.push_back(utf8(arguments[i]));
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

// ---- Files by name

std::FILE* platform_fopen(const char* path, const char* mode) {
  const std::wstring name = wide(path);
  std::wstring wide_mode;
  for (const char* at = mode; *at != '\0'; ++at)
    if (*at != 'b' && *at != 't') wide_mode += static_cast<wchar_t>(*at);
  wide_mode += L'b';
  if (name.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  return _wfopen(name.c_str(), wide_mode.c_str());
}

file_status platform_file_status(const char* path, bool follow_links) {
  file_status status;
  const std::wstring name = wide(path);
  if (name.empty()) return status;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Some files may not be opened even to read their attributes.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
      fill_status(status, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime,
                  follow_links);
    return status;
  }
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info;
      if (GetFileInformationByHandle(handle, &info))
        fill_status(status, info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime,
                    follow_links);
      else
        status.kind = file_kind::REGULAR;
      break;
    }
    case FILE_TYPE_CHAR:
      status.kind = names_null_device(name) ? file_kind::NULL_DEVICE : file_kind::DEVICE;
      break;
    default:
      status.kind = file_kind::OTHER;
      break;
  }
  CloseHandle(handle);
  return status;
}

// ---- Paths

std::string platform_directory_part(const std::string& path) {
  std::string::size_type end = path.find_last_of("/\\");
  if (end == std::string::npos && path.size() >= 2 && path[1] == ':') end = 1;  // "C:name"
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

bool platform_path_is_absolute(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

// ---- Local time

bool platform_local_time(std::time_t seconds, std::tm& local) {
  const __time64_t value = seconds;
  return _localtime64_s(&local, &value) == 0;
}

bool platform_calendar_text(std::time_t seconds, char (&text)[64]) {
  static constexpr const char* WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  if (!platform_local_time(seconds, local) || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
      local.tm_mon > 11)
    return false;
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d\n", WEEKDAYS[local.tm_wday], MONTHS[local.tm_mon],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
  return true;
}

// ---- Links at the names written

link_examination platform_examine_link(const std::string& path) {
  link_examination link;
  const std::wstring name = wide(path);
  if (name.empty()) return link;
  HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A link its owner does not let us open is still seen in its directory's
    // listing: a link whose owner cannot be read is not trusted.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(name.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return link;  // nothing there yet: the writer's open reports what is wrong
    FindClose(search);
    link.is_link = is_link(found.dwFileAttributes, found.dwReserved0);
    return link;
  }
  if (handle_is_link(handle)) {
    link.is_link = true;
    examine_owner(handle, link);
    if (link.trusted) link.target = read_target(handle);
  }
  CloseHandle(handle);
  return link;
}

// ---- The run log

std::FILE* platform_open_log(const char* path, bool append) {
  const std::wstring name = wide(path);
  const DWORD access = FILE_READ_ATTRIBUTES | (append ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE);
  // The link itself, if one was planted after the check, so that it is seen
  // and refused below.
  HANDLE handle = name.empty() ? INVALID_HANDLE_VALUE
                               : CreateFileW(name.c_str(), access, SHARE_ALL, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? ENOMEM : EACCES;
    return nullptr;
  }
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    if (handle_is_link(handle) || (!append && !SetEndOfFile(handle))) {
      CloseHandle(handle);
      errno = EACCES;
      return nullptr;
    }
  }
  std::FILE* stream = stream_of(handle, append);
  if (stream == nullptr) errno = ENOMEM;
  return stream;
}

// ---- Interrupts

void platform_hold_interrupts() {
  make_hold_lock_ready();
  if (hold_depth++ == 0) EnterCriticalSection(&hold_lock);
}

void platform_release_interrupts() {
  if (--hold_depth == 0) LeaveCriticalSection(&hold_lock);
}

// ---- Replacing a file whole

file_replacement platform_begin_replacement(const char* path, const std::string& destination) {
  file_replacement out;
  out.destination = destination;
  const std::wstring target = wide(destination);
  if (target.empty()) cannot_open(path);
  HANDLE probe = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(probe);
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &info);
    CloseHandle(probe);
    if (type != FILE_TYPE_DISK) {
      // A device (NUL, a serial port) is written as it is: there is nothing
      // to replace.
      HANDLE device = CreateFileW(target.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
      if (device == INVALID_HANDLE_VALUE) cannot_open(path);
      out.kind = DIRECT;
      out.stream = stream_of(device, false);
      if (out.stream == nullptr) cannot_open(path);
      return out;
    }
    if (known && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) cannot_open(path);
    out.replaces = true;
  }
  std::wstring temporary;
  bool marked = false;
  HANDLE handle = create_temporary(destination, temporary, marked);
  if (handle == INVALID_HANDLE_VALUE) {
    // No temporary file in this directory.  A map the user may write in a
    // directory the user may not is rewritten in place; anything else (a
    // full disk above all) is refused, so the old map stays whole.
    if (!out.replaces || GetLastError() != ERROR_ACCESS_DENIED) cannot_open(path);
    handle = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) cannot_open(path);
    out.kind = DIRECT;
  } else {
    out.kind = TEMPORARY;
    out.temporary_name = utf8(temporary.c_str());
    out.handle = handle;
  }
  out.stream = stream_of(handle, false);
  if (out.stream == nullptr) {
    discard(out);
    out_of_memory();
  }
  return out;
}

bool platform_commit_replacement(file_replacement& out, const char* path) {
  std::FILE* stream = out.stream;
  // ferror too: a failed write that a later flush hid.
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    discard(out);
    cannot_close();
  }
  if (out.kind == TEMPORARY) {
    HANDLE handle = static_cast<HANDLE>(out.handle);
    // Everything the rename needs is ready before the mark comes off, so
    // that the file is unmarked for no more than the rename itself.
    const std::wstring temporary = wide(out.temporary_name);
    const std::wstring destination = wide(out.destination);
    std::vector<unsigned char> request = rename_request(destination);
    bool placed = false;
    {
      interrupts_held held;
      if (mark_for_deletion(handle, false) || !unmarked_temporary.empty()) {
        placed = rename_over(handle, request, temporary, destination);
        if (!placed) mark_for_deletion(handle, true);
      }
      if (placed) unmarked_temporary.clear();
    }
    if (!placed) {
      discard(out);
      cannot_open(path);
    }
  }
  out.stream = nullptr;
  if (std::fclose(stream) != 0) cannot_close();
  return true;
}

void platform_abandon_replacement(file_replacement& out) { discard(out); }

void platform_use_unnamed_files_for_test(bool) {}

}  // namespace landloom
