// The run log, the map file writer and the abort routine of generation.
#pragma once
#include <cstdint>
#include <cstdio>

namespace landloom {

// The run log "landloom.log", open from the driver's log opening to the end of
// the run.  Procedures write plain lines to it directly with std::fprintf.
extern std::FILE* log_fp;

inline constexpr const char* LOG_FILE_NAME = "landloom.log";
inline constexpr const char* DEBUG_MAP_NAME = "debug.tavu map";

// Writes "YYYY-MM-DD hh:mm:ss: <message>\n" (local time) to log_fp.
void log_with_timestamp(const char* message);

// Writes the grid as a map file: "tAvuMap\0", 0, 0, LX, LY, then every tile
// word OR 0x78000000, little-endian.
void write_map_to_file(const char* path);

// Ends a failed generation: writes the debug map, prints the abort notice,
// closes the log and exits with status 19.  Callers write their diagnostic
// first.
[[noreturn]] void landloom_exit();

}  // namespace landloom
