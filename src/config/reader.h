// The configuration file reader: [map_type] selects the map type, the section
// named after it sets the keys; and the configuration signature.
#pragma once
#include <cstdint>

namespace landloom {

inline constexpr unsigned CONFIG_LINE_BUFFER = 400;

// The selected map type's name, filled from [map_type] (empty until then).
extern char map_type_name[CONFIG_LINE_BUFFER];

// Reads both passes; every error ends the process.  Returns 0.
std::uint8_t read_ini(const char* path);

// h = h * 1103515245 + byte over every byte but LF, CR and 0x1A.
std::uint32_t read_ini_checksum(const char* path, std::uint32_t initial);

// Test and fuzz harnesses only, so that read_ini can run again after an
// intercepted exit: frees the texts the reader allocated for text keys, puts
// every key back to its default (reset_config_for_test), closes a section left
// open, and clears the line buffers, the scanner state and map_type_name.
void reset_reader_for_test();

}  // namespace landloom
