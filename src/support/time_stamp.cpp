// Time stamps for the run log and the calendar arithmetic behind them.
#include "support/time_stamp.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "support/platform.h"
#include "support/process_exit.h"

namespace landloom {

namespace {

// Cumulative days at the end of each month, for a year of 365 and of 366 days.
constexpr std::array<std::uint32_t, 12> non_leap_year_table = {
    31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::array<std::uint32_t, 12> leap_year_table = {
    31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// The result of unixtime_to_str, overwritten by the next call.
char unixtime_text[20];

// Writes the stamp text of `record` in the layout that `mode` selects.
void format_stamp_text(time_stamp* record, std::uint8_t mode, const char* calendar_text) {
  char* text = record->text;
  const std::size_t room = sizeof record->text;
  if (mode & STAMP_ISO) {
    std::snprintf(text, room, "%04d-%02d-%02d %02d:%02d:%02d", record->year, record->month, record->day,
                  record->hour, record->minute, record->second);
  } else if (mode & STAMP_COMPACT) {
    std::snprintf(text, room, "%04d%02d%02d%02d%02d%02d", record->year, record->month, record->day,
                  record->hour, record->minute, record->second);
  } else {
    std::snprintf(text, room, "%.24s", calendar_text);
  }
  if (!(mode & STAMP_NO_NEWLINE)) {
    const std::size_t length = std::strlen(text);
    if (length + 1 < room) {
      text[length] = '\n';
      text[length + 1] = '\0';
    }
  }
}

}  // namespace

// Stamps the record with the current time.
void now(time_stamp* record, std::uint8_t mode) {
  record->seconds = std::time(nullptr);
  set_vts_by_secs_since_1970(record, mode);
}

// Fills the numbers, names and text of a record from its seconds, in local
// time; a time the system cannot turn into a calendar date ends the process.
void set_vts_by_secs_since_1970(time_stamp* record, std::uint8_t mode) {
  char calendar_text[64];
  if (!platform_calendar_text(record->seconds, calendar_text)) {
    std::fprintf(stderr, "set_vts_by_secs_since_1970: date before 1980\n");
    process_exit(STATUS_INVALID_VALUE);
  }
  std::tm local{};
  if (!platform_local_time(record->seconds, local)) {
    std::fprintf(stderr, "set_vts_by_secs_since_1970: localtime failed (%lu)\n",
                 static_cast<unsigned long>(record->seconds));
    process_exit(STATUS_INVALID_VALUE);
  }
  record->year = static_cast<std::uint16_t>(local.tm_year + 1900);
  record->month = static_cast<std::uint8_t>(local.tm_mon + 1);
  record->day = static_cast<std::uint8_t>(local.tm_mday);
  record->hour = static_cast<std::uint8_t>(local.tm_hour);
  record->minute = static_cast<std::uint8_t>(local.tm_min);
  record->second = static_cast<std::uint8_t>(local.tm_sec);
  std::memcpy(record->month_name, calendar_text + 4, 3);
  record->month_name[3] = '\0';
  std::memcpy(record->weekday_name, calendar_text, 3);
  record->weekday_name[3] = '\0';
  format_stamp_text(record, mode, calendar_text);
}

// Formats seconds since 1970 as a UTC date and time without the system's
// calendar: four-year cycles of 1461 days whose third year is the leap year
// (so every fourth year counts as one, 2100 included).
const char* unixtime_to_str(std::uint32_t seconds) {
  const std::uint32_t s = seconds % 86400u;
  const std::uint32_t days = seconds / 86400u;
  std::uint32_t year = 1970u + 4u * (seconds / 126230400u);
  std::uint32_t d = days % 1461u;
  bool leap = false;
  if (d > 1095u) {
    year += 3u;
    d -= 1096u;
  } else if (d > 729u) {
    year += 2u;
    d -= 730u;
    leap = true;
  } else if (d > 364u) {
    year += 1u;
    d -= 365u;
  }
  const std::array<std::uint32_t, 12>& table = leap ? leap_year_table : non_leap_year_table;
  std::uint32_t month = 0;
  while (month < 11u && d >= table[month]) ++month;
  const std::uint32_t day = month == 0 ? d + 1u : d - table[month - 1] + 1u;
  std::snprintf(unixtime_text, sizeof unixtime_text, "%04u-%02u-%02u %02u:%02u:%02u", year, month + 1u, day,
                s / 3600u, (s % 3600u) / 60u, s % 60u);
  return unixtime_text;
}

}  // namespace landloom
