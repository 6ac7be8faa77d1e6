// The calendar: the date and time of day of a count of seconds since 1970,
// as the clock of records and header lines takes it, and the UTC+8 clock of
// header lines and error log entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

#include "base/calendar.h"

namespace {

using trlog::CalendarTime;

std::string Show(const CalendarTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

TEST(ShiftToUtc8, AddsEightHoursAndCarriesTheDate) {
  struct Case {
    CalendarTime utc, utc8;
  };
  const Case cases[] = {
      // No carry.
      {{2024, 5, 10, 15, 59, 59}, {2024, 5, 10, 23, 59, 59}},
      {{2024, 5, 10, 0, 0, 0}, {2024, 5, 10, 8, 0, 0}},
      // Exactly midnight.
      {{2024, 5, 10, 16, 0, 0}, {2024, 5, 11, 0, 0, 0}},
      // Year end.
      {{2023, 12, 31, 23, 30, 15}, {2024, 1, 1, 7, 30, 15}},
      // Leap day and a non-leap February.
      {{2024, 2, 28, 18, 0, 0}, {2024, 2, 29, 2, 0, 0}},
      {{2024, 2, 29, 18, 0, 0}, {2024, 3, 1, 2, 0, 0}},
      {{2023, 2, 28, 18, 0, 0}, {2023, 3, 1, 2, 0, 0}},
      // Centuries: 1900 is no leap year, 2000 is one.
      {{1900, 2, 28, 20, 0, 0}, {1900, 3, 1, 4, 0, 0}},
      {{2000, 2, 28, 20, 0, 0}, {2000, 2, 29, 4, 0, 0}},
      {{2100, 2, 28, 20, 0, 0}, {2100, 3, 1, 4, 0, 0}},
      // Months of 30 and 31 days.
      {{2023, 4, 30, 17, 1, 2}, {2023, 5, 1, 1, 1, 2}},
      {{2023, 1, 30, 17, 1, 2}, {2023, 1, 31, 1, 1, 2}},
      {{2023, 1, 31, 17, 1, 2}, {2023, 2, 1, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(trlog::ShiftToUtc8(c.utc)), Show(c.utc8))
        << "UTC " << Show(c.utc);
  }
}

TEST(CalendarTimeOfSeconds, KnownInstants) {
  struct Case {
    std::int64_t seconds;
    const char* time;
  };
  const Case cases[] = {
      {0, "1970-01-01 00:00:00"},
      {-1, "1969-12-31 23:59:59"},
      {-86400, "1969-12-31 00:00:00"},
      {-86401, "1969-12-30 23:59:59"},
      {951782400, "2000-02-29 00:00:00"},   // leap day of a 400th year
      {951868800, "2000-03-01 00:00:00"},
      {1709164799, "2024-02-28 23:59:59"},
      {1709251199, "2024-02-29 23:59:59"},
      {1735689599, "2024-12-31 23:59:59"},
      {1735689600, "2025-01-01 00:00:00"},
      {2147483647, "2038-01-19 03:14:07"},  // beyond a 32-bit count
      {2147483648, "2038-01-19 03:14:08"},
      {4107542400, "2100-03-01 00:00:00"},  // 2100 has no leap day
      {-2203891200, "1900-03-01 00:00:00"},  // nor 1900
      {253402300799, "9999-12-31 23:59:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(trlog::CalendarTimeOfSeconds(c.seconds)), c.time)
        << c.seconds;
  }
}

// Every day from 1970 to 2200 at a time of day that moves, against the C
// library's gmtime, as far as its time_t reaches (2038 where it has 32 bits).
TEST(CalendarTimeOfSeconds, AgreesWithGmtime) {
  const std::int64_t end =
      std::min<std::int64_t>(7258118400,  // 2200-01-01
                             std::numeric_limits<std::time_t>::max());
  for (std::int64_t seconds = 0; seconds < end; seconds += 86400 + 4999) {
    const std::time_t value = static_cast<std::time_t>(seconds);
    const std::tm* utc = std::gmtime(&value);
    ASSERT_NE(utc, nullptr) << seconds;
    const CalendarTime expected{utc->tm_year + 1900, utc->tm_mon + 1,
                                utc->tm_mday,        utc->tm_hour,
                                utc->tm_min,         utc->tm_sec};
    ASSERT_EQ(Show(trlog::CalendarTimeOfSeconds(seconds)), Show(expected))
        << seconds;
  }
}

}  // namespace
