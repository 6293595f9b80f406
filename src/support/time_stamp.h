// Time stamps: the clock as numbers, names and a ready-made text.
#pragma once
#include <cstdint>
#include <ctime>

namespace landloom {

// Mode bits.
inline constexpr std::uint8_t STAMP_NO_NEWLINE = 0x01;
inline constexpr std::uint8_t STAMP_ISO = 0x02;      // "%04d-%02d-%02d %02d:%02d:%02d"
inline constexpr std::uint8_t STAMP_COMPACT = 0x04;  // "%04d%02d%02d%02d%02d%02d"

struct time_stamp {
  std::time_t seconds;
  std::uint16_t year;
  std::uint8_t month, day, hour, minute, second;
  char month_name[4];
  char weekday_name[4];
  char text[40];
};

void now(time_stamp* record, std::uint8_t mode);
void set_vts_by_secs_since_1970(time_stamp* record, std::uint8_t mode);
const char* unixtime_to_str(std::uint32_t seconds);

}  // namespace landloom
