// The map file writer.  The format itself is in world/map_format.h; the abort
// routine that writes the debug map through this writer is in world/abort.h.
#pragma once
#include "world/map_format.h"
#include "world/world.h"

namespace landloom {

// Writes the grid as a map file: "tAvuMap\0", 0, 0, LX, LY, then every tile
// word OR MAP_FILE_BITS, little-endian.
void write_map_to_file(const char* path);

// Tests only: false makes the writer use a named temporary file, as on a
// file system without unnamed files; true restores the usual way.
void map_file_use_unnamed_files_for_test(bool use);

}  // namespace landloom
