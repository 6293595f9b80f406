// The program's entry and run order.
#pragma once
#include <cstdint>

namespace landloom {

inline constexpr const char* LANDLOOM_VERSION = "1.1.0";

// Size class 0 to 5 of the chosen map size (35, 50, 70, 100, 150, 230).
extern std::uint32_t map_size_idx;

// One whole run; returns 0 after writing the map, every failure exits.
int landloom_main(int argc, char** argv);

}  // namespace landloom
