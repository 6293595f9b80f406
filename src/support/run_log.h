// The run log "landloom.log": open from the driver's log opening to the end of
// the run, written by every layer of the generator.
#pragma once
#include <cstdio>

namespace landloom {

// Procedures write plain lines to it directly with std::fprintf.
extern std::FILE* log_fp;

inline constexpr const char* LOG_FILE_NAME = "landloom.log";

// Opens the run log for appending, or emptied when `append` is false.  A
// symbolic link at its name is followed only when trusted
// (support/trusted_links.h); a FIFO nobody reads is refused at once rather
// than waited on.  Failing that, "cannot open" and status 29.
std::FILE* open_run_log(bool append);

// Writes "YYYY-MM-DD hh:mm:ss: <message>\n" (local time) to log_fp.
void log_with_timestamp(const char* message);

}  // namespace landloom
