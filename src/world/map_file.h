// The map file writer and the abort routine of generation.  The abort writes
// the grid as the debug map, so it lives with the grid, below every builder.
#pragma once
#include "world/world.h"

namespace landloom {

inline constexpr const char* DEBUG_MAP_NAME = "debug.tavu map";

// Set in every word of a map file, never in the grid; they carry no meaning.
inline constexpr TileWord MAP_FILE_BITS = 0x78000000;

// Writes the grid as a map file: "tAvuMap\0", 0, 0, LX, LY, then every tile
// word OR MAP_FILE_BITS, little-endian.
void write_map_to_file(const char* path);

// Tests only: false makes the writer use a named temporary file, as on a
// file system without unnamed files; true restores the usual way.
void map_file_use_unnamed_files_for_test(bool use);

// Ends a failed generation: writes the debug map, prints the abort notice,
// closes the run log and exits with status 19.  Callers write their
// diagnostic first.
[[noreturn]] void landloom_exit();

}  // namespace landloom
