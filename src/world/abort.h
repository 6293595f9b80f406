// The abort routine of generation.  It writes the grid as the debug map, so it
// lives with the grid, below every builder that may fail.
#pragma once

namespace landloom {

inline constexpr const char* DEBUG_MAP_NAME = "debug.tavu map";

// Ends a failed generation: writes the debug map, prints the abort notice,
// closes the run log and exits with STATUS_ABORTED (19).  Callers write their
// diagnostic first.
[[noreturn]] void landloom_exit();

}  // namespace landloom
