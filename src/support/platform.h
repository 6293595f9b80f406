// What the program asks of the operating system, in one place: opening files
// by name, what kind of file a name shows, local time, the run log's stream,
// the links at the names written, and the map writer that replaces a file
// only once the new one is complete.
//
// There are two sources behind this header, chosen by the build:
// platform_posix.cpp (Linux and the other POSIX systems) and
// platform_windows.cpp.  Both keep the same promises:
//   - every stream is binary: the bytes written are the bytes asked for
//     ("\n" stays one byte) and a configuration is read to its real end;
//   - names are UTF-8 text; on Windows a name that is not valid UTF-8 names
//     no file, and using it ends the process with status 29;
//   - a map is written to a temporary file beside it and put in its place
//     whole, and an interrupt never leaves the temporary file behind;
//   - a link at a name written is followed only when the running user (or
//     the system's administrator) owns it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace landloom {

// ---- The process

// Readies the standard streams (binary on Windows) and, on Windows, replaces
// the arguments with their UTF-8 form.  Called first thing in main.
void platform_start(int& argc, char**& argv);

// ---- Files by name

// std::fopen, in binary mode whatever `mode` says; nullptr (with errno) when
// the file cannot be opened.
std::FILE* platform_fopen(const char* path, const char* mode);

enum class file_kind : std::uint8_t {
  MISSING,      // nothing by that name (or the name cannot name a file)
  REGULAR,      // a plain file
  DIRECTORY,
  NULL_DEVICE,  // the device that reads empty and swallows what is written
  DEVICE,       // any other device
  OTHER,        // a FIFO, a socket, a pipe, a link examined itself
};

struct file_status {
  file_kind kind = file_kind::MISSING;
  std::uint64_t size = 0;
  std::time_t modified = 0;
  bool read_only = false;  // the calling user may not write it
};

// What `path` names, links followed (or, with follow_links false, a link
// itself, which then reports OTHER).
file_status platform_file_status(const char* path, bool follow_links = true);

// ---- Paths

// The directory part of `path`: everything up to and including its last
// separator ('/', and on Windows also '\\' and the colon of a drive), or
// nothing when the path is a bare name.
std::string platform_directory_part(const std::string& path);

// True when `path` does not depend on the directory it is used from.
bool platform_path_is_absolute(const std::string& path);

// ---- Local time

// `seconds` broken down in local time; false when the system cannot.
bool platform_local_time(std::time_t seconds, std::tm& local);

// The 24-character calendar text of `seconds` in local time, as
// "Sat Mar  2 09:05:03 2024", with a newline; false when the system cannot.
bool platform_calendar_text(std::time_t seconds, char (&text)[64]);

// ---- Links at the names written

struct link_examination {
  bool is_link = false;     // the name is a link (symbolic link, junction)
  bool trusted = false;     // its owner is the running user or the administrator
  unsigned long owner = 0;  // the owner's number (uid; on Windows the owner's RID)
  std::string target;       // where it points, as stored in it (empty if unreadable)
};

// Examines the last component of `path` without following it; the owner and
// the target come from the same link even if the name is swapped meanwhile.
link_examination platform_examine_link(const std::string& path);

// ---- The run log

// Opens `path` (past its trusted links) for appending, or emptied.  A FIFO
// nobody reads is refused at once rather than waited on, and a link planted
// at the name after the check is refused too.  nullptr (with errno) when it
// cannot be opened.
std::FILE* platform_open_log(const char* path, bool append);

// ---- Interrupts

// While an interrupts_held lives, the interrupts that would end the process
// (signals; Ctrl-C, Ctrl-Break, closing the console) wait, so that a step
// such as "link, then rename" is not cut in two.  Nesting is allowed.
void platform_hold_interrupts();
void platform_release_interrupts();

class interrupts_held {
 public:
  interrupts_held() { platform_hold_interrupts(); }
  ~interrupts_held() { platform_release_interrupts(); }
  interrupts_held(const interrupts_held&) = delete;
  interrupts_held& operator=(const interrupts_held&) = delete;
};

// ---- Replacing a file whole

// A file being written to replace another: begin, write to `stream`,
// then commit or abandon.
struct file_replacement {
  std::FILE* stream = nullptr;
  int kind = 0;                // which way the bytes go (the platform's own)
  std::string temporary_name;  // a named temporary file's path
  std::string destination;     // the file replaced
  bool replaces = false;       // a regular file is there now
  void* handle = nullptr;      // the platform's own handle of the temporary file
};

// Opens the stream for a new file at `destination` (past its trusted links):
// a temporary file in the same directory where one can be made; a device is
// written as it is; a map the user may write in a directory the user may not
// is rewritten in place.  Failing: "cannot open" for `path`, status 29.
file_replacement platform_begin_replacement(const char* path, const std::string& destination);

// Puts the written file in place and closes the stream.  False when the
// temporary file could not be put in place in a way that may work at a second
// attempt (the caller writes the file once more from the start).  A failure
// to write out ends the process with status 30, a refusal to replace with 29.
bool platform_commit_replacement(file_replacement& file, const char* path);

// Gives the new file up: nothing of it stays, and the old file is untouched.
void platform_abandon_replacement(file_replacement& file);

// Tests only: false makes the writer do without unnamed files (POSIX
// O_TMPFILE), as on a file system without them.
void platform_use_unnamed_files_for_test(bool use);

}  // namespace landloom
