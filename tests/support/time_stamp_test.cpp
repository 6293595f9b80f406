#include "support/time_stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/time_zone.h"

namespace landloom {
namespace {

constexpr std::time_t SAMPLE_SECONDS = 1709370303;  // 2024-03-02 09:05:03 UTC, a Saturday

// Runs each test with a chosen local time zone and restores the old one.
class TimeStampTest : public test::time_zone_test {
 protected:
  static time_stamp stamp_of(std::time_t seconds, std::uint8_t mode) {
    time_stamp record{};
    record.seconds = seconds;
    set_vts_by_secs_since_1970(&record, mode);
    return record;
  }
};

TEST_F(TimeStampTest, TextLayoutsByMode) {
  struct mode_case {
    std::uint8_t mode;
    const char* text;
  };
  // Bit 0 drops the newline, bit 1 selects the ISO layout and bit 2 the compact one; 5 is 4 + 1,
  // compact without newline.
  const std::vector<mode_case> cases = {
      {3, "2024-03-02 09:05:03"},       {2, "2024-03-02 09:05:03\n"},
      {5, "20240302090503"},            {4, "20240302090503\n"},
      {1, "Sat Mar  2 09:05:03 2024"},  {0, "Sat Mar  2 09:05:03 2024\n"},
      {7, "2024-03-02 09:05:03"},  // the ISO layout wins over the compact one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_STREQ(stamp_of(SAMPLE_SECONDS, c.mode).text, c.text);
  }
}

TEST_F(TimeStampTest, FieldsAndNamesInLocalTime) {
  time_stamp record = stamp_of(SAMPLE_SECONDS, 3);
  EXPECT_EQ(record.seconds, SAMPLE_SECONDS);
  EXPECT_EQ(record.year, 2024);
  EXPECT_EQ(record.month, 3);
  EXPECT_EQ(record.day, 2);
  EXPECT_EQ(record.hour, 9);
  EXPECT_EQ(record.minute, 5);
  EXPECT_EQ(record.second, 3);
  EXPECT_STREQ(record.month_name, "Mar");
  EXPECT_STREQ(record.weekday_name, "Sat");

  // POSIX zone offsets count westward, so the minus sign means east: 09:05:03 plus 15 hours is
  // 00:05:03 on Sunday.
  use_zone("EAST-15");  // fifteen hours ahead of UTC: the next day
  record = stamp_of(SAMPLE_SECONDS, 3);
  EXPECT_STREQ(record.text, "2024-03-03 00:05:03");
  EXPECT_STREQ(record.weekday_name, "Sun");
  EXPECT_EQ(record.day, 3);
}

TEST_F(TimeStampTest, NowStampsTheCurrentTime) {
  const std::time_t before = std::time(nullptr);
  time_stamp record{};
  now(&record, 3);
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(record.seconds, before);
  EXPECT_LE(record.seconds, after);
  // Restamping the record's own seconds keeps the comparison exact even if the clock ticks
  // meanwhile.
  EXPECT_STREQ(record.text, stamp_of(record.seconds, 3).text);
  EXPECT_EQ(std::strlen(record.text), 19u);
}

TEST_F(TimeStampTest, UnconvertibleTimeEndsWith43) {
  if (sizeof(std::time_t) < 8) GTEST_SKIP() << "every 32-bit time converts";
  EXPECT_EXIT(stamp_of(static_cast<std::time_t>(0x7FFFFFFFFFFFFFFFLL), 3), testing::ExitedWithCode(43),
              "^set_vts_by_secs_since_1970: date before 1980\n$");
}

TEST(UnixtimeToStrTest, CalendarWithoutTheSystem) {
  struct unixtime_case {
    std::uint32_t seconds;
    const char* text;
  };
  // 94608000 seconds are 1095 days, exactly 3 * 365, so a plain division by 365 would already give
  // 1973. A four-year cycle is 1461 days, or 126230400 seconds. Counting 2100 as a leap year puts
  // later dates one day behind the Gregorian calendar, as in the last row.
  const std::vector<unixtime_case> cases = {
      {0, "1970-01-01 00:00:00"},
      {31535999, "1970-12-31 23:59:59"},
      {68169600, "1972-02-29 00:00:00"},
      {94608000, "1972-12-31 00:00:00"},  // day 366 of the leap year of a cycle
      {94694399, "1972-12-31 23:59:59"},
      {94694400, "1973-01-01 00:00:00"},  // fourth year of the first cycle
      {126230399, "1973-12-31 23:59:59"},  // last second of the first cycle
      {126230400, "1974-01-01 00:00:00"},
      {951782400, "2000-02-29 00:00:00"},
      {1709370303, "2024-03-02 09:05:03"},
      {4107542400u, "2100-02-29 00:00:00"},  // every fourth year is taken as a leap year
      {4294967295u, "2106-02-06 06:28:15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_STREQ(unixtime_to_str(c.seconds), c.text);
  }
  const char* buffer = unixtime_to_str(0);
  // Compares the pointers, not the texts.
  EXPECT_EQ(unixtime_to_str(86400), buffer);  // one module buffer, overwritten
  EXPECT_STREQ(buffer, "1970-01-02 00:00:00");
}

}  // namespace
}  // namespace landloom
